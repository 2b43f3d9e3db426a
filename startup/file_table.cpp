#include "startup/file_table.h"

#include "data/bcd_real.h"
#include "platform/files.h"
#include "services/network.h"
#include "startup/startup.h"

namespace startup {

std::array<std::array<std::string, kFileTableEntries>, kFileTableItems> FileTable;
std::string DataPath;
std::string IndexPath;
std::string MapPath;
int RecordLength = 0;
std::string IndexSetting;

namespace {

std::string IndexName(int entry, const char* extension) {
  const std::string& name = FileTable[5][entry];
  size_t dot = name.find('.');
  size_t keep = dot == std::string::npos ? 0 : dot + 1;
  return FileTable[2][entry] + ":" + name.substr(0, keep) + extension;
}

std::string WorkName(const std::string& path) {
  if (path.size() < 2) return "T";
  return path.substr(0, 2) + "T" + path.substr(2);
}

}  // namespace

bool IsNumberItem(const std::string& item) {
  size_t i = item.find_first_not_of(' ');
  if (i == std::string::npos) return true;
  if (item[i] == '-' || item[i] == '+') ++i;
  bool digit = false;
  bool point = false;
  for (; i < item.size() && item[i] != ' '; ++i) {
    if (item[i] >= '0' && item[i] <= '9') {
      digit = true;
    } else if (item[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit && item.find_first_not_of(' ', i) == std::string::npos;
}

void ResolveFile(int entry) {
  DataPath.clear();
  IndexPath.clear();
  MapPath.clear();
  IndexSetting.clear();
  RecordLength = 0;
  if (entry < 0 || entry >= kFileTableEntries) entry = 0;
  RecordLength = data::BcdReal::Parse(FileTable[4][entry]).ToInt();
  DataPath = FileTable[1][entry] + ":" + FileTable[5][entry];
  if (data::BcdReal::Parse(FileTable[6][entry]) >= data::BcdReal(1LL)) {
    IndexSetting = FileTable[6][entry];
    IndexPath = IndexName(entry, "IDX");
    MapPath = IndexName(entry, "MAP");
  }
}

void ResolveWorkFiles(int entry, std::string& data, std::string& index, std::string& map) {
  ResolveFile(entry);
  data = WorkName(DataPath);
  index = WorkName(IndexPath);
  map = WorkName(MapPath);
}

void ClearDataFilesFromLog(const std::string& file_name) {
  int result = 0;
  for (int entry = 1; entry <= kFileCount; ++entry) {
    if (data::BcdReal::Parse(FileTable[4][entry]) > data::BcdReal(0LL)) {
      std::string name = FileTable[1][entry] + ":" + FileTable[5][entry];
      if (platform::FileExists(name)) services::ClearFile(result, name);
    }
  }
  services::ClearFile(result, file_name);
}

void LoadFileTable(const std::string& file_name, bool with_titles) {
  platform::TextReader reader;
  platform::Status opened = reader.Open(file_name);
  if (!opened.ok()) ConfigurationError(file_name, opened.message());
  for (int entry = 1; entry <= kFileCount; ++entry) {
    for (int item = 0; item <= 6; ++item) {
      std::string text;
      if (!reader.Next(&text)) {
        ConfigurationError(file_name, "ends in entry " + std::to_string(entry) +
                                          " (it needs 20 entries of 7 items)");
      }
      if ((item == 3 || item == 4 || item == 6) && !IsNumberItem(text)) {
        ConfigurationError(file_name, "entry " + std::to_string(entry) + " item " +
                                          std::to_string(item) + " is not a number: " + text);
      }
      if (item > 0 || with_titles) FileTable[item][entry] = text;
    }
  }
}

}  // namespace startup
