#include "toolkit/messages.h"

#include <string>

#include "platform/backend.h"
#include "services/dates.h"
#include "services/station_settings.h"
#include "toolkit/field_editor.h"
#include "toolkit/screen.h"

namespace toolkit {
namespace {

const std::string kFullRow(80, ' ');
// Where the title bar's left and right texts begin.
constexpr int kTitleLeft = 2;
constexpr int kTitleRight = 72;
// Key table 1 alone: Esc in every key file.
const char kEscTable[] = "1";

}  // namespace

void ShowStatus(std::string_view text) {
  ClearBlock(25, 1, 25, 80);
  ShowStationStamp();
  PrintColor(25, 1, text, Color::kBright);
  platform::UpdateScreen();
}

void ShowStationStamp() {
  services::UpdateClock();
  ClearBlock(24, 71, 24, 80);
  PrintColor(
      25, 64,
      "Stn:" + services::StationSettings[services::kStationNumber] + "  " + services::ClockText,
      Color::kNormal);
}

void ShowNotice(std::string_view text) {
  ClearToEnd(22, 1);
  PrintColor(22, 1, kFullRow, Color::kReverse);
  PrintCentered(22, text, Color::kReverse);
  SetColor(Color::kBright);
  platform::UpdateScreen();
}

void ShowHint(std::string_view text) {
  PrintColor(23, 1, kFullRow, Color::kHint);
  PrintColor(23, 1, text, Color::kHint);
  SetColor(Color::kBright);
}

void ShowTitle(std::string_view left, std::string_view centre, std::string_view right) {
  Color colour = centre == services::StationSettings[services::kStoreHeading] ? Color::kReverse
                                                                              : Color::kBright;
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
  int length = static_cast<int>(text.size());
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, " " + std::string(text) + " ", Color::kReverse);
  PrintColor(25, length + 2, "...Press <Esc>", Color::kBright);
  Entry entry = InputField(length + 19, 25, "K", 1, 0, {.key_tables = kEscTable});
  ClearBlock(25, 1, 25, 80);
  return entry.key;
}

void WaitEsc() {
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, "Press", Color::kBright);
  PrintColor(25, 7, " <Esc> ", Color::kReverse);
  InputField(16, 25, "K", 1, 0, {.key_tables = kEscTable});
  ClearBlock(25, 1, 25, 80);
}

}  // namespace toolkit
