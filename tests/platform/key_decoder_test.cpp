// The keyboard decoder: what each common terminal sends for the keys the suite
// knows, sequences no key table can use dropped whole, and the bytes around them.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/backend.h"

namespace {

using platform::KeyDecoder;
namespace scan = platform::scan;

// Feeds all bytes at once and then flushes, so bytes held as a possible start of a sequence are
// settled before the result is read: a lone Esc comes out as 27, and the unfinished tail of
// "x\x1b[1;5" is dropped, leaving 'x'. The decoder belongs to the caller, so sequences it was
// given with Define still count here.
std::vector<int> Decode(KeyDecoder& decoder, const std::string& bytes) {
  std::deque<int> keys;
  decoder.Feed(bytes, &keys);
  decoder.Flush(&keys);
  return std::vector<int>(keys.begin(), keys.end());
}

// A fresh decoder for each call keeps table rows independent: no held bytes or defined sequences
// pass from one case to the next.
std::vector<int> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  return Decode(decoder, bytes);
}

// A key without a character takes two entries in the flat list of codes, a 0 and then its scan
// code, while a character takes one. So "a\x1b[Bb" gives four entries: 'a', 0, scan::kDown, 'b'.
std::vector<int> Ext(int scan_code) {
  return {0, scan_code};
}

// The two names serve only to label a failure. The bytes are a std::string rather than a C string
// so that a case can contain a NUL, given with an explicit length.
struct Case {
  const char* terminal;
  const char* key;
  std::string bytes;
  std::vector<int> codes;  // empty: no key at all
};

// The function keys' codes run on from F1, so Fn is kF1 + n - 1; F5, for example, is kF1 + 4.
const int kF1 = scan::kF1;

