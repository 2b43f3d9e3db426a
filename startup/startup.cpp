#include "startup/startup.h"

#include <algorithm>
#include <vector>

#include "base/bcd_real.h"
#include "data/index_access.h"
#include "data/store_format.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/files/restore_journal.h"
#include "platform/files/shared_mounts.h"
#include "platform/program/program.h"
#include "platform/program/system_log.h"
#include "platform/settings/clock.h"
#include "platform/settings/settings.h"
#include "platform/terminal/console.h"
#include "platform/video/text_wrap.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/station_lock.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace startup {

namespace store = data::store;

namespace {

using data::store::kMostStations;
using data::store::kStationRecordLength;
// The first year a set clock can show; anything earlier means the clock was never set.
constexpr int kFirstValidYear = 1986;

// Today's text, once the clock is known to be set.
std::string CheckDate() {
  std::string date = platform::SystemDate();  // MM-DD-YYYY
  std::string today =
      date.substr(0, 2) + "/" + date.substr(3, 2) + "/" + date.substr(date.size() - 2);
  int year = std::atoi(date.substr(6).c_str());
  if (year >= kFirstValidYear) return today;
  toolkit::ClearToEnd(1, 1);
  toolkit::SetColor(toolkit::Color::kReverse);
  toolkit::PrintAt(10, 28, " Invalid System Date " + today);
  toolkit::PrintAt(18, 1, " Reenter The Date ");
  toolkit::SetColor(toolkit::Color::kBright);
  platform::EndProgram(1);
}

void BuildTerminalTexts(ProgramState& state) {
  state.bell_text = "\x07";
  state.bold_text = "\x1b[1m";
  state.reverse_text = state.bold_text + "\x1b[7m";
  state.normal_text = "\x1b[m";
  static constexpr unsigned char kBoxCodes[11] = {185, 186, 187, 188, 200, 201,
                                                  202, 203, 204, 205, 206};
  for (int i = 0; i < 11; ++i) {
    state.box_texts[i] = std::string(1, static_cast<char>(kBoxCodes[i]));
  }
}

// The items of one station file record (what lies past the end of the file reads
// as zeros): its text up to the line end.
std::vector<std::string> RecordItems(std::string_view file, int record) {
  size_t start = std::min(file.size(), static_cast<size_t>(record - 1) * kStationRecordLength);
  std::string_view bytes = file.substr(start, kStationRecordLength);
  size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3));
  platform::TextReader reader;
  reader.Assign(std::string(bytes.substr(0, end)));
  std::vector<std::string> items;
  std::string item;
  while (reader.Next(&item)) items.push_back(item);
  return items;
}

// The index kit reads ZEB_SYNC as it opens an index; a bad value must stop the
// program here, named, before anything is read or written, not turn up later as an
// index that cannot be opened.
void CheckSyncSetting() {
  bool flush = true;
  platform::Status sync = platform::SyncSetting(&flush);
  if (!sync.ok()) StartupStop(sync.message());
}

// The message lines' stamp and title bar show what the settings say of the station.
void ShowStationOf(const services::StationSettingList& settings) {
  toolkit::SetStationLines({settings[services::kStationNumber], settings[services::kStoreHeading]});
}

// A configuration file's bytes, read with one open and no look-up before it (on a
// file server each is a round trip). Only a read that fails asks whether the file
// is there: one that is not, or is no regular file, is "Not Found"; any other
// failure names the file and what went wrong.
std::string ReadConfigurationFile(const std::string& name) {
  std::string bytes;
  platform::Status read = platform::ReadWholeFile(name, &bytes);
  if (!read.ok()) {
    RequireFile(name);
    ConfigurationError(name, read.message());
  }
  return bytes;
}

