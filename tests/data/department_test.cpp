/*
 * Checks the byte layout of a department record and the loading of ten department names from a
 * file of such records. Expected bytes are assembled by hand and compared with what
 * WriteDepartment leaves in the store. The two name loaders, one given a location and one an open
 * file, must agree on the names. A single ReadDepartment past the end yields an empty record,
 * whereas the loaders report a file that stops partway through the ten.
 */
#include "data/department.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/data_file.h"
#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::DepartmentRecord;

// A BcdReal's 8 stored bytes from its leading ones.
std::string Real(std::string leading) {
  leading.resize(8, '\0');
  return leading;
}

DepartmentRecord EveryItemSet() {
  DepartmentRecord department;
  department.item1 = "A";
  department.name = "Shirts";
  department.item3 = 1;
  department.item4 = "B";
  for (int i = 0; i < 12; ++i) department.items5_16[static_cast<size_t>(i)] = i + 1;
  department.item17 = -2;
  department.item18 = "C";
  department.item19 = "D";
  department.item20 = 86;
  return department;
}

TEST(DepartmentRecord, TwentyItemsInOrderAtTheirRecord) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbDept.Dat", 256).ok());
  ASSERT_TRUE(data::WriteDepartment(file, 3, EveryItemSet()).ok());
  file.Close();

  // Each text starts a new literal because a hex escape takes every hex digit after it: \x00A
  // would be one escape, not a zero byte and an A. The length 11 is 2 + 1 for the first text and 2
  // + 6 for Shirts.
  std::string want = std::string(
                         "\x01\x00"
                         "A"
                         "\x06\x00"
                         "Shirts",
                         11) +
                     Real("\x41\x10") +
                     std::string(
                         "\x01\x00"
                         "B",
                         3);
  // These are the values 1 to 12: up to 9 the first byte is 0x41, and from 10 on it is 0x42, since
  // two digits then stand before the decimal point.
  for (const char* value : {"\x41\x10", "\x41\x20", "\x41\x30", "\x41\x40", "\x41\x50", "\x41\x60",
                            "\x41\x70", "\x41\x80", "\x41\x90", "\x42\x10", "\x42\x11", "\x42\x12"})
    want += Real(value);
  want += std::string(
              "\xFE\xFF"
              "\x01\x00"
              "C"
              "\x01\x00"
              "D",
              8) +
          Real("\x42\x86");
  // Five text lengths of 2 bytes, fourteen reals of 8 and the 2 bytes of item 17 make 124; the
  // texts add 1 + 6 + 1 + 1 + 1 = 10.
  ASSERT_EQ(want.size(), 124u + 10u);  // the fixed part and the texts
  want.resize(256, '\0');
  std::string bytes = store.Read("ZbDept.Dat");
  ASSERT_EQ(bytes.size(), 3u * 256u);
  EXPECT_EQ(bytes.substr(0, 512), std::string(512, '\0'));
  EXPECT_EQ(bytes.substr(512), want);

  ASSERT_TRUE(file.OpenExisting("ZbDept.Dat", 256).ok());
  DepartmentRecord read;
  ASSERT_TRUE(data::ReadDepartment(file, 3, &read).ok());
  EXPECT_EQ(read, EveryItemSet());
  ASSERT_TRUE(data::ReadDepartment(file, 9, &read).ok());  // past the end
  EXPECT_EQ(read, DepartmentRecord{});
}

TEST(DepartmentRecord, RecordTooShortOrDamagedIsRefusedWithItsPlace) {
  testing_support::TempStore store;
  platform::RandomFile file;
  // The record needs 134 bytes. Items 1 to 19 end at byte 126, so item 20 is the first to overrun
  // 128, and the refused write must leave the file empty.
  ASSERT_TRUE(file.Open("ZbDept.Dat", 128).ok());
  DepartmentRecord department = EveryItemSet();
  platform::Status status = data::WriteDepartment(file, 1, department);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(),
            "File ZbDept.Dat, record 1: Item 20 does not fit in a record of 128 bytes.");
  EXPECT_EQ(store.Read("ZbDept.Dat"), "");

  // A name length that runs past the end of the record.
  ASSERT_TRUE(file.Write(2, std::string("\x00\x00\xF0\x00", 4)).ok());
  // Starting from a filled record shows that a failed read leaves the caller's copy unchanged.
  DepartmentRecord read = department;
  status = data::ReadDepartment(file, 2, &read);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message().substr(0, 54),
            "File ZbDept.Dat, record 2: The record is damaged: item");
  EXPECT_EQ(read, department);
}

