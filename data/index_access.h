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
// other one is shown in the notice band and confirmed with Esc, and 23 ("Out Of
// Directory Space"), 24 ("Diskette Full") and a record number above 32766 end the
// program after their message. The status stays in IndexStatus for the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// "Y\2", then "O\" + IndexPath + "\" + n; then opens DataPath as random file n with
// RecordLength (the caller has called ResolveFile just before). The statuses have
// been shown already; they are not looked at.
void IndexOpen(int n);
// Upper-cases letter, refreshes the data file's size on the network, then sends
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

// Sends IndexCommand to the kit and takes its answer into the index state.
void IndexExecute();
// Shows the status of the last command, if it has a message, and stops the program
// on 23 and 24.
void IndexReportError();

}  // namespace data
