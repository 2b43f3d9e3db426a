#include "platform/terminal/key_decoder.h"

#include "platform/terminal/backend.h"
#include "platform/video/cp437.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any key's sequence: past it the bytes are taken for a broken one.
constexpr size_t kLongestSequence = 32;

// A decoded sequence: the character or extended key it stands for, or nothing.
struct Meaning {
  int character = 0;  // an ordinary key (the application keypad's digits, its Enter)
  int scan = 0;       // an extended key
};

void Emit(const Meaning& meaning, std::deque<int>* keys) {
  if (meaning.scan != 0) {
    keys->push_back(0);
    keys->push_back(meaning.scan);
  } else if (meaning.character != 0) {
    keys->push_back(meaning.character);
  }
}

Meaning Extended(int scan) {
  return Meaning{.character = 0, .scan = scan};
}

Meaning Character(int character) {
  return Meaning{.character = character, .scan = 0};
}

// The first parameter of a CSI sequence ("5" of "5;3~"); -1 when there is none.
int FirstParameter(std::string_view parameters) {
  int value = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 9999) return -1;
  }
  return value;
}

// VT220 style: CSI number ~, the number naming the key (rxvt ends it with $, ^ or @
// for Shift, Ctrl and both).
Meaning NumberedKey(int number) {
  switch (number) {
    case 1:  // VT220 Find, the Home of the Linux console, screen and tmux
    case 7:  // rxvt
      return Extended(scan::kHome);
    case 2:
      return Extended(scan::kIns);
    case 3:
      return Extended(scan::kDel);
    case 4:  // VT220 Select, the End of the Linux console, screen and tmux
    case 8:  // rxvt
      return Extended(scan::kEnd);
    case 5:
      return Extended(scan::kPgUp);
    case 6:
      return Extended(scan::kPgDn);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return Extended(scan::kF1 + number - 11);
  if (number >= 17 && number <= 21) return Extended(scan::kF1 + 5 + number - 17);
  return Meaning();
}

// Keys whose sequence ends in a letter, after CSI or SS3 (rxvt sends the arrows
// with Shift or Ctrl in small letters).
Meaning LetterKey(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return Extended(scan::kUp);
    case 'B':
    case 'b':
      return Extended(scan::kDown);
    case 'C':
    case 'c':
      return Extended(scan::kRight);
    case 'D':
    case 'd':
      return Extended(scan::kLeft);
    case 'H':
      return Extended(scan::kHome);
    case 'F':
      return Extended(scan::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Extended(scan::kF1 + final - 'P');
    default:
      return Meaning();
  }
}

Meaning CsiKey(std::string_view parameters, char final) {
  // A private marker ("CSI ?..", "CSI >..") opens a report, never a key.
  if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?') return Meaning();
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@':
      return NumberedKey(FirstParameter(parameters));
    case 'Z':
      return Extended(scan::kShiftTab);
    default:
      return LetterKey(final);
  }
}

Meaning Ss3Key(char final) {
  // PuTTY's VT100+ mode goes on from F4 (SS3 S) with F5 to F10 as SS3 T .. SS3 Y.
  if (final >= 'T' && final <= 'Y') return Extended(scan::kF1 + 4 + final - 'T');
  // The numeric keypad in application mode.
  if (final >= 'p' && final <= 'y') return Character('0' + final - 'p');
  switch (final) {
    case 'M':
      return Character(key::kEnter);
    case 'k':
      return Character('+');
    case 'm':
      return Character('-');
    case 'j':
      return Character('*');
    case 'o':
      return Character('/');
    case 'n':
      return Character('.');
    case 'l':
      return Character(',');
    default:
      return LetterKey(final);
  }
}

bool IsParameterByte(char c) {
  // Parameters 0x30..0x3F and intermediates 0x20..0x2F; rxvt's "$" ends a key.
  return c >= 0x20 && c <= 0x3F && c != '$';
}

bool IsFinalByte(char c) {
  return (c >= 0x40 && c <= 0x7E) || c == '$';
}

}  // namespace

