/*
 * Builds the index kit's commands as text, runs them and turns each answer into an IndexResult.
 * The command routines hand their fields to Send, which joins them in the shared IndexCommand and
 * calls IndexExecute; that runs the kit, records why a command failed, has the operator told and
 * stops on a record number out of range. A delivered key stays in the kit's memory, so
 * IndexCurrentKey or IndexList must copy it before the next command. IndexOpen pairs an index slot
 * with the data file of the same number, while IndexHighestRecord reads the map file without a kit
 * command.
 */
#include "data/index_access.h"

#include <charconv>
#include <limits>

#include "base/byte_order.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/status_codes.h"
#include "data/store_format.h"
#include "platform/program/program.h"
#include "services/text.h"

namespace data {

std::string IndexCommand;
// With 21 elements, file numbers 1 to 20 serve as subscripts without subtracting 1.
std::array<platform::RandomFile, 21> DataFiles;

namespace {

constexpr int kHighestRecord = store::kMostRecords;

// Built on the first call, so a handler can be installed even while other globals are still being
// constructed; it is empty until then.
IndexNoticeHandler& NoticeHandler() {
  static IndexNoticeHandler handler;
  return handler;
}

// The record number past which the programs stop.
void CheckRecordNumber(uint32_t record) {
  if (record > kHighestRecord) {
    ShowIndexNotice(" * Index Overflow - Record 32766 Exceeded * ");
    platform::EndProgram(1);
  }
}

// The index file and why the command failed, in the kit's words.
std::string FailureDetail() {
  const std::string& fault = indexkit::KitFault();
  const std::string& file = indexkit::KitFaultFile();
  // A fault that already names its file is left as it is, so that the path is not shown twice.
  if (file.empty() || fault.find(file) != std::string::npos) return fault;
  return file + ": " + fault;
}

// The kind of the failure: the kit's statuses say too little (27 is a damaged file
// and a read the system failed alike, a file server out of reach among them; 22 a
// file missing and one refused; 145 any lock that failed), so the kind is the one
// the kit kept with its fault. A full disk is one whatever was kept.
platform::Status::Kind FailureKind(int status) {
  if (status == indexkit::kDirectoryFull || status == indexkit::kDiskFull) {
    return platform::Status::Kind::kNoSpace;
  }
  return indexkit::KitFaultKind();
}

// Statuses 11 and 17 are failures, 0 and 12 to 16 are not: a search that finds nothing is an
// ordinary answer.
bool IsFailure(int status) {
  return status > indexkit::kOk && (status < indexkit::kNoMatch || status > indexkit::kNoRecords);
}

void UpperCase(std::string& letter) {
  letter = services::UpperCase(letter);
}

std::string Number(int n) {
  return std::to_string(n);
}

void Append(std::string& text, std::string_view piece) {
  text += piece;
}

void Append(std::string& text, int number) {
  // digits10 is 9 for a 32-bit int; adding 2 gives 11 characters, just enough for -2147483648, and
  // to_chars writes no closing zero.
  char digits[std::numeric_limits<int>::digits10 + 2];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Sends the command text of these pieces, fields and their separators, built in the
// room of the last one: a report sends tens of thousands.
template <typename... Pieces>
IndexResult Send(const Pieces&... pieces) {
  // No piece may be a view of IndexCommand itself, whose text is gone once this line has run.
  IndexCommand.clear();
  (Append(IndexCommand, pieces), ...);
  return IndexExecute();
}

constexpr std::string_view kSeparator = "\\";

// The key number a keyed command sends: an empty one sends "1".
std::string_view KeyNumberSent(std::string_view key_number) {
  return key_number.empty() ? kFirstKeyNumber : key_number;
}

}  // namespace

void ShowIndexNotice(const std::string& notice, const std::string& detail,
                     platform::Status::Kind kind) {
  if (NoticeHandler()) NoticeHandler()(notice, detail, kind);
}

IndexResult IndexExecute() {
  IndexResult result;
  int16_t record = 0;
  indexkit::RunCommand(IndexCommand, result.status, record, result.key_offset);
  if (!indexkit::KitNotice().empty()) {
    ShowIndexNotice(" * Index Journal Set Aside * ", indexkit::KitNotice());
  }
  // Must be filled in before the report below, which takes its detail and kind from
  // result.failure.
  if (IsFailure(result.status)) {
    result.failure = platform::Status::OfKind(FailureKind(result.status), FailureDetail());
  }
  IndexReportErrorOf(IndexCommand, result);
  // Read as unsigned, a negative number becomes a large one: -1 is 65535 and is stopped just as
  // 32767 is.
  CheckRecordNumber(static_cast<uint16_t>(record));
  result.record = record;
  return result;
}

IndexResult IndexList(int n, std::string_view prefix, std::vector<IndexListEntry>* entries,
                      std::string_view key_number) {
  // The entries keep their keys' room from one list to the next: a report lists the
  // entries of every customer.
  size_t listed = 0;
  IndexResult result = Send("V\\", KeyNumberSent(key_number), kSeparator, n, kSeparator, prefix);
  for (;;) {
    if (result.status != indexkit::kOk && result.status != indexkit::kListGoesOn) break;
    // The list begins with one byte holding the key length; each entry is a key followed by 4
    // bytes of record number. With 11-byte keys the entries start at offsets 1, 16 and 31, and the
    // first record number at 12.
    const uint8_t* list = indexkit::MemoryArea() + result.key_offset;
    const size_t key_length = list[0];
    // For a list the record field carries the number of entries in this batch, not a record
    // number.
    const size_t count = static_cast<uint16_t>(result.record);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* item = list + 1 + i * (key_length + 4);
      uint32_t record = base::GetBig32(item + key_length);
      CheckRecordNumber(record);
      if (listed == entries->size()) entries->emplace_back();
      IndexListEntry& entry = (*entries)[listed++];
      entry.record = static_cast<int16_t>(record);
      entry.key.clear();
      for (size_t k = 0; k < key_length; ++k) {
        if (item[k] != 0) entry.key.push_back(static_cast<char>(item[k]));
      }
    }
    if (result.status != indexkit::kListGoesOn) break;
    // The continuation names only the slot. The batch above is already copied, so its place in the
    // kit's memory may be overwritten.
    result = Send("V\\", n);
  }
  // Cuts off what a longer earlier list left: 5 entries before and 3 now leaves 3, and no match
  // leaves none.
  entries->resize(listed);
  return result;
}

void IndexReportErrorOf(std::string_view command, const IndexResult& result) {
  using namespace indexkit;
  const int status = result.status;
  if (!IsFailure(status)) return;
  const std::string& detail = result.failure.message();
  const platform::Status::Kind kind = result.failure.kind();
  std::string start =
      " * Command:" + std::string(command.substr(0, 1)) + "    " + " " + Number(status);
  // The table below ends at status 27, so a higher one such as 145 must leave here before it is
  // used as a subscript.
  if (status > kReadError) {
    ShowIndexNotice(start + ":Index Code Bad* ", detail, kind);
    return;
  }
  const std::array<std::string, kReadError + 1> messages = {
      "",
      "",
      "",
      "",
      "Wrong Key For Integer File",
      "Generic Integer",
      "Key Not Found On Delete",
      "Wrong # Primary Keys",
      "Bad Command String",
      "Key Space Full",
      "Key Too Large",
      "Access of UnOpened File",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "File Not Created on Open",
      "Out Of Directory Space",
      "Diskette Full",
      "Write Error",
      "File Not Present When Closed",
      "Read Error - End of File",
  };
  // A status whose text is empty, such as 17, still shows its number and the detail.
  ShowIndexNotice(start + ":Index " + messages[static_cast<size_t>(status)] + " * ", detail, kind);
  if (status == kDirectoryFull || status == kDiskFull) platform::EndProgram(1);
}

void SetIndexNoticeHandler(IndexNoticeHandler handler) {
  NoticeHandler() = std::move(handler);
}

void SetIndexNoticeHandler(
    std::function<void(const std::string& notice, const std::string& detail)> handler) {
  // Wrapped in the lambda below, an empty handler would look installed, and calling it would throw
  // std::bad_function_call.
  if (!handler) {
    NoticeHandler() = nullptr;
    return;
  }
  NoticeHandler() = [shown = std::move(handler)](const std::string& notice,
                                                 const std::string& detail,
                                                 platform::Status::Kind) { shown(notice, detail); };
}

IndexResult IndexOpen(int n, const FileLocation& file, DataAccess access) {
  Send("Y\\2");
  IndexResult opened = Send("O\\", file.index_path, kSeparator, n);
  // The data file is opened even when the index open failed; the caller learns of that from the
  // returned result. at() throws for a number above 20.
  platform::RandomFile& data_file = DataFiles.at(static_cast<size_t>(n));
  platform::Status data = access == DataAccess::kReadOnly
                              ? data_file.OpenExisting(file.data_path, file.record_length)
                              : data_file.Open(file.data_path, file.record_length);
  if (!data.ok()) platform::FatalError(data.message());
  return opened;
}

// The letter is changed in the caller's own string. With "d", slot 2, key SMITH and record 7 the
// command is D\7\Y\2\SMITH. The key number counts only in the last form, the record only for "D".
IndexResult IndexKeyed(std::string& letter, int n, std::string_view key,
                       std::string_view key_number, int record) {
  UpperCase(letter);
  if (letter == "I" || letter == "B") return Send(letter, kSeparator, n, kSeparator, key);
  if (letter == "D") return Send("D\\", record, "\\Y\\", n, kSeparator, key);
  return Send(letter, kSeparator, KeyNumberSent(key_number), kSeparator, n, kSeparator, key);
}

IndexResult IndexPlain(std::string& letter, int n) {
  UpperCase(letter);
  return Send(letter, kSeparator, n);
}

// An empty key number goes out as an empty field here, since KeyNumberSent is not applied.
IndexResult IndexAfter(std::string& letter, int n, std::string_view key, int record,
                       std::string_view key_number) {
  UpperCase(letter);
  if (record == 0) record = 1;
  return Send(letter, kSeparator, key_number, kSeparator, record, kSeparator, n, kSeparator, key);
}

IndexResult IndexReplaceKey(int key_number, int record, int n, std::string_view old_key,
                            std::string_view new_key) {
  return Send("R\\", key_number, kSeparator, record, kSeparator, n, kSeparator, old_key, kSeparator,
              new_key);
}

IndexResult IndexWithKeyNumber(std::string& letter, std::string_view key_number,
                               std::string_view slot) {
  UpperCase(letter);
  return Send(letter, kSeparator, key_number, kSeparator, slot);
}

// start counts from 1: key offset 200, start 12 and length 5 copy bytes 211 to 215. Zero bytes are
// skipped, so the text may be shorter than length.
std::string IndexCurrentKey(const IndexResult& result, int start, int length) {
  const uint8_t* memory = indexkit::MemoryArea();
  std::string key;
  for (int i = 0; i < length; ++i) {
    // Offsets inside the kit's memory are unsigned 16-bit: they wrap at its end.
    uint16_t position = static_cast<uint16_t>(result.key_offset + start - 1 + i);
    if (memory[position] != 0) key.push_back(static_cast<char>(memory[position]));
  }
  return key;
}

platform::Status IndexHighestRecord(const FileLocation& file, uint32_t* highest) {
  *highest = 0;
  platform::RandomFile map;
  // With the header's size as the record length, record 1 is the whole header. On any failure
  // *highest stays 0.
  platform::Status status = map.OpenExisting(file.map_path, indexkit::kMapHeaderSize);
  std::string header_bytes;
  if (status.ok()) status = map.Read(1, &header_bytes);
  if (!status.ok()) return status;
  indexkit::MapHeader header;
  status = indexkit::DecodeMapFields(reinterpret_cast<const uint8_t*>(header_bytes.data()),
                                     header_bytes.size(), &header);
  if (!status.ok()) return platform::Status::Damaged(file.map_path + ": " + status.message());
  *highest = header.highest_record;
  return platform::Status::Ok();
}

}  // namespace data