TEST(DepartmentNames, NamesOfTenRecordsEmptyWhenMissingNotWrittenOrDamaged) {
  testing_support::TempStore store;
  const data::FileLocation location = testing_support::DataFile("C:ZbDept.Dat", 256);
  data::DepartmentNames names;
  names.names.fill("old");
  EXPECT_TRUE(data::LoadDepartmentNames(location, &names).ok());
  EXPECT_EQ(names.names, data::DepartmentNames{}.names);
  EXPECT_FALSE(store.Exists("ZbDept.Dat")) << "reading created the file";

  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbDept.Dat", 256).ok());
  for (int d : {1, 2, 5}) {
    DepartmentRecord department;
    department.name = "Dept " + std::to_string(d);
    ASSERT_TRUE(data::WriteDepartment(file, d, department).ok());
  }
  // The name length 240 fits in 256 bytes, but 4 + 240 + 8 + 2 reaches 254 and leaves no room for
  // item 5. The damage thus lies after the name, which must still come back empty.
  ASSERT_TRUE(file.Write(3, std::string("\x00\x00\xF0\x00", 4)).ok());
  file.Close();

  // Record 3 is damaged and the file also ends after record 5. The status names the earlier fault,
  // and loading goes on past it, so department 5 keeps its name.
  platform::Status status = data::LoadDepartmentNames(location, &names);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message().substr(0, 26), "File ZbDept.Dat, record 3:");
  EXPECT_EQ(names.Of(1), "Dept 1");
  EXPECT_EQ(names.Of(2), "Dept 2");
  EXPECT_EQ(names.Of(3), "");
  EXPECT_EQ(names.Of(5), "Dept 5");
  EXPECT_EQ(names.Of(10), "");  // past the end of the file
  // Only 1 to 10 have a name; other numbers must give an empty text instead of reaching outside
  // the ten.
  for (int outside : {0, -1, 11, 32768}) EXPECT_EQ(names.Of(outside), "") << outside;

  ASSERT_TRUE(file.OpenExisting("ZbDept.Dat", 256).ok());
  data::DepartmentNames open_names;
  EXPECT_FALSE(data::ReadDepartmentNames(file, &open_names).ok());
  EXPECT_EQ(open_names.names, names.names);
}

// The ten records are written together: a file that holds some of them but not all
// was cut short, and the records it lacks are damaged, named in one message, both
// when the file is read once and when it is kept open. An empty file is one not
// written yet.
TEST(DepartmentNames, AFileCutShortNamesTheFirstRecordItLacks) {
  testing_support::TempStore store;
  const data::FileLocation location = testing_support::DataFile("C:ZbDept.Dat", 256);
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbDept.Dat", 256).ok());
  for (int d = 1; d <= 10; ++d) {
    DepartmentRecord department;
    department.name = "Dept " + std::to_string(d);
    ASSERT_TRUE(data::WriteDepartment(file, d, department).ok());
  }
  file.Close();
  const std::string whole = store.Read("ZbDept.Dat");
  struct Case {
    size_t length;
    const char* fault;
    int named;  // departments 1 to this keep their names
  };
  // Five records take 1280 bytes; 100 more are only part of record 6, so it counts as missing in
  // both cases.
  for (const Case& c : {
           Case{whole.size(), "", 10},
           Case{5 * 256, "Record 6 of ZbDept.Dat is missing: the file ends after record 5", 5},
           Case{5 * 256 + 100, "Record 6 of ZbDept.Dat is missing: the file ends after record 5",
                5},
           Case{0, "", 0},
       }) {
    SCOPED_TRACE(c.length);
    store.Write("ZbDept.Dat", whole.substr(0, c.length));
    data::DepartmentNames names;
    EXPECT_EQ(data::LoadDepartmentNames(location, &names).message(), c.fault);
    for (int d = 1; d <= 10; ++d) {
      EXPECT_EQ(names.Of(d), d <= c.named ? "Dept " + std::to_string(d) : "") << d;
    }
    ASSERT_TRUE(file.OpenExisting("C:ZbDept.Dat", 256).ok());
    data::DepartmentNames open_names;
    EXPECT_EQ(data::ReadDepartmentNames(file, &open_names).message(), c.fault);
    EXPECT_EQ(open_names.names, names.names);
    file.Close();
  }
}

}  // namespace
