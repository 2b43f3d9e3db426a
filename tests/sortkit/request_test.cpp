/*
 * Checks the sort request, a text of fields separated by backslashes, from parsing to the files a
 * failed sort leaves behind. The SortTest cases run whole sorts in a temporary store, while the
 * others call ParseRequest, DecodeRecordNumber and WorkFileLetter directly. A failure names the
 * field by its number in the text, so adding or dropping a field shifts the numbers after it. A
 * request that fails must leave no new file and must not touch an earlier output.
 */
#include "data/sortkit/request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "data/sortkit/sort_kit.h"
#include "tests/sortkit/sort_fixture.h"

namespace sortkit_test {
namespace {

// Gathers the names in a set because a directory is listed in no fixed order.
std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(SortTest, MalformedTextsFailAndLeaveNoOutput) {
  WriteCustomers({{.name = "Miller"}, {.name = "Abbott"}});
  // Fields count from 1 through the whole text. Keys start at field 12 and take four fields each,
  // so an eleventh would start at 12 + 4 * 10 = 52. With one key, its closing "0" is field 16, the
  // selection flag 17 and the first condition 18. Conditions take six fields each, so four of them
  // fill 18 to 41 and field 42 is too many, even when it is the closing "0". With fewer conditions
  // that "0" is required.
  struct Case {
    // Raw strings keep the backslashes as separators. Several texts sit at a limit: a key at 250
    // of length 8 ends at byte 257 of a 256-byte record, and 4294967552 is 2^32 + 256, which would
    // pass as 256 if it wrapped to 32 bits. Numbers with a leading blank or a sign are refused. A
    // backslash after the last "0" adds an empty field, which is one too many.
    std::string text;
    // The message is compared in full. Empty text counts as one empty field, so it fails on the
    // value of field 1 and not as a missing field. The last case has well-formed fields and fails
    // on the file name itself, so its message carries no field number.
    const char* message;
  } cases[] = {
      {R"(7\12\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \0)",
       "Sort request field 2 (work-file letter) must be one character"},
      {R"(7\\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \0)",
       "Sort request field 2 (work-file letter) must be one character"},
      {R"(1\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 1 (function) must be \"7\""},
      {R"(7\3\C\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 3 (work drive) must be \"0\""},
      {R"(7\3\0\64\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 4 (memory limit) must be \"0\""},
      {R"(7\3\0\0\\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 5 (input file) is empty"},
      {R"(7\3\0\0\C:CUST.DAT\\0\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 6 (output file) is empty"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\1\256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 7 (unused) must be \"0\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\0\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 8 (record length) must be a number from 1 to 65535"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\ 256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 8 (record length) must be a number from 1 to 65535"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\-256\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 8 (record length) must be a number from 1 to 65535"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\4294967552\N\N\0\2\10\A\A\0\N\0)",
       "Sort request field 8 (record length) must be a number from 1 to 65535"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\Y\N\0\2\10\A\A\0\N\0)",
       "Sort request field 9 (pause for the input disk) must be \"N\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\Y\0\2\10\A\A\0\N\0)",
       "Sort request field 10 (pause for the output disk) must be \"N\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\A\2\10\A\A\0\N\0)",
       "Sort request field 11 (drive of the pauses) must be \"0\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\250\8\A\A\0\N\0)",
       "Sort request field 13 (key length) runs past the end of a record of 256 bytes"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\8193\1\A\A\0\N\0)",
       "Sort request field 12 (key position) must be a number from 0 to 8192"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\0\A\A\0\N\0)",
       "Sort request field 13 (key length) must be a number from 1 to 255"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\256\A\A\0\N\0)",
       "Sort request field 13 (key length) must be a number from 1 to 255"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\a\A\0\N\0)",
       "Sort request field 14 (key order) must be \"A\" or \"D\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\N\0\N\0)",
       "Sort request field 15 (key type) must be \"A\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\0\N\0)",
       "Sort request field 12 (key position) must name a first key"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\1\1\A\A\2\1\A\A\3\1\A\A\4\1\A\A\5\1\A\A\6\1\A\A\7\1\A\A\8\1\A\A\9\1\A\A\10\1\A\A\11\1\A\A\0\N\0)",
       "Sort request field 52 (key position) names an eleventh key; 10 is the most"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\Y\R\1\1\A\E\O\0)",
       "Sort request field 17 (selection flag) must be \"N\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\X\1\1\A\E\O\0)",
       "Sort request field 18 (condition) must be \"R\" or \"0\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\256\2\A\E\AB\0)",
       "Sort request field 20 (condition length) runs past the end of a record of 256 bytes"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\N\E\O\0)",
       "Sort request field 21 (condition type) must be \"A\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\<\O\0)",
       "Sort request field 22 (condition operator) must be \"L\" or \"E\" or \"G\""},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\\0)",
       "Sort request field 23 (condition value) is empty"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\1\1\A\E\O\R\1\1\A\E\O\R\1\1\A\E\O\R\1\1\A\E\O\0)",
       "Sort request field 42 is one field too many"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\1\1\A\E\O\R\1\1\A\E\O\R\1\1\A\E\O\0)",
       "Sort request field 42 is one field too many"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\0\)",
       "Sort request field 19 is one field too many"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\A )",
       "Sort request field 24 (condition) is missing"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0)",
       "Sort request field 17 (selection flag) is missing"},
      {R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A)",
       "Sort request field 15 (key type) is missing"},
      {R"(7\3\0\0\C:CUST.DAT)", "Sort request field 6 (output file) is missing"},
      {"", "Sort request field 1 (function) must be \"7\""},
      {R"(7\3\0\0\C:CUST.DAT\C:..\0\256\N\N\0\2\10\A\A\0\N\0)", "Unusable file name \"C:..\""},
  };
  for (const Case& c : cases) {
    Sorted sorted = Sort(c.text);
    EXPECT_FALSE(sorted.ok) << c.text;
    EXPECT_EQ(sorted.message, c.message) << c.text;
    EXPECT_EQ(sorted.count, 0) << c.text;
    // Only the input may remain, so a half-made output or a leftover work file fails the case. The
    // input is written once before the loop and has to survive each sort.
    EXPECT_EQ(FilesIn(store_.path()), std::set<std::string>{"CUST.DAT"}) << c.text;
  }
}

