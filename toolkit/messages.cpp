#include "toolkit/messages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/backend.h"
#include "platform/video/text_wrap.h"
#include "services/dates.h"
#include "toolkit/field_editor.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_state.h"

namespace toolkit {
namespace {

const std::string kFullRow(80, ' ');
// Where the title bar's left and right texts begin.
constexpr int kTitleLeft = 2;
constexpr int kTitleRight = 72;
// Key table 1 alone: Esc in every key file.
const char kEscTable[] = "1";
// Room for a message on row 25 before its "...Press <Esc>" and the field.
constexpr size_t kPromptTextWidth = 61;
// Rows a long notice may take (22 to 24: row 25 keeps its prompt), and a long hint.
constexpr size_t kNoticeRows = 3;
constexpr size_t kHintRows = 2;

StationLines& Station() {
  return Toolkit().station_lines;
}

}  // namespace

void SetStationLines(const StationLines& lines) {
  Station() = lines;
}

void ShowStatus(std::string_view text) {
  ClearBlock(25, 1, 25, 80);
  ShowStationStamp();
  PrintColor(25, 1, text, Color::kBright);
  platform::UpdateScreen();
}

void ShowStationStamp() {
  ClearBlock(24, 71, 24, 80);
  PrintColor(25, 64, "Stn:" + Station().station_number + "  " + services::ClockText(),
             Color::kNormal);
}

void ShowNotice(std::string_view text) {
  ClearToEnd(22, 1);
  int row = 22;
  for (const std::string& line : platform::WrapText(text, 80, kNoticeRows)) {
    PrintColor(row, 1, kFullRow, Color::kReverse);
    PrintColor(row, std::max(1, CenteredColumn(static_cast<int>(line.size()))), line,
               Color::kReverse);
    ++row;
  }
  SetColor(Color::kBright);
  platform::UpdateScreen();
}

void ShowHint(std::string_view text) {
  int row = 23;
  for (const std::string& line : platform::WrapText(text, 80, kHintRows)) {
    PrintColor(row, 1, kFullRow, Color::kHint);
    PrintColor(row, 1, line, Color::kHint);
    ++row;
  }
  SetColor(Color::kBright);
}

void ShowTitle(std::string_view left, std::string_view centre, std::string_view right) {
  Color colour = centre == Station().store_heading ? Color::kReverse : Color::kBright;
  // The centre, with its blank either side, keeps off the left and right texts: a
  // long one is cut until it fits between them.
  const int first = left.empty() ? 1 : kTitleLeft + static_cast<int>(left.size());
  const int last = right.empty() ? 80 : kTitleRight - 1;
  int length = static_cast<int>(centre.size());
  while (length > 0 &&
         (CenteredColumn(length) < first || CenteredColumn(length) + length + 1 > last)) {
    --length;
  }
  ClearBlock(1, 1, 1, 80);
  PrintColor(1, 1, kFullRow, Color::kReverse);
  PrintAt(1, kTitleLeft, left);
  PrintAt(1, kTitleRight, right);
  PrintColor(1, CenteredColumn(length), " " + std::string(centre.substr(0, length)) + " ", colour);
  SetColor(Color::kBright);
}

std::string MessageWaitEsc(std::string_view text) {
  // A long message starts on a row above and ends on row 25 with the prompt; the
  // rows it borrows are given back afterwards.
  std::vector<std::string> lines = platform::WrapText(text, kPromptTextWidth, kNoticeRows);
  int first = 26 - static_cast<int>(lines.size());
  std::string borrowed((25 - first) * kScreenRowBytes, '\0');
  ReadScreenBlock((first - 1) * kScreenRowBytes, kScreenRowBytes, 25 - first, borrowed);
  for (int row = first; row < 25; ++row) {
    ClearBlock(row, 1, row, 80);
    PrintColor(row, 1, " " + lines[row - first] + " ", Color::kReverse);
  }
  const std::string& last = lines.back();
  int length = static_cast<int>(last.size());
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, " " + last + " ", Color::kReverse);
  PrintColor(25, length + 2, "...Press <Esc>", Color::kBright);
  Entry entry = InputField(length + 19, 25, "K", 1, 0, {.key_tables = kEscTable});
  ClearBlock(25, 1, 25, 80);
  WriteScreenBlock((first - 1) * kScreenRowBytes, kScreenRowBytes, 25 - first, borrowed);
  return entry.key;
}

void WaitEsc() {
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, "Press", Color::kBright);
  PrintColor(25, 7, " <Esc> ", Color::kReverse);
  InputField(16, 25, "K", 1, 0, {.key_tables = kEscTable});
  ClearBlock(25, 1, 25, 80);
}

void NoticeWaitEsc(std::string_view text) {
  ShowNotice(text);
  WaitEsc();
}

}  // namespace toolkit
