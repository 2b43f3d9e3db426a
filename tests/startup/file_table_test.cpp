#include "startup/file_table.h"

#include <gtest/gtest.h>

namespace {

void SetEntry(startup::FileTableContents& table, int entry, const std::string& data_drive,
              const std::string& index_drive, const std::string& length, const std::string& name,
              const std::string& index) {
  table[1][entry] = data_drive;
  table[2][entry] = index_drive;
  table[4][entry] = length;
  table[5][entry] = name;
  table[6][entry] = index;
}

TEST(ResolveFile, PathsLengthAndIndexSetting) {
  startup::FileTableContents table;
  struct Case {
    std::string length, name, index;
    std::string data, index_path, map, setting;
    int record_length;
  };
  const Case cases[] = {
      {"128", "ITEMS.DAT", "1", "C:ITEMS.DAT", "D:ITEMS.IDX", "D:ITEMS.MAP", "1", 128},
      {"128", "ITEMS.DAT", "0", "C:ITEMS.DAT", "", "", "", 128},
      {"64", "NOEXT", "1", "C:NOEXT", "D:IDX", "D:MAP", "1", 64},
      {"128.6", "A.B.C", "2", "C:A.B.C", "D:A.IDX", "D:A.MAP", "2", 129},
      {"", "SEQ.LST", "", "C:SEQ.LST", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SetEntry(table, 3, "C", "D", c.length, c.name, c.index);
    data::FileLocation file = startup::ResolveFile(table, 3);
    EXPECT_EQ(file.data_path, c.data);
    EXPECT_EQ(file.index_path, c.index_path);
    EXPECT_EQ(file.map_path, c.map);
    EXPECT_EQ(file.index_setting, c.setting);
    EXPECT_EQ(file.record_length, c.record_length);
  }
}

TEST(ResolveFile, EmptyEntryGivesAColonAndNoLength) {
  startup::FileTableContents table;
  SetEntry(table, 20, "", "", "", "", "");
  data::FileLocation file = startup::ResolveFile(table, 20);
  EXPECT_EQ(file.data_path, ":");
  EXPECT_EQ(file.record_length, 0);
}

TEST(ResolveWorkFiles, PutsTAfterTheDrive) {
  startup::FileTableContents table;
  SetEntry(table, 5, "C", "C", "64", "ITEMS.DAT", "1");
  data::FileLocation work = startup::ResolveWorkFiles(table, 5);
  EXPECT_EQ(work.data_path, "C:TITEMS.DAT");
  EXPECT_EQ(work.index_path, "C:TITEMS.IDX");
  EXPECT_EQ(work.map_path, "C:TITEMS.MAP");
  SetEntry(table, 5, "C", "C", "64", "ITEMS.DAT", "0");
  work = startup::ResolveWorkFiles(table, 5);
  EXPECT_EQ(work.index_path, "T");
  EXPECT_EQ(work.map_path, "T");
}

}  // namespace
