#include "data/credit_limit.h"

#include "data/record_codec.h"
#include "platform/files/dos_path.h"
#include "platform/files/network_files.h"
#include "services/network.h"
#include "services/text.h"

namespace data {
namespace {

// The layout in credit_limit.h, walked by the one reader and the one writer.
constexpr auto kFields = [](auto& items, auto& credit_limit) {
  items.Text(credit_limit.description);
  items.Real(credit_limit.limit);
  items.Text(credit_limit.item3);
  items.Text(credit_limit.item4);
};

constexpr RecordCodec<CreditLimitRecord> kCodec = FieldCodec<CreditLimitRecord>(kFields);

// The record a credit limit code names: the numeric value of the trimmed code.
int CodeRecord(std::string_view code) {
  return base::BcdReal::Parse(services::TrimBlanks(code)).ToInt();
}

}  // namespace

platform::Status ReadCreditLimit(const platform::RandomFile& file, int record,
                                 CreditLimitRecord* credit_limit) {
  return kCodec.Read(file, record, credit_limit);
}

platform::Status WriteCreditLimit(platform::RandomFile& file, int record,
                                  const CreditLimitRecord& credit_limit) {
  return kCodec.Write(file, record, credit_limit);
}

platform::Status CreditLimits::Open(const FileLocation& credit_limits) {
  Close();
  path_ = credit_limits.data_path;
  opened_ = OpenToRead(credit_limits.data_path, credit_limits.record_length, &file_, &found_);
  // A customer's code names a record the file holds; the file's length says nothing
  // of the codes, so even an empty file is held to them.
  file_.RequireStoredRecords(true);
  if (found_ && !platform::OnNetworkFileSystem(file_.fd())) {
    // Records past the end of the file are read from it, which names them: the
    // mapping only needs to reach as far as the file can hold records.
    constexpr long long kMostRecords = 32767;
    platform::Status mapped =
        mapped_.Open(file_.dos_path(), platform::BlockFile::Access::kReadOnly);
    if (mapped.ok()) mapped = mapped_.MapForReading(kMostRecords * file_.record_length());
    if (!mapped.ok()) mapped_.Close();
  } else if (found_) {
    // Over the network each read is a round trip to the server: the whole file
    // (a few hundred bytes) is read once, as it stands when the lookups begin.
    constexpr long long kMostReadWhole = 1 << 20;
    platform::BlockFile whole;
    long long size = 0;
    platform::Status read = whole.Open(file_.dos_path(), platform::BlockFile::Access::kReadOnly);
    if (read.ok()) {
      whole.Refresh();
      read = whole.Size(&size);
    }
    if (read.ok() && size > 0 && size <= kMostReadWhole) {
      whole_.assign(static_cast<size_t>(size), '\0');
      size_t got = 0;
      read = whole.ReadAt(0, whole_.data(), whole_.size(), &got);
      whole_.resize(read.ok() ? got : 0);
    }
    read_whole_ = read.ok() && !whole_.empty();
  }
  return opened_;
}

platform::Status CreditLimits::Lookup(std::string_view code, base::BcdReal* limit) const {
  *limit = 0;
  int n = CodeRecord(code);
  if (n == 0) {
    *limit = kNoCreditLimit;
    return platform::Status::Ok();
  }
  if (n < 0) {
    return platform::Status::Damaged("Credit limit code " + std::to_string(n) +
                                     " names no record of " + platform::ShownPath(path_));
  }
  if (!opened_.ok()) return opened_;
  // A store's file the set-up makes, which a code above 0 needs.
  if (!found_) {
    return platform::Status::NotFound(platform::ShownPath(path_) + " is missing: credit limit " +
                                      std::to_string(n) + " cannot be read");
  }
  CreditLimitRecord found;
  platform::Status status = mapped_.is_open() ? ReadMapped(n, &found)
                            : read_whole_     ? ReadFromWhole(n, &found)
                                              : ReadCreditLimit(file_, n, &found);
  if (status.ok()) *limit = found.limit;
  return status;
}

platform::Status CreditLimits::ReadMapped(int record, CreditLimitRecord* credit_limit) const {
  const size_t length = static_cast<size_t>(file_.record_length());
  bytes_.assign(length, '\0');
  size_t got = 0;
  platform::Status read = mapped_.ReadAt(static_cast<long long>(record - 1) * file_.record_length(),
                                         bytes_.data(), length, &got);
  if (!read.ok()) return read;
  if (got < length) return ReadCreditLimit(file_, record, credit_limit);
  return kCodec.DecodeFrom(file_, record, bytes_, credit_limit);
}

platform::Status CreditLimits::ReadFromWhole(int record, CreditLimitRecord* credit_limit) const {
  const size_t length = static_cast<size_t>(file_.record_length());
  const size_t start = static_cast<size_t>(record - 1) * length;
  // A record the file did not hold then is read from it, which names it.
  if (start + length > whole_.size()) return ReadCreditLimit(file_, record, credit_limit);
  return kCodec.DecodeFrom(file_, record, std::string_view(whole_).substr(start, length),
                           credit_limit);
}

void CreditLimits::Close() {
  mapped_.Close();
  whole_.clear();
  read_whole_ = false;
  if (found_) {
    std::string path = file_.dos_path();
    file_.Close();
    services::TakeFileOutOfLog(path);
  }
  found_ = false;
  opened_ = platform::Status::Ok();
}

platform::Status LookupCreditLimit(const FileLocation& credit_limits, std::string_view code,
                                   base::BcdReal* limit) {
  CreditLimits limits;
  if (CodeRecord(code) != 0) limits.Open(credit_limits);
  return limits.Lookup(code, limit);
}

}  // namespace data
