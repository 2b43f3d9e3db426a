/*
 * Reads and writes department records through one codec built from a single field walk, and
 * gathers the ten department names for programs that need only those. One name routine works on a
 * file its caller keeps open, the other starts from a file location. Both use DecodeName, which
 * decodes a whole record and keeps just the name.
 */
#include "data/department.h"

#include "data/record_codec.h"

namespace data {
namespace {

// The layout in department.h, walked by the one reader and the one writer.
constexpr auto kFields = [](auto& items, auto& department) {
  // The order of these calls is the order of the bytes. Texts vary in length, so an item moved or
  // left out shifts those after it, in reading and writing alike.
  items.Text(department.item1);
  items.Text(department.name);
  items.Real(department.item3);
  items.Text(department.item4);
  for (auto& value : department.items5_16) items.Real(value);
  items.Integer(department.item17);
  items.Text(department.item18);
  items.Text(department.item19);
  items.Real(department.item20);
};

constexpr RecordCodec<DepartmentRecord> kCodec = FieldCodec<DepartmentRecord>(kFields);

constexpr std::array<int, kDepartmentCount> kDepartmentRecords = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

platform::Status DecodeName(std::string_view bytes, std::string* name) {
  DepartmentRecord department;
  platform::Status status = kCodec.Decode(bytes, &department);
  *name = department.name;
  return status;
}

}  // namespace

platform::Status ReadDepartment(const platform::RandomFile& file, int record,
                                DepartmentRecord* department) {
  return kCodec.Read(file, record, department);
}

platform::Status WriteDepartment(platform::RandomFile& file, int record,
                                 const DepartmentRecord& department) {
  return kCodec.Write(file, record, department);
}

// Department 1 gives names[0] and 10 gives names[9]; 0 and 11 give the shared empty string.
const std::string& DepartmentNames::Of(int department) const {
  static const std::string kNoName;
  if (department < 1 || department > kDepartmentCount) return kNoName;
  return names[static_cast<size_t>(department - 1)];
}

platform::Status ReadDepartmentNames(platform::RandomFile& file, DepartmentNames* names) {
  *names = DepartmentNames{};
  RequireRecordsOnceWritten(file);
  platform::Status first;
  for (int record : kDepartmentRecords) {
    std::string& name = names->names[static_cast<size_t>(record - 1)];
    platform::Status status =
        ReadRecord(file, record, [&](std::string_view bytes) { return DecodeName(bytes, &name); });
    // Keeps the first failure and reads on: if records 3 and 7 fail, the status of 3 is returned.
    if (first.ok()) first = status;
  }
  return first;
}

platform::Status LoadDepartmentNames(const FileLocation& departments, DepartmentNames* names) {
  *names = DepartmentNames{};
  // index is the position in kDepartmentRecords, so that list must stay in the order 1 to 10 for
  // names to land at their departments.
  return ReadRecordsOnce(
      departments.data_path, departments.record_length, kDepartmentRecords,
      [&](size_t index, std::string_view bytes) { return DecodeName(bytes, &names->names[index]); },
      RecordsHeld::kAllOnceWritten);
}

}  // namespace data
