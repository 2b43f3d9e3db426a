#include "data/printout.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "data/printer_texts.h"
#include "platform/video/cp437.h"

namespace data::printout {
namespace {

constexpr uint8_t kEsc = 27;

// What a control text makes the printer do. One text may do several things: type 4
// sends CHR 2 both for its normal pitch and to end double width.
enum Effect : unsigned {
  kFormShort = 1u << 0,
  kFormLong = 1u << 1,
  kPica = 1u << 2,
  kElite = 1u << 3,
  kCompressed = 1u << 4,
  kWideOn = 1u << 5,
  kWideOff = 1u << 6,
  kBoldOn = 1u << 7,
  kBoldOff = 1u << 8,
  kUnderlineOn = 1u << 9,
  kUnderlineOff = 1u << 10,
  kGraphicsStart = 1u << 11,
  kGraphicsLineEnd = 1u << 12,
  kGraphicsEnd = 1u << 13,
};

struct ControlText {
  std::string bytes;
  unsigned effects;
};

struct Role {
  std::string data::PrinterTexts::*text;
  unsigned effect;
};

const std::array<Role, 15> kRoles = {{
    {&data::PrinterTexts::form_short, kFormShort},
    {&data::PrinterTexts::form_long, kFormLong},
    {&data::PrinterTexts::pitch_normal, kPica},
    {&data::PrinterTexts::pitch_compressed, kCompressed},
    {&data::PrinterTexts::pitch_elite, kElite},
    {&data::PrinterTexts::pitch_pica, kPica},
    {&data::PrinterTexts::wide_on, kWideOn},
    {&data::PrinterTexts::wide_off, kWideOff},
    {&data::PrinterTexts::bold_on, kBoldOn},
    {&data::PrinterTexts::bold_off, kBoldOff},
    {&data::PrinterTexts::underline_on, kUnderlineOn},
    {&data::PrinterTexts::underline_off, kUnderlineOff},
    {&data::PrinterTexts::graphics_start, kGraphicsStart},
    {&data::PrinterTexts::graphics_line_end, kGraphicsLineEnd},
    {&data::PrinterTexts::graphics_end, kGraphicsEnd},
}};

// The printer types of a family, its base type first. A derived type that sends a
// text of another role for want of its own (type 10's compressed pitch is its elite
// text) does not change what that text does on paper, so a text keeps the meaning of
// the first type that sends it.
std::vector<int> TypesOf(PrinterFamily family) {
  switch (family) {
    case PrinterFamily::kE:
      return {8, 9, 1, 2, 10};
    case PrinterFamily::kS:
      return {6, 3};
    case PrinterFamily::kL:
      return {4, 5};
    case PrinterFamily::kP:
      return {7, 11};
    case PrinterFamily::kPlain:
      break;
  }
  return {};
}

// The control texts of a family as each of its types sends them from program start,
// longest first so that a text is never taken for its own prefix (ESC "(8U" begins
// every pitch text of family P).
std::vector<ControlText> BuildTexts(PrinterFamily family) {
  std::vector<ControlText> known;
  for (int type : TypesOf(family)) {
    const data::PrinterTexts texts = data::TextsFor(type);
    std::vector<ControlText> own;
    for (const Role& role : kRoles) {
      const std::string& bytes = texts.*role.text;
      if (bytes.empty()) continue;
      auto same = std::find_if(own.begin(), own.end(),
                               [&](const ControlText& text) { return text.bytes == bytes; });
      if (same == own.end()) {
        own.push_back({bytes, role.effect});
      } else {
        same->effects |= role.effect;
      }
    }
    for (ControlText& text : own) {
      bool seen = std::any_of(known.begin(), known.end(),
                              [&](const ControlText& other) { return other.bytes == text.bytes; });
      if (!seen) known.push_back(std::move(text));
    }
  }
  std::stable_sort(known.begin(), known.end(), [](const ControlText& a, const ControlText& b) {
    return a.bytes.size() > b.bytes.size();
  });
  return known;
}

const std::vector<ControlText>& TextsOf(PrinterFamily family) {
  static const std::array<std::vector<ControlText>, 5> tables = {
      BuildTexts(PrinterFamily::kPlain), BuildTexts(PrinterFamily::kE),
      BuildTexts(PrinterFamily::kS), BuildTexts(PrinterFamily::kL), BuildTexts(PrinterFamily::kP)};
  return tables[static_cast<size_t>(family)];
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The paper: characters land at the print position of the current line; a line feed
// moves on to the next line, a form feed to the next page. Each page goes to the sink
// as it ends.
class Sheet {
 public:
  explicit Sheet(const PageSink& sink) : sink_(sink) {}

  void Put(uint8_t character, const PrintSettings& settings) {
    MakeRoom();
    if (column_ >= kWidestLine) {
      ++column_;  // past the paper's edge
    } else if (column_ >= cells_.size()) {
      cells_.resize(column_, Cell{' ', settings});
      cells_.push_back({character, settings});
    } else if (character != ' ') {
      // Printed over after a carriage return: a blank leaves what is there.
      cells_[column_] = {character, settings};
    }
    ++column_;
  }
  void CarriageReturn() { column_ = 0; }
  void Backspace() {
    if (column_ > 0) --column_;
  }
  void Tab() { column_ = (column_ / 8 + 1) * 8; }
  void LineFeed() {
    MakeRoom();
    EndLine();
  }
  void FormFeed() {
    if (!cells_.empty()) LineFeed();
    EndPage();
  }
  void SetFormLength(int lines) { form_length_ = lines; }

  // A last page that holds nothing printed (the line end after the closing form feed)
  // never comes out of the printer.
  void Finish() {
    if (!cells_.empty()) LineFeed();
    bool printed = std::any_of(page_.lines.begin(), page_.lines.end(),
                               [](const PrintedLine& line) { return !IsBlank(line.Text()); });
    if (printed || pages_ == 0) EndPage();
  }

 private:
  struct Cell {
    uint8_t character;
    PrintSettings settings;
  };

  // A page that has run to its form length goes out before anything more is printed.
  void MakeRoom() {
    if (page_.lines.size() >= static_cast<size_t>(form_length_)) EndPage();
  }
  void EndLine() {
    PrintedLine line;
    for (const Cell& cell : cells_) {
      if (line.spans.empty() || !(line.spans.back().settings == cell.settings)) {
        line.spans.push_back({"", cell.settings});
      }
      line.spans.back().text.push_back(static_cast<char>(cell.character));
    }
    page_.lines.push_back(std::move(line));
    cells_.clear();
    column_ = 0;
  }
  void EndPage() {
    page_.form_length = form_length_;
    ++pages_;
    if (sink_) sink_(std::move(page_));
    page_ = PrintedPage();
  }

  const PageSink& sink_;
  std::vector<Cell> cells_;
  size_t column_ = 0;
  int form_length_ = 66;
  PrintedPage page_;
  size_t pages_ = 0;  // ended so far
};

// The stream a window at a time: all of it at once from memory, or from a file
// through a buffer that is refilled as the reading moves on, keeping at least
// kLookahead bytes ahead of the reading position until the file ends.
class Input {
 public:
  explicit Input(std::string_view bytes) : view_(bytes), ended_(true) {}
  Input(int fd, const std::string& what) : fd_(fd), what_(what) {}

  std::string_view view() const { return view_; }
  bool ended() const { return ended_; }
  const platform::Status& status() const { return status_; }

  // Makes at least kLookahead bytes from *pos readable (fewer where the stream ends
  // first), *pos moving to where the same byte lands in the new view; then drops
  // skip bytes that lie beyond the view.
  void Fill(size_t* pos, uint64_t* skip) {
    if (ended_ || (*skip == 0 && view_.size() - *pos >= kLookahead)) return;
    buffer_.erase(0, *pos);
    *pos = 0;
    while (!ended_ && (*skip > 0 || buffer_.size() < kWindow)) {
      size_t had = buffer_.size();
      buffer_.resize(kWindow);
      ssize_t got = pread(fd_, buffer_.data() + had, kWindow - had, offset_);
      if (got < 0 && errno == EINTR) {
        buffer_.resize(had);
        continue;
      }
      if (got <= 0) {
        if (got < 0) status_ = platform::Status::FromErrno(errno, "Cannot read " + what_);
        buffer_.resize(had);
        ended_ = true;
        break;
      }
      offset_ += got;
      buffer_.resize(had + static_cast<size_t>(got));
      size_t dropped = static_cast<size_t>(std::min<uint64_t>(*skip, buffer_.size()));
      buffer_.erase(0, dropped);
      *skip -= dropped;
    }
    if (ended_) *skip = 0;
    view_ = buffer_;
  }

 private:
  static constexpr size_t kWindow = 4 * kLookahead;

  std::string_view view_;
  bool ended_ = false;
  int fd_ = -1;
  std::string what_;
  off_t offset_ = 0;
  std::string buffer_;
  platform::Status status_;
};

// How well a family's texts explain a stream.
struct Tally {
  int unknown = 0;         // escape sequences and control bytes that are no text of it
  size_t known_bytes = 0;  // bytes of its texts
};

class Decoder {
 public:
  Decoder(Input& input, PrinterFamily family, const PageSink& sink)
      : input_(input), family_(family), texts_(TextsOf(family)), sheet_(sink) {}

  Tally Run() {
    for (;;) {
      input_.Fill(&pos_, &skip_);
      in_ = input_.view();
      if (pos_ >= in_.size()) break;
      Step();
    }
    // A stream that could not be read to its end has no last page.
    if (input_.status().ok()) sheet_.Finish();
    return tally_;
  }

 private:
  uint8_t At(size_t i) const { return static_cast<uint8_t>(in_[i]); }

  // Moves on n bytes, past the window where they reach beyond it.
  void Advance(uint64_t n) {
    const size_t left = in_.size() - pos_;
    if (n <= left) {
      pos_ += static_cast<size_t>(n);
    } else {
      pos_ = in_.size();
      if (!input_.ended()) skip_ = n - left;
    }
  }

  void Step() {
    uint8_t byte = At(pos_);
    if (byte < 0x20 || byte == 0x7F) {
      for (const ControlText& text : texts_) {
        if (in_.substr(pos_).starts_with(text.bytes)) {
          pos_ += text.bytes.size();
          tally_.known_bytes += text.bytes.size();
          Apply(text.effects);
          return;
        }
      }
    }
    switch (byte) {
      case '\r':
        sheet_.CarriageReturn();
        break;
      case '\n':
        sheet_.LineFeed();
        break;
      case '\f':
        sheet_.FormFeed();
        break;
      case '\b':
        sheet_.Backspace();
        break;
      case '\t':
        sheet_.Tab();
        break;
      case 0:
        break;  // NUL pads a line and prints nothing
      case kEsc:
        ++tally_.unknown;
        Advance(UnknownEscapeLength());
        return;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          ++tally_.unknown;
        } else {
          sheet_.Put(byte, settings_);
        }
    }
    ++pos_;
  }

  void Apply(unsigned effects) {
    if (effects & kFormShort) sheet_.SetFormLength(22);
    if (effects & kFormLong) sheet_.SetFormLength(66);
    if (effects & kPica) settings_.pitch = Pitch::kPica;
    if (effects & kElite) settings_.pitch = Pitch::kElite;
    if (effects & kCompressed) settings_.pitch = Pitch::kCompressed;
    if (effects & kBoldOn) settings_.bold = true;
    if (effects & kBoldOff) settings_.bold = false;
    if (effects & kWideOn) settings_.wide = true;
    if (effects & kWideOff) settings_.wide = false;
    if (effects & kUnderlineOn) settings_.underline = true;
    if (effects & kUnderlineOff) settings_.underline = false;
    if (effects & kGraphicsStart) SkipGraphicsData();
  }

  // The raster data the caller adds after GraphicsStart: counted in families E (two
  // count bytes, low first) and P (a PCL value ended by "W"), running to GraphicsEnd in
  // families S and L. Data whose end cannot be found is left in the text rather than
  // taking the rest of the report with it.
  void SkipGraphicsData() {
    switch (family_) {
      case PrinterFamily::kE:
        if (pos_ + 2 <= in_.size()) Advance(2 + At(pos_) + 256u * At(pos_ + 1));
        break;
      case PrinterFamily::kP:
        Advance(PclParameterEnd(pos_, 0, 0) - pos_);
        break;
      case PrinterFamily::kS:
      case PrinterFamily::kL: {
        size_t end = std::string_view::npos;
        for (const ControlText& text : texts_) {
          if (!(text.effects & kGraphicsEnd)) continue;
          size_t found = in_.find(text.bytes, pos_);
          if (found != std::string_view::npos && (end == std::string_view::npos || found < end)) {
            end = found + text.bytes.size();
          }
        }
        if (end != std::string_view::npos) pos_ = end;
        break;
      }
      case PrinterFamily::kPlain:
        break;
    }
  }

  // Bytes of the escape sequence at pos_ that is no text of the family, by the
  // family's grammar (data it announces may reach past the window). An ESC before a
  // control byte is taken alone, so that the line end or form feed after it still
  // counts.
  uint64_t UnknownEscapeLength() const {
    if (pos_ + 1 >= in_.size() || At(pos_ + 1) < 0x20) return 1;
    switch (family_) {
      case PrinterFamily::kE:
        return EscpLength();
      case PrinterFamily::kP:
        return PclLength();
      case PrinterFamily::kL:
        return DollarLength();
      case PrinterFamily::kS:
      case PrinterFamily::kPlain:
        break;
    }
    return 2;
  }

  // ESC/P commands of the dot-matrix printers of family E: the parameter bytes of the
  // common commands, the column data of the graphics commands, the tab stop lists.
  uint64_t EscpLength() const {
    const uint64_t left = in_.size() - pos_;
    const auto count = [&](size_t at) -> uint64_t {
      return pos_ + at + 1 < in_.size() ? At(pos_ + at) + 256u * At(pos_ + at + 1) : left;
    };
    switch (At(pos_ + 1)) {
      case '!':
      case '-':
      case '3':
      case 'A':
      case 'J':
      case 'N':
      case 'Q':
      case 'R':
      case 'S':
      case 'U':
      case 'W':
      case 'a':
      case 'j':
      case 'k':
      case 'l':
      case 'p':
      case 'r':
      case 't':
      case 'w':
      case 'x':
      case ' ':
        return 3;
      case 'C':  // ESC C NUL n gives the form length in inches
        return pos_ + 2 < in_.size() && At(pos_ + 2) == 0 ? 4 : 3;
      case '$':
      case '\\':
      case 'f':
        return 4;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
        return 4 + count(2);
      case '*':  // ESC * m nL nH: three bytes a column in the 24-dot modes
        return pos_ + 2 < in_.size() ? 5 + count(3) * (At(pos_ + 2) >= 32 ? 3 : 1) : left;
      case 'B':
      case 'D': {
        size_t end = in_.find('\0', pos_ + 2);
        return end != std::string_view::npos && end - pos_ <= 34 ? end - pos_ + 1 : 2;
      }
      default:
        return 2;
    }
  }

  // PCL: ESC, a parameterized character ("!" to "/"), a group character ("`" to "~"),
  // then values each ended by a parameter character, lower case when another value
  // follows; "W" (and "X" after "&p") announce as many data bytes as the value says.
  // Any other ESC is a two-character sequence.
  uint64_t PclLength() const {
    uint8_t parameterized = At(pos_ + 1);
    if (parameterized < 0x21 || parameterized > 0x2F) return 2;
    size_t at = pos_ + 2;
    uint8_t group = 0;
    if (at < in_.size() && At(at) >= 0x60 && At(at) <= 0x7E) group = At(at++);
    return PclParameterEnd(at, parameterized, group) - pos_;
  }

  // The end of the values and parameters from at (past the window for the data a
  // value announces); where the grammar breaks, the sequence ends after its last
  // whole parameter.
  uint64_t PclParameterEnd(size_t at, uint8_t parameterized, uint8_t group) const {
    size_t good = at;
    while (at < in_.size()) {
      size_t value_start = at;
      if (At(at) == '+' || At(at) == '-') ++at;
      while (at < in_.size() && at - value_start < 16 && (std::isdigit(At(at)) || At(at) == '.')) {
        ++at;
      }
      if (at >= in_.size()) break;
      uint8_t parameter = At(at);
      if (parameter >= 0x60 && parameter <= 0x7E) {
        good = ++at;
        continue;
      }
      if (parameter < 0x40 || parameter > 0x5E) break;
      ++at;
      if (parameter == 'W' || (parameterized == '&' && group == 'p' && parameter == 'X')) {
        uint64_t data = 0;
        for (size_t i = value_start; i < at - 1 && std::isdigit(At(i)); ++i) {
          data = std::min<uint64_t>(data * 10 + (At(i) - '0'), kMostData);
        }
        return at + data;
      }
      return at;
    }
    return good;
  }

  // Family L: ESC, a letter and comma-separated numbers ended by "$" (ESC "f,1,$").
  size_t DollarLength() const {
    if (pos_ + 2 >= in_.size() || At(pos_ + 2) != ',') return 2;
    for (size_t at = pos_ + 3; at < in_.size() && at - pos_ < 40; ++at) {
      if (At(at) == '$') return at - pos_ + 1;
      if (!std::isdigit(At(at)) && At(at) != ',' && At(at) != '+' && At(at) != '-') break;
    }
    return 2;
  }

  // More data than any stream holds, so that a count cannot overflow.
  static constexpr uint64_t kMostData = uint64_t{1} << 48;

  Input& input_;
  std::string_view in_;  // the window of the stream in hand
  PrinterFamily family_;
  const std::vector<ControlText>& texts_;
  size_t pos_ = 0;     // in the window
  uint64_t skip_ = 0;  // bytes beyond the window still to be passed over
  PrintSettings settings_;
  Sheet sheet_;
  Tally tally_;
};

// The families tried on a stream, in the order that settles a tie.
constexpr PrinterFamily kFamilies[] = {PrinterFamily::kE, PrinterFamily::kS, PrinterFamily::kL,
                                       PrinterFamily::kP};

}  // namespace

std::string PrintedLine::Text() const {
  std::string text;
  for (const PrintedSpan& span : spans) text += span.text;
  return text;
}

Printout DecodePrintout(std::string_view stream, PrinterFamily family) {
  Printout printout{family, {}};
  Input input(stream);
  Decoder(input, family, [&](PrintedPage&& page) {
    printout.pages.push_back(std::move(page));
  }).Run();
  return printout;
}

namespace {

// The family with the fewest unknown sequences, then the most bytes of its texts; a
// stream that holds no text of any family is plain. Each family reads the stream
// from its start, which make_input gives anew.
template <typename MakeInput>
PrinterFamily BestFamily(const MakeInput& make_input) {
  PrinterFamily best = PrinterFamily::kPlain;
  Tally best_tally;
  bool any = false;
  const PageSink dropped;
  for (PrinterFamily family : kFamilies) {
    Input input = make_input();
    Tally tally = Decoder(input, family, dropped).Run();
    if (!input.status().ok()) return PrinterFamily::kPlain;
    if (tally.known_bytes == 0) continue;
    if (!any || tally.unknown < best_tally.unknown ||
        (tally.unknown == best_tally.unknown && tally.known_bytes > best_tally.known_bytes)) {
      best = family;
      best_tally = tally;
      any = true;
    }
  }
  return best;
}

}  // namespace

Printout DecodePrintout(std::string_view stream) {
  return DecodePrintout(stream, DetectPrinterFamily(stream));
}

PrinterFamily DetectPrinterFamily(std::string_view stream) {
  return BestFamily([stream] { return Input(stream); });
}

platform::Status ReadPrintout(int fd, const std::string& what, PrinterFamily family,
                              const PageSink& sink) {
  Input input(fd, what);
  Decoder(input, family, sink).Run();
  return input.status();
}

platform::Status ReadPrintout(int fd, const std::string& what, const PageSink& sink) {
  return ReadPrintout(fd, what, BestFamily([&] { return Input(fd, what); }), sink);
}

std::string PageText(const PrintedPage& page, size_t number) {
  std::string text = "--- page " + std::to_string(number) + " ---\n";
  for (const PrintedLine& line : page.lines) {
    std::string printed = line.Text();
    printed.erase(printed.find_last_not_of(' ') + 1);
    text += Utf8Text(printed) + "\n";
  }
  return text;
}

std::string PlainText(const Printout& printout) {
  std::string text;
  for (size_t page = 0; page < printout.pages.size(); ++page) {
    text += PageText(printout.pages[page], page + 1);
  }
  return text;
}

std::string Utf8Text(std::string_view cp437) {
  std::string text;
  for (char byte : cp437)
    platform::AppendUtf8(text, platform::Cp437ToUnicode(static_cast<uint8_t>(byte)));
  return text;
}

std::string Latin1Text(std::string_view cp437) {
  std::string text;
  for (char byte : cp437) {
    char32_t glyph = platform::Cp437ToUnicode(static_cast<uint8_t>(byte));
    char shown = '?';
    if (glyph == 0xA0) {
      shown = ' ';
    } else if ((glyph >= 0x20 && glyph < 0x7F) || (glyph > 0xA0 && glyph <= 0xFF)) {
      shown = static_cast<char>(glyph);
    } else if (glyph == 0x2500 || glyph == 0x2550) {
      shown = '-';
    } else if (glyph == 0x2502 || glyph == 0x2551) {
      shown = '|';
    } else if (glyph > 0x2500 && glyph < 0x2580) {
      shown = '+';
    } else if ((glyph >= 0x2580 && glyph < 0x25A0) || glyph == 0x25A0) {
      shown = '#';
    } else {
      constexpr std::pair<char32_t, char> kNear[] = {
          {0x2219, '\xB7'}, {0x2264, '<'}, {0x2265, '>'}, {0x2248, '~'}, {0x2261, '='}};
      for (const auto& [from, to] : kNear) {
        if (glyph == from) shown = to;
      }
    }
    text.push_back(shown);
  }
  return text;
}

}  // namespace data::printout
