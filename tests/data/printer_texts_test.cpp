/*
 * Checks the control texts that SetPrinter puts into program-wide variables for printer types 0 to
 * 15, and that TextsFor works out the same texts as a value. Types fall into families that share
 * most texts, so the expected lists are built by copying a family and changing single entries. A
 * type leaves alone the texts it does not set, so the result depends on what was set before; the
 * tests clear the variables wherever they need a known start.
 */
#include "data/printer_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace data;

// The escape character, with which most of the sequences below begin.
const std::string E = "\x1b";
std::string C(int code) {
  return std::string(1, static_cast<char>(code));
}

// The order is the key to the expected lists below, which go by position: 2 to 5 are the pitches,
// with compressed at 3 and elite at 4, and 12 to 14 are the graphics texts.
std::vector<std::string> All() {
  return {FormShort,   FormLong,     PitchNormal,   PitchCompressed, PitchElite,
          PitchPica,   WideOn,       WideOff,       BoldOn,          BoldOff,
          UnderlineOn, UnderlineOff, GraphicsStart, GraphicsLineEnd, GraphicsEnd};
}

TEST(SetPrinter, EveryTypeFromProgramStart) {
  const std::vector<std::string> family_e = {E + "C" + C(22), E + "C" + C(66),
                                             C(18),           C(15),
                                             E + ":",         C(18),
                                             E + "W1",        E + "W0",
                                             E + "E",         E + "F",
                                             E + "-1",        E + "-0",
                                             E + "K",         E + "1" + C(13) + C(10),
                                             E + "2"};
  std::vector<std::string> type1 = family_e;
  type1[4] = E + "M";
  type1[5] = E + "P";
  // Copied from type 1, not from the family, so it keeps type 1's pica text. Its elite text is the
  // same as its compressed one.
  std::vector<std::string> type2 = type1;
  type2[4] = C(15);
  type2[12] = E + "A" + C(8) + E + "2" + E + "K";
  std::vector<std::string> type10 = family_e;
  type10[3] = E + ":";
  // The empty compressed and elite entries hold just from program start: this family sets no elite
  // pitch and takes its compressed text from whatever elite text is there.
  const std::vector<std::string> family_s = {
      E + "2" + C(22), E + "2" + C(66), E + "6", "",      "",      E + "6", E + "C", E + "Z",
      E + "7",         E + "9",         E + "U", E + "V", E + "P", C(14),   C(2)};
  // The first numbers are 8 times the 22 and 66 sent by the other families: 176 and 528. The
  // second number is one less.
  const std::vector<std::string> family_l = {E + "L,176,175,$",
                                             E + "L,528,527,$",
                                             C(2),
                                             C(31),
                                             C(30),
                                             C(29),
                                             C(1),
                                             C(2),
                                             E + "b",
                                             E + "c",
                                             E + "f,1,$",
                                             E + "f,0,$",
                                             E + "x,0,$" + C(3),
                                             C(3) + C(14),
                                             C(3) + C(2)};
  std::vector<std::string> type5 = family_l;
  type5[3] = C(30);
  const std::string normal = E + "(8U" + E + "(s0p10h12v0s0b3T";
  const std::string compressed = E + "(8U" + E + "(s0p16.66h8.5v0s0b0T";
  const std::vector<std::string> family_p = {E + "&l22P",
                                             E + "&l66P",
                                             normal,
                                             compressed,
                                             E + "(8U" + E + "(s0p12h10v0s0b8T",
                                             normal,
                                             "",
                                             "",
                                             E + "(s1B",
                                             E + "(s0B",
                                             E + "&dD",
                                             E + "&d@",
                                             E + "*t75R" + E + "*r1A" + E + "*b",
                                             "",
                                             E + "*rB"};
  // Elite falls back to the compressed text here, the reverse of type 10, where compressed takes
  // the elite text.
  std::vector<std::string> type11 = family_p;
  type11[4] = compressed;
  // Types 0 and 12 to 15 set nothing, so after clearing, the 15 texts stay empty.
  const std::vector<std::string> nothing(15, "");

  // The position in this list is the printer type, so entries must not be moved.
  const std::vector<std::vector<std::string>> expected = {
      nothing,  type1,    type2,  family_s, family_l, type5,   family_s, family_p,
      family_e, family_e, type10, type11,   nothing,  nothing, nothing,  nothing};
  for (int type = 0; type <= 15; ++type) {
    // Without this, texts left by the type before would show up where the current type sets none.
    ClearPrinterTexts();
    SetPrinter(type);
    EXPECT_EQ(All(), expected[type]) << "printer type " << type;
  }
}

TEST(SetPrinter, TextsATypeDoesNotSetKeepTheirValues) {
  ClearPrinterTexts();
  SetPrinter(1);
  // Type 1 leaves ESC M as the elite pitch, and type 6 copies it to compressed. Type 7 then
  // replaces the form lengths but not WideOn, which is still type 6's ESC C, and type 12 changes
  // nothing.
  SetPrinter(6);
  EXPECT_EQ(PitchCompressed, E + "M") << "family S takes the elite pitch that was set";
  SetPrinter(7);
  SetPrinter(12);
  EXPECT_EQ(WideOn, E + "C") << "family P sets no double width";
  EXPECT_EQ(FormShort, E + "&l22P");
}

// The program-wide texts as one value.
PrinterTexts Current() {
  // The values are matched to the members by position, so this order must follow the declaration
  // of PrinterTexts.
  return {FormShort,   FormLong,     PitchNormal,   PitchCompressed, PitchElite,
          PitchPica,   WideOn,       WideOff,       BoldOn,          BoldOff,
          UnderlineOn, UnderlineOff, GraphicsStart, GraphicsLineEnd, GraphicsEnd};
}

// TextsFor gives what SetPrinter sets, from program start or over another type's
// texts, and touches none of the program-wide texts.
TEST(TextsFor, GivesWhatSetPrinterSetsWithoutSettingIt) {
  for (int type = 0; type <= 15; ++type) {
    SCOPED_TRACE(type);
    ClearPrinterTexts();
    SetPrinter(1);
    // Taken before the TextsFor calls and compared after them, ahead of the next SetPrinter, so a
    // change to the variables by TextsFor would show.
    const PrinterTexts type1 = Current();
    PrinterTexts from_start = TextsFor(type);
    // The second argument stands for the texts already set; without it TextsFor starts from empty
    // ones.
    PrinterTexts over_type1 = TextsFor(type, TextsFor(1));
    EXPECT_TRUE(Current() == type1);
    SetPrinter(type);
    EXPECT_TRUE(over_type1 == Current());
    ClearPrinterTexts();
    SetPrinter(type);
    EXPECT_TRUE(from_start == Current());
  }
  // The elite text of type 1 comes in through the second argument, so compressed has something to
  // copy; from an empty start it stays empty.
  EXPECT_EQ(TextsFor(6, TextsFor(1)).pitch_compressed, E + "M");
  EXPECT_EQ(TextsFor(6).pitch_compressed, "");
}

}  // namespace