TEST_F(SortTest, FailedSortLeavesAnEarlierOutputAsItWas) {
  WriteCustomers({{.name = "Miller"}});
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  store_.Write("TSAC1.3", std::string("\x01\x00", 2));
  // The last field is "Y" where a condition's "R" or the closing "0" belongs, so the request is
  // refused although its input exists and its key is valid.
  Sorted sorted = Sort(R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\Y)");
  EXPECT_FALSE(sorted.ok);
  EXPECT_EQ(store_.Read("TSAC1.3"), std::string("\x01\x00", 2));
}

TEST(SortRequest, FieldsTakenApart) {
  data::sortkit::SortRequest parsed;
  // The two raw strings join into one text, the first ending with the separator. Positions in the
  // text count from 1 and offsets from 0, so key position 12 becomes offset 11. The value "A "
  // keeps its trailing blank, which is part of the two bytes compared.
  ASSERT_TRUE(data::sortkit::ParseRequest(
                  R"(7\C\0\0\D:CUST.DAT\C:TSAC1.12\0\300\N\N\0\12\45\D\A\119\9\A\A\0\N\)"
                  R"(R\134\2\A\E\A \R\138\2\A\L\12\R\182\1\A\G\YES\0)",
                  &parsed)
                  .ok());
  EXPECT_EQ(parsed.work_file_letter, 'C');
  EXPECT_EQ(parsed.input_path, "D:CUST.DAT");
  EXPECT_EQ(parsed.output_path, "C:TSAC1.12");
  EXPECT_EQ(parsed.record_length, 300u);
  // The counts are asserted before the elements are read, so a short list ends the test instead of
  // being indexed past its end.
  ASSERT_EQ(parsed.keys.size(), 2u);
  EXPECT_EQ(parsed.keys[0].field.offset, 11u);
  EXPECT_EQ(parsed.keys[0].field.length, 45u);
  EXPECT_TRUE(parsed.keys[0].descending);
  EXPECT_EQ(parsed.keys[1].field.offset, 118u);
  EXPECT_FALSE(parsed.keys[1].descending);
  ASSERT_EQ(parsed.conditions.size(), 3u);
  EXPECT_EQ(parsed.conditions[0].value, "A ");
  EXPECT_EQ(parsed.conditions[0].comparison, data::sortkit::Comparison::kEqual);
  EXPECT_EQ(parsed.conditions[1].field.offset, 137u);
  EXPECT_EQ(parsed.conditions[1].comparison, data::sortkit::Comparison::kLess);
  // Compared over the field's single byte.
  EXPECT_EQ(parsed.conditions[2].value, "Y");
  EXPECT_EQ(parsed.conditions[2].comparison, data::sortkit::Comparison::kGreater);
}

TEST(SortOutput, RecordsReadAsTwoBytesLowByteFirst) {
  // 258 is 1 * 256 + 2, stored as 02 01. The values from 32768 up show that the number is
  // unsigned, and the texts with a zero byte need their length given.
  struct Case {
    uint16_t record;
    std::string bytes;
  } cases[] = {
      {1, std::string("\x01\x00", 2)},
      {258, "\x02\x01"},
      {32768, std::string("\x00\x80", 2)},
      {65535, "\xFF\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(data::sortkit::DecodeRecordNumber(c.bytes), c.record);
  // A single byte is too short for a record number and gives 0 rather than 5.
  EXPECT_EQ(data::sortkit::DecodeRecordNumber("\x05"), 0);
}

TEST(WorkFileLetter, OneCharacterForEveryStation) {
  // Stations 1 to 9 use their digit and 10 to 20 the letters A to K, which keeps field 2 of a
  // request to one character. Numbers outside 1 to 20 give an empty text, which a request refuses
  // in that field.
  struct Case {
    int station;
    const char* letter;
  } cases[] = {{1, "1"},  {3, "3"}, {9, "9"}, {10, "A"}, {12, "C"},
               {20, "K"}, {0, ""},  {21, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(data::sortkit::WorkFileLetter(c.station), c.letter);
}

}  // namespace
}  // namespace sortkit_test
