/*
 * Checks TextsFor, which gives the control texts of a printer type, both from a blank start and on
 * top of texts that another type has set. All flattens a PrinterTexts into a vector, so that one
 * comparison covers the whole set and a position in the vector stands for a field. The expected
 * vectors follow that same order; closely related types are made by copying a vector and changing
 * a few positions.
 */
#include "data/printer_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace data;

// Kept apart from the letters that follow it: in one literal, "\x1bC" would be read as a single
// hex escape, since C is a hex digit.
const std::string E = "\x1b";
std::string C(int code) {
  return std::string(1, static_cast<char>(code));
}

// The order here is what the indexes below count on: 2 is pitch_normal, 3 pitch_compressed, 4
// pitch_elite, 5 pitch_pica and 12 graphics_start. Moving a field means changing those indexes and
// every expected list.
std::vector<std::string> All(const PrinterTexts& t) {
  return {t.form_short,   t.form_long,     t.pitch_normal,   t.pitch_compressed,  t.pitch_elite,
          t.pitch_pica,   t.wide_on,       t.wide_off,       t.bold_on,           t.bold_off,
          t.underline_on, t.underline_off, t.graphics_start, t.graphics_line_end, t.graphics_end};
}

TEST(TextsFor, EveryTypeFromProgramStart) {
  // The form texts end in the number of lines as one raw byte, 22 or 66, not as digits. Normal and
  // pica pitch are the same text here.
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
  // Copied from type1 after its changes, so the pica text ESC P carries over, while elite becomes
  // the same byte 15 as compressed.
  std::vector<std::string> type2 = type1;
  type2[4] = C(15);
  type2[12] = E + "A" + C(8) + E + "2" + E + "K";
  std::vector<std::string> type10 = family_e;
  type10[3] = E + ":";
  // The two empty texts are compressed and elite pitch: from a blank start this family has no
  // elite text to take over as compressed.
  const std::vector<std::string> family_s = {
      E + "2" + C(22), E + "2" + C(66), E + "6", "",      "",      E + "6", E + "C", E + "Z",
      E + "7",         E + "9",         E + "U", E + "V", E + "P", C(14),   C(2)};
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
  std::vector<std::string> type11 = family_p;
  type11[4] = compressed;
  const std::vector<std::string> nothing(15, "");

  // The position is the type number, so types 3 and 6 share one list, as do 8 and 9, and 0 and 12
  // to 15 stay blank.
  const std::vector<std::vector<std::string>> expected = {
      nothing,  type1,    type2,  family_s, family_l, type5,   family_s, family_p,
      family_e, family_e, type10, type11,   nothing,  nothing, nothing,  nothing};
  for (int type = 0; type <= 15; ++type) {
    EXPECT_EQ(All(TextsFor(type)), expected[type]) << "printer type " << type;
  }
}

TEST(TextsFor, TextsATypeDoesNotSetKeepTheirValues) {
  PrinterTexts texts = TextsFor(6, TextsFor(1));
  EXPECT_EQ(texts.pitch_compressed, E + "M") << "family S takes the elite pitch that was set";
  EXPECT_EQ(TextsFor(6).pitch_compressed, "");
  // Type 7 goes over the texts left by type 6 and type 12 over that result, so a text from type 6
  // lasts unless type 7 sets it.
  texts = TextsFor(12, TextsFor(7, texts));
  EXPECT_EQ(texts.wide_on, E + "C") << "family P sets no double width";
  EXPECT_EQ(texts.form_short, E + "&l22P");
  EXPECT_TRUE(TextsFor(15, texts) == texts) << "a type outside 1..14 sets nothing";
}

}  // namespace
