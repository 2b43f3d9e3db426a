// Code page 437 both ways: what a byte of a file or of the screen shows on a UTF-8
// terminal, and which byte a character typed on one becomes.
#include "platform/video/cp437.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

std::string Shown(uint8_t byte) {
  std::string utf8;
  platform::AppendUtf8(utf8, platform::Cp437ToUnicode(byte));
  return utf8;
}

std::vector<int> Typed(const std::vector<std::string>& pieces) {
  platform::KeyDecoder decoder;
  std::deque<int> keys;
  for (const std::string& piece : pieces) decoder.Feed(piece, &keys);
  decoder.Flush(&keys);
  return std::vector<int>(keys.begin(), keys.end());
}

TEST(Cp437, BytesShowAsTheirGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x41, "A"},      {0x7F, "\u2302"}, {0x82, "\u00E9"},
      {0x9C, "\u00A3"}, {0xAB, "\u00BD"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xC9, "\u2554"},
      {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xF8, "\u00B0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.byte), c.utf8) << int{c.byte};
}

// Whatever a byte from a space up shows, typing that character gives the byte back;
// the control bytes' symbols and the house of 7Fh are shown, never typed.
TEST(Cp437, EveryPrintableByteTypedAsItShowsComesBack) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(byte);
    EXPECT_EQ(platform::UnicodeToCp437(platform::Cp437ToUnicode(static_cast<uint8_t>(byte))), byte);
    EXPECT_EQ(Typed({Shown(static_cast<uint8_t>(byte))}), std::vector<int>{byte});
  }
}

TEST(Cp437, TypedCharactersBecomeTheirBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // as they arrive from the terminal
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"e acute", {"\xC3\xA9"}, {0x82}},
      {"pound sign and a letter",
       {"\xC2\xA3"
        "5"},
       {0x9C, '5'}},
      {"light shade", {"\xE2\x96\x91"}, {0xB0}},
      {"split over two reads", {"\xC3", "\xA9"}, {0x82}},
      {"three bytes in three reads", {"\xE2", "\x96", "\x91"}, {0xB0}},
      {"not in the code page: euro sign",
       {"\xE2\x82\xAC"
        "a"},
       {'a'}},
      {"a control byte's symbol is no key", {"\xE2\x98\xBA"}, {}},
      {"a four-byte character",
       {"\xF0\x9F\x98\x80"
        "b"},
       {'b'}},
      {"broken: the next byte starts afresh",
       {"\xC3"
        "A"},
       {'A'}},
      {"cut short at the end", {"x\xE2\x96"}, {'x'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(c.pieces), c.keys) << c.what;
}

}  // namespace