void LoadFiles(FileTableContents& table) {
  // The configuration files lie on the current drive: a drive setting that points
  // nowhere must be named as such, not taken for a store without its files.
  RequireDrive(platform::CurrentDrive());
  platform::TextReader reader;
  reader.Assign(ReadConfigurationFile(store::kFileTableFile));
  ReadFileTable(store::kFileTableFile, reader, /*with_titles=*/false, table);
  ClearDataFilesFromLog(store::kFileTableFile, table);
}

void LoadStations(services::StationSettingList& settings, bool single_machine) {
  ReadStationFile(ReadConfigurationFile(store::kStationFile), settings, single_machine);
  services::TakeFileOutOfLog(store::kStationFile);
}

void LoadCompany(services::StationSettingList& settings) {
  platform::TextReader reader;
  reader.Assign(ReadConfigurationFile(store::kCompanyFile));
  ReadCompanyFile(reader, settings);
  services::TakeFileOutOfLog(store::kCompanyFile);
}

}  // namespace

void ReadStationFile(std::string_view bytes, services::StationSettingList& settings) {
  ReadStationFile(bytes, settings, platform::FileExists(store::kSingleMachineMarker));
}

void ReadStationFile(std::string_view bytes, services::StationSettingList& settings,
                     bool single_machine) {
  std::vector<std::string> first = RecordItems(bytes, 1);
  if (first.size() < 3)
    ConfigurationError(store::kStationFile,
                       "record 1 needs the number of stations and two passwords");
  if (!IsNumberItem(first[0]) || services::TrimBlanks(first[0]).empty()) {
    ConfigurationError(store::kStationFile, "the number of stations is not a number: " + first[0]);
  }
  // The programs keep a block of settings and a letter ("A" to "T") per station.
  base::BcdReal stations = base::BcdReal::Parse(first[0]);
  if (stations < 1 || stations > kMostStations || stations != stations.Round(0)) {
    ConfigurationError(store::kStationFile, "the number of stations must be from 1 to " +
                                                std::to_string(kMostStations) + ": " + first[0]);
  }
  settings[services::kStationCount] = first[0];
  settings[services::kManagerPassword] = first[1];
  settings[services::kComptrollerPassword] = first[2];
  settings[services::kStationNumber] = " 1";

  if (!single_machine) {
    int number = services::ConnectionNumber();
    // A connection past the last station a store can have would run as station 1
    // and share its chain request, sort file and printouts with the real station 1.
    if (number > kMostStations) {
      StartupStop("Setting ZEB_STATION=" + std::to_string(number) +
                  " is not one of this store's stations (1 to " +
                  services::TrimBlanks(settings[services::kStationCount]) + ")");
    }
    if (number > 0) {
      std::string text = std::to_string(number);
      settings[services::kStationNumber] = std::string(2 - text.size(), ' ') + text;
      if (base::BcdReal(static_cast<long long>(number)) >
          base::BcdReal::Parse(settings[services::kStationCount])) {
        platform::ConsoleWrite("ERROR STATION #" + settings[services::kStationNumber] + " > " +
                               settings[services::kStationCount] + "\r\n");
        platform::EndProgram(1);
      }
    }
  }

  int station = services::StationNumber(settings);
  int record = station + 1;
  if (bytes.size() < static_cast<size_t>(record) * kStationRecordLength) {
    ConfigurationError(store::kStationFile, "has no record for station " + std::to_string(station));
  }
  std::vector<std::string> devices = RecordItems(bytes, record);
  if (devices.size() < 6) {
    ConfigurationError(store::kStationFile, "the record of station " + std::to_string(station) +
                                                " needs six device numbers");
  }
  std::string codes;
  for (int k = 0; k < 6; ++k) {
    std::string value = services::TrimBlanks(devices[k]);
    if (value.find_first_not_of("0123456789") != std::string::npos) {
      ConfigurationError(store::kStationFile, "device " + std::to_string(k + 1) + " of station " +
                                                  std::to_string(station) +
                                                  " is not a number: " + value);
    }
    std::string padded = "00" + value;
    codes += padded.substr(padded.size() - 2);
  }
  settings[services::kDeviceCodes] = codes;
}

