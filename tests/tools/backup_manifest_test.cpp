// The manifest of a store archive: read back as written, and refused, saying which
// line is wrong, when it is not whole or names a file no store can hold.
#include <gtest/gtest.h>

#include <string>

#include "tools/backup/manifest.h"

namespace {

namespace backup = tools::backup;

backup::Manifest Sample() {
  backup::Manifest manifest;
  manifest.suite_version = "6.00c";
  manifest.stations = 3;
  manifest.taken = "2026-12-25 12:00:05";
  manifest.store = "main store";
  // One name holds a blank and one length is 0, so reading back covers a name that runs to the end
  // of its line and an empty file.
  manifest.files = {{"Zb1.Mas", 3, backup::Sha256Hex("abc")},
                    {"Odd Name.Dat", 0, backup::Sha256Hex("")}};
  return manifest;
}

TEST(BackupManifest, ReadsBackAsWritten) {
  std::string text = backup::EncodeManifest(Sample());
  // The 8 is the length of "files 2\n", so the comparison takes in the header up to and including
  // that line.
  EXPECT_EQ(text.substr(0, text.find("files 2\n") + 8),
            "zeb-backup manifest 1\nsuite version 6.00c\nstations 3\n"
            "taken 2026-12-25 12:00:05\nstore main store\nfiles 2\n");
  // The SHA-256 of "abc" is written out here, so the checksum is held to the standard's value and
  // not to another result of Sha256Hex.
  EXPECT_NE(
      text.find("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad 3 Zb1.Mas\n"),
      std::string::npos);
  backup::Manifest read;
  ASSERT_TRUE(backup::DecodeManifest(text, &read).ok());
  // Encoding the decoded manifest again compares all that the text carries at once.
  EXPECT_EQ(backup::EncodeManifest(read), text);
  ASSERT_NE(read.Find("Odd Name.Dat"), nullptr);
  EXPECT_EQ(read.Find("Odd Name.Dat")->length, 0u);
}

TEST(BackupManifest, RefusesWhatIsNotWhole) {
  std::string text = backup::EncodeManifest(Sample());
  std::string line = backup::Sha256Hex("x") + " 1 ";
  struct Case {
    std::string text;
    std::string said;
  } cases[] = {
      {text.substr(0, text.size() - 1), "the manifest's last line is cut short"},
      {text.substr(0, text.rfind("Odd")) + "Odd Name.Dat\n" + line + "Extra\n",
       "the manifest lists 3 files but says it holds 2"},
      {"zeb-backup manifest 2\n", "the manifest does not begin with"},
      {text.substr(0, text.find("files 2")) + "files 1\n" + line + "..\n",
       "line 7 of the manifest names no file a store can hold: \"..\""},
      {text.substr(0, text.find("files 2")) + "files 1\n" + line + "a/b\n",
       "line 7 of the manifest is not a checksum, a length and a file name"},
      {text.substr(0, text.find("files 2")) + "files 1\nabc 1 Zb1.Mas\n",
       "line 7 of the manifest is not a checksum, a length and a file name"},
      {text.substr(0, text.find("files 2")) + "files 2\n" + line + "A\n" + line + "A\n",
       "line 8 of the manifest names A twice"},
      {text.substr(0, text.find("stations")) + "stations three" + text.substr(text.find("\ntaken")),
       "line 3 of the manifest is not the number of stations"},
  };
  for (const Case& c : cases) {
    backup::Manifest read;
    platform::Status status = backup::DecodeManifest(c.text, &read);
    EXPECT_FALSE(status.ok()) << c.text;
    // Compares the beginning of the message, which may go on after the expected words.
    EXPECT_EQ(status.message().rfind(c.said, 0), 0u) << status.message();
  }
}

// Text from an archive drives no terminal: every byte a terminal could take for a
// control is shown as \xNN, and showing the result again changes nothing.
TEST(BackupManifest, PrintableEscapesWhatATerminalWouldObey) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"ZbCust.Mas", "ZbCust.Mas"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"a\nb\rc\x7f", "a\\x0ab\\x0dc\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // the one-byte CSI of UTF-8
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backup::Printable(c.text), c.shown);
    EXPECT_EQ(backup::Printable(c.shown), c.shown);
  }
  // The SHA-256 of bytes given in pieces is that of the whole.
  backup::Sha256 pieces;
  pieces.Add("a");
  pieces.Add("bc");
  EXPECT_EQ(pieces.Hex(), backup::Sha256Hex("abc"));
}

}  // namespace