// The decoder is never told which terminal is sending, so one set of rules has to serve every row
// together. A sequence listed under two terminals, such as "\x1b[11~" for rxvt and PuTTY, must
// mean the same key in both.
TEST(KeyDecoder, EveryCommonTerminalsKeysGiveThePcCodes) {
  // Rows with empty codes check that a sequence is swallowed to its last byte. If only the start
  // of "\x1b[200~" were dropped, the rest would arrive as typed characters.
  const std::vector<Case> cases = {
      // xterm and its descendants (VTE, Konsole, iTerm2, Windows Terminal), normal
      // cursor mode.
      {"xterm", "Up", "\x1b[A", Ext(scan::kUp)},
      {"xterm", "Down", "\x1b[B", Ext(scan::kDown)},
      {"xterm", "Right", "\x1b[C", Ext(scan::kRight)},
      {"xterm", "Left", "\x1b[D", Ext(scan::kLeft)},
      {"xterm", "Home", "\x1b[H", Ext(scan::kHome)},
      {"xterm", "End", "\x1b[F", Ext(scan::kEnd)},
      {"xterm", "Ins", "\x1b[2~", Ext(scan::kIns)},
      {"xterm", "Del", "\x1b[3~", Ext(scan::kDel)},
      {"xterm", "PgUp", "\x1b[5~", Ext(scan::kPgUp)},
      {"xterm", "PgDn", "\x1b[6~", Ext(scan::kPgDn)},
      {"xterm", "F1", "\x1bOP", Ext(kF1)},
      {"xterm", "F2", "\x1bOQ", Ext(kF1 + 1)},
      {"xterm", "F3", "\x1bOR", Ext(kF1 + 2)},
      {"xterm", "F4", "\x1bOS", Ext(kF1 + 3)},
      {"xterm", "F5", "\x1b[15~", Ext(kF1 + 4)},
      {"xterm", "F6", "\x1b[17~", Ext(kF1 + 5)},
      {"xterm", "F7", "\x1b[18~", Ext(kF1 + 6)},
      {"xterm", "F8", "\x1b[19~", Ext(kF1 + 7)},
      {"xterm", "F9", "\x1b[20~", Ext(kF1 + 8)},
      {"xterm", "F10", "\x1b[21~", Ext(scan::kF10)},
      {"xterm", "Shift-Tab", "\x1b[Z", Ext(scan::kShiftTab)},
      // xterm in application cursor mode (what the program asks for).
      {"xterm app", "Up", "\x1bOA", Ext(scan::kUp)},
      {"xterm app", "Down", "\x1bOB", Ext(scan::kDown)},
      {"xterm app", "Right", "\x1bOC", Ext(scan::kRight)},
      {"xterm app", "Left", "\x1bOD", Ext(scan::kLeft)},
      {"xterm app", "Home", "\x1bOH", Ext(scan::kHome)},
      {"xterm app", "End", "\x1bOF", Ext(scan::kEnd)},
      // Modifiers count as the key itself.
      {"xterm", "Ctrl-Right", "\x1b[1;5C", Ext(scan::kRight)},
      {"xterm", "Shift-Up", "\x1b[1;2A", Ext(scan::kUp)},
      {"xterm", "Alt-Home", "\x1b[1;3H", Ext(scan::kHome)},
      {"xterm", "Ctrl-Del", "\x1b[3;5~", Ext(scan::kDel)},
      {"xterm", "Shift-PgDn", "\x1b[6;2~", Ext(scan::kPgDn)},
      {"xterm", "Shift-F1", "\x1b[1;2P", Ext(kF1)},
      {"xterm", "Ctrl-F5", "\x1b[15;5~", Ext(kF1 + 4)},
      {"old xterm", "Ctrl-Left", "\x1bO5D", Ext(scan::kLeft)},
      {"old xterm", "Shift-F2", "\x1bO2Q", Ext(kF1 + 1)},
      // The numeric keypad in application mode gives its characters.
      {"xterm keypad", "0", "\x1bOp", {'0'}},
      {"xterm keypad", "9", "\x1bOy", {'9'}},
      {"xterm keypad", "Enter", "\x1bOM", {13}},
      {"xterm keypad", "+", "\x1bOk", {'+'}},
      {"xterm keypad", "-", "\x1bOm", {'-'}},
      {"xterm keypad", "*", "\x1bOj", {'*'}},
      {"xterm keypad", ".", "\x1bOn", {'.'}},
      // VT220, screen and tmux, the Linux console.
      {"vt220/screen/tmux", "Home", "\x1b[1~", Ext(scan::kHome)},
      {"vt220/screen/tmux", "End", "\x1b[4~", Ext(scan::kEnd)},
      {"vt220", "F6", "\x1b[17~", Ext(kF1 + 5)},
      {"linux", "F1", "\x1b[[A", Ext(kF1)},
      {"linux", "F2", "\x1b[[B", Ext(kF1 + 1)},
      {"linux", "F5", "\x1b[[E", Ext(kF1 + 4)},
      {"linux", "Home", "\x1b[1~", Ext(scan::kHome)},
      {"linux", "End", "\x1b[4~", Ext(scan::kEnd)},
      // rxvt.
      {"rxvt", "Home", "\x1b[7~", Ext(scan::kHome)},
      {"rxvt", "End", "\x1b[8~", Ext(scan::kEnd)},
      {"rxvt", "F1", "\x1b[11~", Ext(kF1)},
      {"rxvt", "F4", "\x1b[14~", Ext(kF1 + 3)},
      {"rxvt", "F5", "\x1b[15~", Ext(kF1 + 4)},
      {"rxvt", "Shift-Ins", "\x1b[2$", Ext(scan::kIns)},
      {"rxvt", "Ctrl-PgUp", "\x1b[5^", Ext(scan::kPgUp)},
      {"rxvt", "Ctrl-Shift-Home", "\x1b[7@", Ext(scan::kHome)},
      {"rxvt", "Shift-Up", "\x1b[a", Ext(scan::kUp)},
      {"rxvt", "Ctrl-Left", "\x1bOd", Ext(scan::kLeft)},
      // PuTTY: its default function keys, and F5 to F10 of its VT100+ mode.
      {"putty", "F1", "\x1b[11~", Ext(kF1)},
      {"putty", "F10", "\x1b[21~", Ext(scan::kF10)},
      {"putty", "Home", "\x1b[1~", Ext(scan::kHome)},
      {"putty", "End", "\x1b[4~", Ext(scan::kEnd)},
      {"putty vt100+", "F5", "\x1bOT", Ext(kF1 + 4)},
      {"putty vt100+", "F10", "\x1bOY", Ext(scan::kF10)},
      // Keys and reports no key table can use: nothing at all.
      {"xterm", "F11", "\x1b[23~", {}},
      {"xterm", "F12", "\x1b[24~", {}},
      {"xterm", "Shift-F11 (vt220)", "\x1b[25~", {}},
      {"xterm", "keypad 5", "\x1b[E", {}},
      {"putty", "keypad 5", "\x1b[G", {}},
      {"xterm", "focus in", "\x1b[I", {}},
      {"xterm", "device attributes", "\x1b[?1;2c", {}},
      {"xterm", "paste start", "\x1b[200~", {}},
      {"any", "unknown SS3", "\x1bOz", {}},
      {"any", "unknown CSI", "\x1b[99;99;99X", {}},
  };
  // Whole lists are compared, so a stray extra code fails a row just as a wrong one does.
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.codes) << c.terminal << " " << c.key;
  }
}

