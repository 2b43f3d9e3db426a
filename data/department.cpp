#include "data/department.h"

#include "base/item_record.h"

namespace data {
namespace {

// The one reader and the one writer of the layout in department.h.
platform::Status DecodeDepartment(std::string_view bytes, DepartmentRecord* department) {
  base::ItemReader in(bytes);
  DepartmentRecord read;
  read.item1 = in.Text();
  read.name = in.Text();
  read.item3 = in.Real();
  read.item4 = in.Text();
  for (base::BcdReal& value : read.items5_16) value = in.Real();
  read.item17 = in.Integer();
  read.item18 = in.Text();
  read.item19 = in.Text();
  read.item20 = in.Real();
  if (!in.status().ok()) return in.status();
  *department = std::move(read);
  return platform::Status::Ok();
}

platform::Status EncodeDepartment(const DepartmentRecord& department, int record_length,
                                  std::string* bytes) {
  base::ItemWriter out(record_length);
  out.AddText(department.item1);
  out.AddText(department.name);
  out.AddReal(department.item3);
  out.AddText(department.item4);
  for (const base::BcdReal& value : department.items5_16) out.AddReal(value);
  out.AddInteger(department.item17);
  out.AddText(department.item18);
  out.AddText(department.item19);
  out.AddReal(department.item20);
  return out.Finish(bytes);
}

constexpr std::array<int, kDepartmentCount> kDepartmentRecords = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

platform::Status DecodeName(std::string_view bytes, std::string* name) {
  DepartmentRecord department;
  platform::Status status = DecodeDepartment(bytes, &department);
  *name = department.name;
  return status;
}

}  // namespace

platform::Status ReadDepartment(const platform::RandomFile& file, int record,
                                DepartmentRecord* department) {
  return ReadRecord(file, record,
                    [&](std::string_view bytes) { return DecodeDepartment(bytes, department); });
}

platform::Status WriteDepartment(platform::RandomFile& file, int record,
                                 const DepartmentRecord& department) {
  return WriteRecord(file, record, [&](int record_length, std::string* bytes) {
    return EncodeDepartment(department, record_length, bytes);
  });
}

const std::string& DepartmentNames::Of(int department) const {
  static const std::string kNoName;
  if (department < 1 || department > kDepartmentCount) return kNoName;
  return names[static_cast<size_t>(department - 1)];
}

platform::Status ReadDepartmentNames(const platform::RandomFile& file, DepartmentNames* names) {
  *names = DepartmentNames{};
  platform::Status first;
  for (int record : kDepartmentRecords) {
    std::string& name = names->names[static_cast<size_t>(record - 1)];
    platform::Status status =
        ReadRecord(file, record, [&](std::string_view bytes) { return DecodeName(bytes, &name); });
    if (first.ok()) first = status;
  }
  return first;
}

platform::Status LoadDepartmentNames(const FileLocation& departments, DepartmentNames* names) {
  *names = DepartmentNames{};
  return ReadRecordsOnce(departments.data_path, departments.record_length, kDepartmentRecords,
                         [&](size_t index, std::string_view bytes) {
                           return DecodeName(bytes, &names->names[index]);
                         });
}

}  // namespace data
