// Index access: the suite's one doorway to keyed records. It builds the index
// kit's command texts, sends them, turns the kit's answers into the program's index
// state, shows index errors to the operator, stops the program on the errors that
// cannot be survived, and copies the key a search found out of the kit's memory.
//
// The suite uses the random-file number of a data file as the slot number of its
// index, so file number 2 names both the open data file and its index. IndexOpen
// opens the data file under that number in DataFiles.
//
// Every command goes through IndexExecute, which clears the state, runs the kit
// command and reports its status: statuses 0 and 12 to 16 pass silently, every
// other one goes to the operator through the notice handler the program installed
// (start-up installs one that shows it in the notice band, the index file and the
// system's reason on the lines below, and waits for Esc), and
// 23 ("Out Of Directory Space"), 24 ("Diskette Full") and a record number above
// 32766 end the program after their message. The status stays in IndexStatus for
// the caller. This layer draws nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_location.h"
#include "platform/files.h"

namespace data {

// The index state, one per program.
extern std::string IndexCommand;    // the command text last sent to the kit
extern int16_t IndexStatus;         // status of the last command; 0 = success
extern int16_t IndexRecord;         // record number delivered (use on status 0), at most 32766
extern std::string IndexKeyNumber;  // key number put into keyed commands; "1" at start
extern uint16_t IndexKeyOffset;     // where the delivered key lies in the kit's memory
extern std::string IndexKey;        // the key text last copied by IndexCurrentKey

// The random data files opened by IndexOpen, by file number 1..20.
extern std::array<platform::RandomFile, 21> DataFiles;

// Shows an index message to the operator and returns once the operator has seen it:
// the notice in the suite's words, and the detail (the index file and what went
// wrong with it, as the system says it; may be empty) to go below it.
using IndexNoticeHandler =
    std::function<void(const std::string& notice, const std::string& detail)>;
// Installs the handler for every later message; an empty one shows nothing.
void SetIndexNoticeHandler(IndexNoticeHandler handler);
// Shows a notice through the handler: the index messages, and what the settling of
// a data file's saves did beside it that the stations are told of (a save journal
// set aside, data/record_save.h).
void ShowIndexNotice(const std::string& notice, const std::string& detail = "");

// How IndexOpen opens the data file: for reading and writing (created when missing),
// or, for a program that only reads it, for reading only (so that a store on a
// read-only medium can still be read).
enum class DataAccess { kReadWrite, kReadOnly };

// "Y\2", then "O\" + index path + "\" + n; then opens the data file as random file n
// with its record length. The statuses have been shown already; they are not looked at.
// The kit opens the index for reading only where it cannot be written.
void IndexOpen(int n, const FileLocation& file, DataAccess access = DataAccess::kReadWrite);
// Upper-cases letter, then sends
// "I" or "B": letter\n\key; "D": D\IndexRecord\Y\n\key; any other letter:
// letter\IndexKeyNumber\n\key (an empty IndexKeyNumber sends "1").
void IndexKeyed(std::string& letter, int n, std::string_view key);
// letter\n: "K" closes the slot, "N" delivers the next key.
void IndexPlain(std::string& letter, int n);
// letter\IndexKeyNumber\IndexRecord\n\key, IndexRecord 0 becoming 1 first: "A", the
// entry after the given key and record.
void IndexAfter(std::string& letter, int n, std::string_view key);
// R\key number\record\n\old key\new key; IndexKeyNumber becomes the key number.
void IndexReplaceKey(int key_number, int record, int n, std::string_view old_key,
                     std::string_view new_key);
// letter\key number\slot ("F" first entry, "L" last); IndexKeyNumber becomes key number.
void IndexWithKeyNumber(std::string& letter, std::string_view key_number, std::string_view slot);
// IndexKey = bytes start .. start + length - 1 of the delivered key, zero bytes left out.
void IndexCurrentKey(int start, int length);

// One entry of a list: its record number and its key, zero bytes left out.
struct IndexListEntry {
  int16_t record = 0;
  std::string key;
};
// "V\" + IndexKeyNumber + "\" + n + "\" + prefix, then "V\" + n for as long as the kit
// says more follow (status 14): every entry of the key number whose key begins with
// prefix, in key order, into entries; each command under one lock. IndexStatus is
// left as the last command left it: 0, or 12, 13, 15 or 16 when no entry begins with
// prefix, or an error, shown as for any command (entries then holds what came before
// it). A record number above 32766 ends the program as IndexExecute does.
void IndexList(int n, std::string_view prefix, std::vector<IndexListEntry>* entries);
// The highest record number the index of a keyed file has handed out, as its map
// file's header says (no kit command is sent). Every record up to it lies in the
// data file unless the file was cut short.
platform::Status IndexHighestRecord(const FileLocation& file, uint32_t* highest);

// Sends IndexCommand to the kit and takes its answer into the index state; a journal
// the kit set aside (left by a station that stopped, but not written for the index
// as it stands) is shown first as " * Index Journal Set Aside * ".
void IndexExecute();
// Shows the status of the last command, if it has a message, and stops the program
// on 23 and 24.
void IndexReportError();
// The same for a command sent earlier, from its text and the status it got.
void IndexReportErrorOf(std::string_view command, int status);

}  // namespace data