// A sequence broken off loses only its own bytes; the byte that broke it is decoded afresh. In
// "\x1b[1\r" the first three bytes vanish and the CR still gives 13, and in "\x1b[1\x1b[A" the
// second Esc starts a sequence that gives Up.
TEST(KeyDecoder, BytesAroundTheSequences) {
  // Esc followed by 1 is written as two literals because a hex escape takes in every hex digit
  // after it: "\x1b1" would be read as a single escape. "\xc3z" needs no split, as z is no hex
  // digit.
  const std::vector<Case> cases = {
      {"", "a lone Esc", "\x1b", {27}},
      {"", "Esc twice", "\x1b\x1b", {27, 27}},
      {"", "Esc, then Down typed ahead", "\x1b\x1b[B", {27, 0, scan::kDown}},
      {"",
       "Esc, then a character typed at once",
       "\x1b"
       "1",
       {27, '1'}},
      {"", "keys on either side of a sequence", "a\x1b[Bb", {'a', 0, scan::kDown, 'b'}},
      {"", "one sequence after another", "\x1b[1~\x1b[4~", {0, scan::kHome, 0, scan::kEnd}},
      {"", "a sequence broken off by Enter", "\x1b[1\r", {13}},
      {"", "a sequence broken off by another", "\x1b[1\x1b[A", {0, scan::kUp}},
      {"", "a sequence cut short at the end", "x\x1b[1;5", {'x'}},
      {"", "Backspace as DEL and as BS", "\x7f\x08", {8, 8}},
      {"", "Enter as CR and as LF", "\r\n", {13, 13}},
      {"", "NUL", std::string("\0a", 2), {'a'}},
      {"", "UTF-8 into code page 437", "\xc3\xa9\xe2\x96\x91", {0x82, 0xB0}},
      {"", "a character code page 437 lacks", "\xe2\x82\xac", {}},
      {"", "a broken UTF-8 character", "\xc3z", {'z'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.codes) << c.key;
  }
}

// A sequence may arrive in pieces; the decoder holds what could still grow.
TEST(KeyDecoder, SequencesArrivingInPiecesAreHeldUntilWhole) {
  // One decoder must see every piece, since the bytes held between calls live in it.
  KeyDecoder decoder;
  std::deque<int> keys;
  // There is no flush between the bytes: it would turn the first Esc into a key of its own, and
  // the rest of the sequence into characters.
  for (char byte : std::string("\x1b[1;5C\x1bOP\xc3\xa9")) {
    decoder.Feed(std::string(1, byte), &keys);
  }
  // Asked before any flush, this shows that each sequence was completed by its own last byte: C, P
  // and \xa9.
  EXPECT_FALSE(decoder.Waiting());
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()),
            (std::vector<int>{0, scan::kRight, 0, kF1, 0x82}));

  // Feed appends to the queue, so the five codes from above must go before the next checks.
  keys.clear();
  decoder.Feed("\x1b", &keys);
  EXPECT_TRUE(decoder.Waiting()) << "an Esc may start a sequence";
  EXPECT_TRUE(keys.empty());
  // Only the flush tells the decoder that nothing more is coming, which makes the held Esc a key.
  decoder.Flush(&keys);
  EXPECT_FALSE(decoder.Waiting());
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), std::vector<int>{27});
}

// What the terminal's description lists wins: an old ANSI terminal's F1.
TEST(KeyDecoder, SequencesTheDescriptionListsComeFirst) {
  KeyDecoder decoder;
  // Without a definition this sequence gives nothing, so the F1 expected below can only come from
  // Define.
  EXPECT_EQ(Decode(decoder, "\x1b[M"), std::vector<int>{});
  decoder.Define("\x1b[M", kF1);
  // This one already has a meaning, Home, so it checks that a defined sequence overrides a
  // built-in one.
  decoder.Define("\x1b[H", scan::kEnd);
  decoder.Define("", scan::kUp);        // a key the description does not list
  decoder.Define("\x08", scan::kLeft);  // not a sequence: Backspace stays Backspace
  // The expected list has no Up, so the empty definition must match nowhere, and the 8 at its end
  // shows that the definition of \x08 as Left had no effect.
  EXPECT_EQ(Decode(decoder, "\x1b[M\x1b[H\x08"), (std::vector<int>{0, kF1, 0, scan::kEnd, 8}));
}

}  // namespace
