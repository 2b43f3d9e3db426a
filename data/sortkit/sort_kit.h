// The sort kit: selects the records of a random file and puts their record
// numbers in key order into an output file. It is the customer sort's way of
// ordering the customer master; it reads files and writes one, and never touches
// the screen or the keyboard.
//
// The request text is described in request.h. The input file is read
// once, front to back, a block of records at a time; only the key bytes and the
// record number of each selected record are kept, so memory grows with the
// selection, not with the file. The input's size is taken when the sort starts: a
// partial record at the end is no record and is left out.
//
// Output file: a random file of 2-byte records, one per selected record in key
// order (equal keys in record-number order), each the input record number, low
// byte first:
//
//   bytes 2i-1, 2i   record number of the i-th selected record (1 to 65535),
//                    least significant byte first
//
// An empty selection writes an empty output file. The output is written to a
// temporary file beside it that then takes its place, so it is complete or not
// there at all; a failed sort leaves the output path exactly as it was. An output
// has one writer at a time (each station sorts into a file of its own): the
// temporary file is named by the output alone, and one that a writer killed before
// its rename left behind is removed by the next sort into that output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace data::sortkit {

// Record numbers and the count travel as unsigned 16-bit numbers.
constexpr uint32_t kMaxSelected = 65535;

// The sort entry. On success the output file holds count record numbers; on
// failure count is 0 and the status says what was wrong: a malformed text, an
// input file that cannot be read, more than 65535 selected records or one with a
// record number above 65535, an output that cannot be written or that names the
// input file itself.
platform::Status RunSort(std::string_view request, uint16_t* count);

// The work-file letter a station puts into its sort request: "1".."9" for
// stations 1 to 9 and "A".."K" for stations 10 to 20. The field holds exactly one
// character, and stations sorting at the same time must send different ones, so
// the station number itself (two digits from station 10 up) cannot be sent. Empty
// for a number outside 1 to 20, which the kit then refuses.
std::string WorkFileLetter(int station);

// The record number an output record holds (2 bytes; anything shorter reads as 0,
// which names no record).
uint16_t DecodeRecordNumber(std::string_view bytes);

}  // namespace data::sortkit
