// Department records: the store's ten departments, records 1 to 10 of the
// department file (file-table entry 13). The account summary, the review of today's
// transactions and the department sales editor read them for the department names;
// the other items belong to the suite's other programs and are carried through
// unchanged: a record is always read and written whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bcd_real.h"
#include "data/file_location.h"
#include "data/record_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

constexpr int kDepartmentCount = 10;

// Layout: an item record (base/item_record.h) of 20 items, packed from byte 0:
//   item  1      text             (not used by these programs)
//   item  2      text             department name
//   item  3      BcdReal
//   item  4      text
//   items 5-16   12 x BcdReal
//   item 17      16-bit integer
//   item 18      text
//   item 19      text
//   item 20      BcdReal
// 124 bytes with every text empty, plus the bytes of the texts. The record named
// "Shirts" with every other item empty or 0: 00 00, 06 00 "Shirts", 8 zero bytes,
// 00 00, 12 x 8 zero bytes, 00 00, 00 00, 00 00, 8 zero bytes (130 bytes), then zero
// bytes to the record length.
struct DepartmentRecord {
  std::string item1;
  std::string name;  // item 2
  base::BcdReal item3;
  std::string item4;
  std::array<base::BcdReal, 12> items5_16;
  int16_t item17 = 0;
  std::string item18;
  std::string item19;
  base::BcdReal item20;

  friend bool operator==(const DepartmentRecord&, const DepartmentRecord&) = default;
};

// Room the record needs in its file: the items with every text empty, and a name
// of up to kDepartmentNameRoom bytes (the other texts are not the suite's to fill).
constexpr int kDepartmentNameRoom = 20;
constexpr int kDepartmentRecordMinimum = ItemRecordLength(5, 1, 14, kDepartmentNameRoom);

// Department d is record d. On failure *department is unchanged.
platform::Status ReadDepartment(const platform::RandomFile& file, int record,
                                DepartmentRecord* department);
// Fails, writing nothing, when the items do not fit the file's record length.
platform::Status WriteDepartment(platform::RandomFile& file, int record,
                                 const DepartmentRecord& department);

// The names of departments 1 to 10, as the reading programs keep them.
struct DepartmentNames {
  std::array<std::string, kDepartmentCount> names;

  // The name of department 1..10; empty for any other number, so that a record
  // naming a department the store does not have prints blanks. A transaction's
  // department number 0..9 is department number + 1.
  const std::string& Of(int department) const;
};

// Reads the names from records 1 to 10 of a department file kept open (the review
// of today's transactions keeps it open while it runs). A damaged record gives an
// empty name; every record is read and the first failure returned. The ten records
// are written together: a file that holds some bytes but not all ten was cut short,
// and a record it lacks is damaged (RequireRecordsOnceWritten, set on the file); an
// empty file is one not written yet, and gives empty names.
platform::Status ReadDepartmentNames(platform::RandomFile& file, DepartmentNames* names);
// Reads the names from the department file as ReadDepartmentNames does, closes it
// and takes it out of the file log. A missing department file gives empty names and
// is not created.
platform::Status LoadDepartmentNames(const FileLocation& departments, DepartmentNames* names);

}  // namespace data
