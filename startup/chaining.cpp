/*
 * Hands the station from one program to the next by replacing the running program, and passes the
 * menu choice along in a small file of the station. WriteChainRequest stores column and item
 * before the next program starts; ReadChainRequest reads them back through TakeNumber, which
 * accepts what PrintedNumber makes. BeginProgram keeps the return program in the state, where
 * ReturnToCaller finds it at the end. StartProgram comes back only when the hand-over failed, so
 * code after a call to it is the failure path.
 */
#include "startup/chaining.h"

#include <cctype>

#include "data/printer_texts.h"
#include "data/store_format.h"
#include "platform/files/files.h"
#include "platform/program/program.h"
#include "platform/video/video.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "startup/station_lock.h"
#include "toolkit/dos_helpers.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace startup {

namespace {

const char kMenuProgram[] = "E$ZEB";

// A number as the suite prints it: sign position, digits, one blank.
std::string PrintedNumber(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

// Takes the next number at pos and leaves pos behind its last digit, so a second call goes on from
// there: " 4  3 " gives 4, then 3. Without a digit it returns false and leaves value alone, though
// pos may have moved past blanks and a sign.
bool TakeNumber(const std::string& text, size_t& pos, int& value) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = pos < text.size() && text[pos] == '-';
  if (negative) ++pos;
  size_t start = pos;
  long number = 0;
  // At most six digits are taken, which keeps the sum far from overflowing on damaged text.
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
         pos - start < 6) {
    number = number * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  value = static_cast<int>(negative ? -number : number);
  return true;
}

}  // namespace

std::string ChainRequestFile(int station) {
  return "TCall." + std::to_string(station);
}

bool WriteChainRequest(int station, int column, int item) {
  std::string name = ChainRequestFile(station);
  platform::RandomFile file;
  // The station is verified before the file is touched; after any failure the later steps are
  // skipped, but the file is still closed and taken out of the log.
  platform::Status status = VerifyStation(station);
  if (status.ok()) status = file.Open(name, kChainRecordShort);
  if (status.ok()) {
    std::string record = PrintedNumber(column) + PrintedNumber(item) + "\r\n";
    // Pads to the full record: two numbers of ten digits with signs, blanks and CR LF make 26
    // bytes, so nothing is cut off.
    record.resize(kChainRecordShort, ' ');
    status = file.Write(1, record);
  }
  file.Close();
  services::TakeFileOutOfLog(name);
  if (status.ok()) return true;
  toolkit::NoticeWaitEsc(status.message());
  return false;
}

bool ReadChainRequest(int station, int& column, int& item, int record_length) {
  // Position 6 is just past "TCall.", so station 3 gives "TCALL.3".
  std::string name = "TCALL." + ChainRequestFile(station).substr(6);
  platform::RandomFile file;
  std::string record;
  platform::Status status = file.OpenExisting(name, record_length);
  if (status.ok()) status = file.Read(1, &record);
  file.Close();
  services::TakeFileOutOfLog(name);
  if (!status.ok()) return false;
  size_t pos = 0;
  // Both numbers go into locals first, so a record with only one leaves column and item unchanged.
  int first = 0, second = 0;
  if (!TakeNumber(record, pos, first) || !TakeNumber(record, pos, second)) return false;
  column = first;
  item = second;
  return true;
}

void BeginProgram(ProgramState& state, const ProgramStart& start) {
  if (start.prints) {
    // The printer type is the first two digits of the device codes: "0312..." gives 3.
    state.printer_texts =
        data::TextsFor(std::atoi(state.settings[services::kDeviceCodes].substr(0, 2).c_str()),
                       state.printer_texts);
  }
  services::TakeFileOutOfLog(start.own_file);
  toolkit::LoadKeyTables(data::store::kKeyFile);
  state.return_program = start.return_program;
}

bool StartProgram(const std::string& name, const std::string& command_line) {
  std::string path;
  if (!platform::FindProgram(name, &path)) {
    toolkit::NoticeWaitEsc("Program " + name + " Is Not Installed On This System");
    return false;
  }
  if (!command_line.empty()) toolkit::SetCommandTail(command_line);
  // A slow start must not look like a station that hangs. The started program
  // finds the cursor where this one left it.
  int row = platform::Video().cursor_row;
  int col = platform::Video().cursor_col;
  toolkit::ShowNotice("Please Stand By...");
  toolkit::PrintAt(row, col, "");
  // Without a command_line the tail passed on is empty, even if this program still has one
  // pending.
  platform::Status started = platform::ReplaceProgram(
      name, path, command_line.empty() ? "" : toolkit::PendingCommandTail());
  // Still here: the file is there but does not run. The tail was meant for it alone.
  if (!command_line.empty()) toolkit::ClearCommandTail();
  toolkit::NoticeWaitEsc("Program " + name + " Cannot Be Started: " + started.message());
  return false;
}

void ReturnToCaller(const ProgramState& state) {
  // The comparison keeps a menu that has just failed to start from being tried a second time.
  if (!StartProgram(state.return_program) && state.return_program != kMenuProgram) {
    StartProgram(kMenuProgram);
  }
  // Not even the menu starts: nothing is left to hand the station to.
  platform::EndProgram(1, "Program " + std::string(kMenuProgram) + " cannot be started");
}

}  // namespace startup