void KeyDecoder::Define(std::string_view sequence, int scan_code) {
  if (sequence.size() >= 2 && sequence[0] == kEsc) defined_[std::string(sequence)] = scan_code;
}

void KeyDecoder::Feed(std::string_view bytes, std::deque<int>* keys) {
  held_.append(bytes);
  while (!held_.empty()) {
    size_t taken = DecodeOne(/*end=*/false, keys);
    if (taken == 0) return;
    held_.erase(0, taken);
  }
}

void KeyDecoder::Flush(std::deque<int>* keys) {
  while (!held_.empty()) held_.erase(0, DecodeOne(/*end=*/true, keys));
}

size_t KeyDecoder::DecodeOne(bool end, std::deque<int>* keys) {
  unsigned char first = static_cast<unsigned char>(held_[0]);
  if (first == kEsc) {
    if (held_.size() == 1) {
      if (!end) return 0;
      keys->push_back(key::kEsc);
      return 1;
    }
    if (held_[1] == '[' || held_[1] == 'O') return DecodeSequence(end, keys);
    // Before anything else an ESC is the Esc key: ESC ESC [ B is Esc and Down, as a
    // user who typed ahead while the station was busy meant (rxvt sends the same
    // for Alt-Down).
    keys->push_back(key::kEsc);
    return 1;
  }
  if (first >= 0x80) return DecodeUtf8(end, keys);
  if (first == 0x7F || first == key::kBackspace) {
    keys->push_back(key::kBackspace);
  } else if (first == '\r' || first == '\n') {
    keys->push_back(key::kEnter);
  } else if (first != 0) {
    keys->push_back(first);
  }
  return 1;
}

size_t KeyDecoder::DecodeSequence(bool end, std::deque<int>* keys) {
  bool csi = held_[1] == '[';
  size_t i = 2;
  // The Linux console's F1 to F5: CSI [ and one letter.
  if (csi && i < held_.size() && held_[i] == '[') {
    if (i + 1 >= held_.size()) return end ? held_.size() : 0;
    char letter = held_[i + 1];
    if (letter >= 'A' && letter <= 'E') Emit(Extended(scan::kF1 + letter - 'A'), keys);
    return i + 2;
  }
  size_t j = i;
  // SS3 may carry a modifier too ("SS3 5 C", "SS3 1;2 P").
  while (j < held_.size() && j < kLongestSequence &&
         (csi ? IsParameterByte(held_[j])
              : (held_[j] == ';' || (held_[j] >= '0' && held_[j] <= '9')))) {
    ++j;
  }
  if (j >= kLongestSequence) return j;
  if (j == held_.size()) return end ? held_.size() : 0;
  char final = held_[j];
  // A control character or another ESC breaks the sequence off: what came so far is
  // dropped and the byte that broke it is a key of its own.
  if (csi ? !IsFinalByte(final) : (final < 0x20 || final > 0x7E)) return j;
  size_t after = j + 1;
  auto listed = defined_.find(std::string_view(held_).substr(0, after));
  if (listed != defined_.end()) {
    Emit(Extended(listed->second), keys);
  } else if (csi) {
    Emit(CsiKey(std::string_view(held_).substr(i, j - i), final), keys);
  } else {
    Emit(Ss3Key(final), keys);
  }
  return after;
}

size_t KeyDecoder::DecodeUtf8(bool end, std::deque<int>* keys) {
  unsigned char lead = static_cast<unsigned char>(held_[0]);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0) return 1;
  char32_t code_point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (k >= held_.size()) return end ? held_.size() : 0;
    unsigned char next = static_cast<unsigned char>(held_[k]);
    if ((next & 0xC0) != 0x80) return k;  // broken: the next byte starts afresh
    code_point = (code_point << 6) | (next & 0x3F);
  }
  int byte = UnicodeToCp437(code_point);
  if (byte > 0) keys->push_back(byte);
  return length;
}

}  // namespace platform