void ReadCompanyFile(platform::TextReader& reader, services::StationSettingList& settings) {
  std::array<std::string, 8> items;
  for (int i = 0; i < 8; ++i) {
    if (!reader.Next(&items[i]))
      ConfigurationError(store::kCompanyFile, "needs 8 items and has " + std::to_string(i));
  }
  settings[services::kCompanyDefault] = items[0];
  settings[services::kStoreHeading] = items[1];
  settings[services::kCompanyLine2] = items[2];
  settings[services::kCompanyLine3] = items[3];
  std::string postal = services::TrimBlanks(items[6]);
  if (postal.size() > 5) postal = postal.substr(0, 5) + "-" + postal.substr(5);
  settings[services::kCityLine] =
      services::TrimBlanks(items[4]) + "  " + items[5] + "    " + postal;
  settings[services::kLastCompanyLine] = services::TrimBlanks(items[7]);
}

void RequireFile(const std::string& name) {
  if (!platform::FileExists(name)) StartupStop("File " + name + " Not Found");
}

void RequireDrive(char letter) {
  std::string directory;
  platform::Status drive = platform::DriveDirectory(letter, &directory);
  if (!drive.ok()) StartupStop(drive.message());
}

void ConfigurationError(const std::string& file_name, const std::string& problem) {
  StartupStop("File " + file_name + ": " + problem);
}

void StartupStop(const std::string& message) {
  constexpr size_t kWidth = 71;
  constexpr int kFirstRow = 10;
  constexpr int kLastRow = 24;
  toolkit::ClearToEnd(1, 1);
  toolkit::SetColor(toolkit::Color::kBright);
  int row = kFirstRow;
  for (const std::string& line : platform::WrapText(message, kWidth, kLastRow - kFirstRow + 1)) {
    toolkit::PrintAt(row++, 10, line);
  }
  platform::EndProgram(1, message);
}

namespace {

// The detail of an index notice on the two rows below the notice band, broken at
// blanks where it runs longer than a row.
void ShowIndexDetail(const std::string& detail) {
  constexpr size_t kWidth = 80;
  size_t start = 0;
  for (int row = 23; row <= 24 && start < detail.size(); ++row) {
    size_t length = std::min(kWidth, detail.size() - start);
    size_t blank = detail.rfind(' ', start + length);
    if (start + length < detail.size() && blank != std::string::npos && blank > start) {
      length = blank - start;
    }
    toolkit::PrintAt(row, 1, detail.substr(start, length));
    start = detail.find_first_not_of(' ', start + length);
  }
}

}  // namespace

void InstallIndexNotices() {
  data::SetIndexNoticeHandler([](const std::string& notice, const std::string& detail) {
    platform::LogEvent(platform::LogLevel::kWarning,
                       services::TrimBlanks(notice) + (detail.empty() ? "" : ": " + detail));
    toolkit::ShowNotice(notice);
    ShowIndexDetail(detail);
    toolkit::WaitEsc();
  });
}

void RunStartup(ProgramState& state) {
  state = ProgramState();
  ShowStationOf(state.settings);
  state.today_text = CheckDate();
  BuildTerminalTexts(state);
  CheckSyncSetting();
  // A mount zeb-setup's checks refuse is refused here in their words.
  if (platform::Status mount = platform::DirectoryServesAStore(); !mount.ok())
    StartupStop(mount.message());
  if (platform::Status settled = platform::SettleRestore("."); !settled.ok())
    StartupStop(settled.message());
  LoadFiles(state.file_table);
  // Asked once for the whole start: the station file's reading and the station's
  // claim both go by it.
  bool single_machine = platform::FileExists(store::kSingleMachineMarker);
  LoadStations(state.settings, single_machine);
  ShowStationOf(state.settings);
  ClaimStation(state.settings, single_machine);
  LoadCompany(state.settings);
  ShowStationOf(state.settings);
  InstallIndexNotices();
}

}  // namespace startup
