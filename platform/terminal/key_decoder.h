// The keyboard of a real terminal, byte by byte, turned into the PC's key codes: an
// ordinary character code, or 0 followed by the scan code of an extended key.
//
// Terminals do not agree on what a key sends, and what TERM says is often not the
// terminal that is really there (a terminal multiplexer, a remote login), so the
// decoder knows the sequences that common terminals send, whatever their
// description lists: xterm and its descendants in both cursor modes (CSI A, SS3 A,
// CSI 1~ .. CSI 6~, CSI H / CSI F, SS3 H / SS3 F, modifiers as in CSI 1;5C), VT220
// and rxvt (CSI 7~ / CSI 8~, CSI 11~ .. CSI 21~, CSI a, SS3 a, the $ ^ @ finals), the
// Linux console (CSI [A .. CSI [E), PuTTY (its VT100+ SS3 P .. SS3 Y function keys
// as well), screen and tmux. Sequences the terminal's description lists are looked
// at first, so an unusual terminal with a correct description works too.
//
// What a key with modifiers sends (Ctrl-Right, Shift-F1) counts as the key itself:
// the suite's key tables list no combinations. The numeric keypad in application
// mode (SS3 p .. SS3 y, SS3 M ...) gives its digits and Enter.
//
// A sequence that is still unknown (an ESC followed by CSI, parameter bytes and a
// final byte, or by SS3 and one byte) is dropped whole: it is no key at all, never
// an Esc followed by its bytes as typed characters. An ESC that nothing follows
// within a moment is the Esc key; an ESC followed by another character is Esc and
// then that character, as a user typing quickly would mean.
//
// Other bytes: DEL and BS are Backspace (8), CR and LF are Enter (13), NUL is
// dropped, UTF-8 becomes code page 437 (characters it lacks are dropped).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class KeyDecoder {
 public:
  // A sequence (starting with ESC) that the terminal's description gives for the
  // extended key of scan_code; it wins over the built-in meaning of the same bytes.
  void Define(std::string_view sequence, int scan_code);
  // Takes bytes as they arrive; each complete key is appended to keys as its codes.
  void Feed(std::string_view bytes, std::deque<int>* keys);
  // True while the bytes held may still grow into a longer sequence (an ESC alone, a
  // sequence or a UTF-8 character cut short): the caller waits a moment for more,
  // then calls Flush.
  bool Waiting() const { return !held_.empty(); }
  // Nothing more came: an ESC held alone is Esc, a sequence cut short is dropped.
  void Flush(std::deque<int>* keys);

 private:
  // Decodes the key at the start of held_; returns the bytes it took, or 0 when it
  // needs more bytes (never when end is true: then what is there is all there is).
  size_t DecodeOne(bool end, std::deque<int>* keys);
  // The CSI or SS3 sequence at the start of held_; returns its length, or 0 when it
  // needs more bytes.
  size_t DecodeSequence(bool end, std::deque<int>* keys);
  size_t DecodeUtf8(bool end, std::deque<int>* keys);

  std::string held_;
  std::map<std::string, int, std::less<>> defined_;
};

}  // namespace platform
