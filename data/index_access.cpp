#include "data/index_access.h"

#include <charconv>
#include <limits>

#include "base/byte_order.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/status_codes.h"
#include "data/store_format.h"
#include "platform/program.h"
#include "services/text.h"

namespace data {

std::string IndexCommand;
int16_t IndexStatus = 0;
int16_t IndexRecord = 0;
std::string IndexKeyNumber = "1";
uint16_t IndexKeyOffset = 0;
std::string IndexKey;
std::array<platform::RandomFile, 21> DataFiles;

namespace {

constexpr int kHighestRecord = store::kMostRecords;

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
  if (file.empty() || fault.find(file) != std::string::npos) return fault;
  return file + ": " + fault;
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
  char digits[std::numeric_limits<int>::digits10 + 2];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Sends the command text of these pieces, fields and their separators, built in the
// room of the last one: a report sends tens of thousands.
template <typename... Pieces>
void Send(const Pieces&... pieces) {
  IndexCommand.clear();
  (Append(IndexCommand, pieces), ...);
  IndexExecute();
}

constexpr std::string_view kSeparator = "\\";

// The key number a keyed command sends: an empty IndexKeyNumber sends "1".
std::string_view KeyNumberSent() {
  return IndexKeyNumber.empty() ? std::string_view("1") : std::string_view(IndexKeyNumber);
}

}  // namespace

void ShowIndexNotice(const std::string& notice, const std::string& detail) {
  if (NoticeHandler()) NoticeHandler()(notice, detail);
}

void IndexExecute() {
  IndexRecord = 0;
  IndexStatus = 0;
  IndexKeyOffset = 0;
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  indexkit::RunCommand(IndexCommand, status, record, key_offset);
  if (!indexkit::KitNotice().empty()) {
    ShowIndexNotice(" * Index Journal Set Aside * ", indexkit::KitNotice());
  }
  IndexStatus = status;
  IndexReportError();
  CheckRecordNumber(static_cast<uint16_t>(record));
  IndexRecord = record;
  IndexKeyOffset = key_offset;
}

void IndexList(int n, std::string_view prefix, std::vector<IndexListEntry>* entries) {
  // The entries keep their keys' room from one list to the next: a report lists the
  // entries of every customer.
  size_t listed = 0;
  const std::string_view key_number = KeyNumberSent();
  Send("V\\", key_number, kSeparator, n, kSeparator, prefix);
  for (;;) {
    if (IndexStatus != indexkit::kOk && IndexStatus != indexkit::kListGoesOn) break;
    const uint8_t* list = indexkit::MemoryArea() + IndexKeyOffset;
    const size_t key_length = list[0];
    const size_t count = static_cast<uint16_t>(IndexRecord);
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
    if (IndexStatus != indexkit::kListGoesOn) break;
    Send("V\\", n);
  }
  entries->resize(listed);
}

void IndexReportError() {
  IndexReportErrorOf(IndexCommand, IndexStatus);
}

void IndexReportErrorOf(std::string_view command, int status) {
  using namespace indexkit;
  if (status <= kOk || (status >= kNoMatch && status <= kNoRecords)) return;
  std::string start =
      " * Command:" + std::string(command.substr(0, 1)) + "    " + " " + Number(status);
  if (status > kReadError) {
    ShowIndexNotice(start + ":Index Code Bad* ", FailureDetail());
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
  ShowIndexNotice(start + ":Index " + messages[static_cast<size_t>(status)] + " * ",
                  FailureDetail());
  if (status == kDirectoryFull || status == kDiskFull) platform::EndProgram(1);
}

void SetIndexNoticeHandler(IndexNoticeHandler handler) {
  NoticeHandler() = std::move(handler);
}

void IndexOpen(int n, const FileLocation& file, DataAccess access) {
  Send("Y\\2");
  Send("O\\", file.index_path, kSeparator, n);
  platform::RandomFile& data_file = DataFiles.at(static_cast<size_t>(n));
  platform::Status opened = access == DataAccess::kReadOnly
                                ? data_file.OpenExisting(file.data_path, file.record_length)
                                : data_file.Open(file.data_path, file.record_length);
  if (!opened.ok()) platform::FatalError(opened.message());
}

void IndexKeyed(std::string& letter, int n, std::string_view key) {
  UpperCase(letter);
  if (letter == "I" || letter == "B") {
    Send(letter, kSeparator, n, kSeparator, key);
  } else if (letter == "D") {
    Send("D\\", IndexRecord, "\\Y\\", n, kSeparator, key);
  } else {
    Send(letter, kSeparator, KeyNumberSent(), kSeparator, n, kSeparator, key);
  }
}

void IndexPlain(std::string& letter, int n) {
  UpperCase(letter);
  Send(letter, kSeparator, n);
}

void IndexAfter(std::string& letter, int n, std::string_view key) {
  UpperCase(letter);
  if (IndexRecord == 0) IndexRecord = 1;
  Send(letter, kSeparator, IndexKeyNumber, kSeparator, IndexRecord, kSeparator, n, kSeparator, key);
}

void IndexReplaceKey(int key_number, int record, int n, std::string_view old_key,
                     std::string_view new_key) {
  IndexKeyNumber = Number(key_number);
  Send("R\\", IndexKeyNumber, kSeparator, record, kSeparator, n, kSeparator, old_key, kSeparator,
       new_key);
}

void IndexWithKeyNumber(std::string& letter, std::string_view key_number, std::string_view slot) {
  UpperCase(letter);
  IndexKeyNumber = std::string(key_number);
  Send(letter, kSeparator, IndexKeyNumber, kSeparator, slot);
}

void IndexCurrentKey(int start, int length) {
  const uint8_t* memory = indexkit::MemoryArea();
  IndexKey.clear();
  for (int i = 0; i < length; ++i) {
    // Offsets inside the kit's memory are unsigned 16-bit: they wrap at its end.
    uint16_t position = static_cast<uint16_t>(IndexKeyOffset + start - 1 + i);
    if (memory[position] != 0) IndexKey.push_back(static_cast<char>(memory[position]));
  }
}

platform::Status IndexHighestRecord(const FileLocation& file, uint32_t* highest) {
  *highest = 0;
  platform::RandomFile map;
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
