// Index access: the suite's one doorway to keyed records. It builds the index
// kit's command texts, sends them, returns each answer of the kit to its caller,
// shows index errors to the operator, stops the program on the errors that cannot
// be survived, and copies the key a search found out of the kit's memory.
//
// The suite uses the random-file number of a data file as the slot number of its
// index, so file number 2 names both the open data file and its index. IndexOpen
// opens the data file under that number in DataFiles.
//
// Every command goes through IndexExecute, which runs the kit command and reports
// its status: statuses 0 and 12 to 16 pass silently, every other one goes to the
// operator through the notice handler the program installed (start-up installs one
// that shows it in the notice band, the index file and the system's reason on the
// lines below, and waits for Esc), and 23 ("Out Of Directory Space"), 24
// ("Diskette Full") and a record number above 32766 end the program after their
// message. Each routine that sends a command returns the kit's answer to it as an
// IndexResult: its numbered status, the record and where the key lies, and the
// failure as a Status. This layer draws nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_location.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// The command text last sent to the kit, built in the room of the one before.
extern std::string IndexCommand;

// The kit's answer to one command.
struct IndexResult {
  int16_t status = 0;       // the kit's status (data/indexkit/status_codes.h); 0 = success
  int16_t record = 0;       // the record number delivered (use on status 0), at most 32766
  uint16_t key_offset = 0;  // where the delivered key lies in the kit's memory (also on 12
                            // to 16), good until the next command
  // Ok on 0 and on 12 to 16 (nothing satisfied a search); otherwise what went wrong,
  // in the kit's words (the index file and why), and of what kind: damaged where the
  // files are not what the kit writes, not found, denied (refused, or on read-only
  // media), no space (always on 23 and 24), or a plain failure (a failed read, the
  // file server out of reach among them, a bad command).
  platform::Status failure;

  bool ok() const { return status == 0; }
};

// The random data files opened by IndexOpen, by file number 1..20.
extern std::array<platform::RandomFile, 21> DataFiles;

// Shows an index message to the operator and returns once the operator has seen it:
// the notice in the suite's words, and the detail (the index file and what went
// wrong with it, as the system says it; may be empty) to go below it, and the kind of
// failure it reports (kOk for a notice that reports none, such as a journal set
// aside).
using IndexNoticeHandler = std::function<void(const std::string& notice, const std::string& detail,
                                              platform::Status::Kind kind)>;
// Installs the handler for every later message; an empty one shows nothing.
void SetIndexNoticeHandler(IndexNoticeHandler handler);
// The same for a handler that has no use for the kind.
void SetIndexNoticeHandler(
    std::function<void(const std::string& notice, const std::string& detail)> handler);
// Shows a notice through the handler: the index messages, and what the settling of
// a data file's saves did beside it that the stations are told of (a save journal
// set aside, data/record_save.h).
void ShowIndexNotice(const std::string& notice, const std::string& detail = "",
                     platform::Status::Kind kind = platform::Status::Kind::kOk);

// How IndexOpen opens the data file: for reading and writing (created when missing),
// or, for a program that only reads it, for reading only (so that a store on a
// read-only medium can still be read).
enum class DataAccess { kReadWrite, kReadOnly };

// The key number a keyed command sends unless its caller names another.
inline constexpr std::string_view kFirstKeyNumber = "1";

// "Y\2", then "O\" + index path + "\" + n; then opens the data file as random file n
// with its record length. Returns the open command's answer; every status has been
// shown already. The kit opens the index for reading only where it cannot be written.
IndexResult IndexOpen(int n, const FileLocation& file, DataAccess access = DataAccess::kReadWrite);
// Upper-cases letter, then sends
// "I" or "B": letter\n\key; "D": D\record\Y\n\key; any other letter:
// letter\key number\n\key (an empty key number sends "1").
IndexResult IndexKeyed(std::string& letter, int n, std::string_view key,
                       std::string_view key_number = kFirstKeyNumber, int record = 0);
// letter\n: "K" closes the slot, "N" delivers the next key.
IndexResult IndexPlain(std::string& letter, int n);
// letter\key number\record\n\key, record 0 becoming 1 first: "A", the entry after the
// given key and record (the record a command delivered with that key).
IndexResult IndexAfter(std::string& letter, int n, std::string_view key, int record,
                       std::string_view key_number = kFirstKeyNumber);
// R\key number\record\n\old key\new key.
IndexResult IndexReplaceKey(int key_number, int record, int n, std::string_view old_key,
                            std::string_view new_key);
// letter\key number\slot ("F" first entry, "L" last).
IndexResult IndexWithKeyNumber(std::string& letter, std::string_view key_number,
                               std::string_view slot);
// Bytes start .. start + length - 1 of the key the command of result delivered, zero
// bytes left out. Only until the next command: the kit's memory is then another's.
std::string IndexCurrentKey(const IndexResult& result, int start, int length);

// One entry of a list: its record number and its key, zero bytes left out.
struct IndexListEntry {
  int16_t record = 0;
  std::string key;
};
// "V\" + key number + "\" + n + "\" + prefix, then "V\" + n for as long as the kit
// says more follow (status 14): every entry of the key number whose key begins with
// prefix, in key order, into entries; each command under one lock. Returns the last
// command's answer: 0, or 12, 13, 15 or 16 when no entry begins with prefix, or an
// error, shown as for any command (entries then holds what came before it). A record
// number above 32766 ends the program as IndexExecute does.
IndexResult IndexList(int n, std::string_view prefix, std::vector<IndexListEntry>* entries,
                      std::string_view key_number = kFirstKeyNumber);
// The highest record number the index of a keyed file has handed out, as its map
// file's header says (no kit command is sent). Every record up to it lies in the
// data file unless the file was cut short.
platform::Status IndexHighestRecord(const FileLocation& file, uint32_t* highest);

// Sends IndexCommand to the kit and returns its answer; a journal the kit set aside
// (left by a station that stopped, but not written for the index as it stands) is
// shown first as " * Index Journal Set Aside * ".
IndexResult IndexExecute();
// Shows the status a command got, if it has a message, and stops the program on 23
// and 24; command is the command's text (its letter is what the message names).
void IndexReportErrorOf(std::string_view command, const IndexResult& result);

}  // namespace data
