// Credit limits: the credit limit file (file-table entry 15), one limit per record;
// a customer's credit limit code is the number of its record, 0 meaning no limit.
#pragma once

#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "data/file_location.h"
#include "data/record_file.h"
#include "platform/files/block_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Layout: an item record (base/item_record.h) of 4 items, packed from byte 0:
//   item 1  text     description
//   item 2  BcdReal  credit limit amount
//   item 3  text
//   item 4  text
// 14 bytes with every text empty, plus the bytes of the texts. "Gold" with a limit
// of 1500: 04 00 "Gold", 44 15 00 00 00 00 00 00, 00 00, 00 00 (20 bytes).
struct CreditLimitRecord {
  std::string description;
  base::BcdReal limit;
  std::string item3;
  std::string item4;

  friend bool operator==(const CreditLimitRecord&, const CreditLimitRecord&) = default;
};

// Room the record needs in its file: the items with every text empty, and a
// description of up to 20 bytes.
constexpr int kCreditLimitRecordMinimum = ItemRecordLength(3, 0, 1, 20);
// The limit of a customer without one (code 0 or blank).
constexpr long long kNoCreditLimit = 999999;

// On failure *record is unchanged.
platform::Status ReadCreditLimit(const platform::RandomFile& file, int record,
                                 CreditLimitRecord* credit_limit);
// Fails, writing nothing, when the items do not fit the file's record length.
platform::Status WriteCreditLimit(platform::RandomFile& file, int record,
                                  const CreditLimitRecord& credit_limit);

// The limit of a credit limit code (a customer's field, as " 3"): the numeric value
// n of the trimmed code; 0 gives 999999 with nothing read; above 0 the limit of
// record n, read from the file, which is then closed and taken out of the file log.
// A record the file does not hold whole (the file was cut short) is damaged, and so
// is a negative code: the lookup fails, naming it; a missing file (which is not
// created) fails naming the file. On failure (those, a record length too short)
// *limit is 0.
platform::Status LookupCreditLimit(const FileLocation& credit_limits, std::string_view code,
                                   base::BcdReal* limit);

// The credit limit file kept open for many lookups, as a report of every customer
// makes them: each lookup reads its record afresh, so a limit that another station
// changes meanwhile is read as it then stands (but see below). A missing file is
// not created.
// Where the file lies on this machine's own disk it is read through a mapping, so
// that a lookup needs no call into the system (the mapping shows every station's
// writes at once). On a network file system, where each read is a round trip to
// the server, the file is read whole at Open instead, and the lookups give the
// limits as they stood then.
class CreditLimits {
 public:
  CreditLimits() = default;
  ~CreditLimits() { Close(); }
  CreditLimits(const CreditLimits&) = delete;
  CreditLimits& operator=(const CreditLimits&) = delete;

  // Fails when the entry has no record length; the lookups then fail the same way.
  platform::Status Open(const FileLocation& credit_limits);
  // The limit of a code as LookupCreditLimit gives it.
  platform::Status Lookup(std::string_view code, base::BcdReal* limit) const;
  // Closes the file and takes it out of the file log.
  void Close();

 private:
  platform::Status ReadMapped(int record, CreditLimitRecord* credit_limit) const;
  platform::Status ReadFromWhole(int record, CreditLimitRecord* credit_limit) const;
  platform::RandomFile file_;
  platform::BlockFile mapped_;  // open only where the file is mapped
  mutable std::string bytes_;   // the record a mapped lookup reads
  std::string whole_;           // the file, where it was read whole
  bool read_whole_ = false;
  bool found_ = false;
  platform::Status opened_;
  std::string path_;  // the file's DOS path, opened or not
};

}  // namespace data
