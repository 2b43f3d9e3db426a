#include "toolkit/messages.h"

#include <string>

#include "services/dates.h"
#include "services/station_settings.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {
namespace {

const std::string kFullRow(80, ' ');

}  // namespace

void ShowStatus(std::string_view text) {
  ClearBlock(25, 1, 25, 80);
  ShowStationStamp();
  PrintColor(25, 1, text, 1);
}

void ShowStationStamp() {
  services::UpdateClock();
  ClearBlock(24, 71, 24, 80);
  PrintColor(
      25, 64,
      "Stn:" + services::StationSettings[services::kStationNumber] + "  " + services::ClockText, 0);
}

void ShowNotice(std::string_view text) {
  ClearToEnd(22, 1);
  PrintColor(22, 1, kFullRow, 2);
  PrintCentered(22, text, 2);
  SetColor(1);
}

void ShowHint(std::string_view text) {
  PrintColor(23, 1, kFullRow, 3);
  PrintColor(23, 1, text, 3);
  SetColor(1);
}

void ShowTitle(std::string_view left, std::string_view centre, std::string_view right) {
  int col = CenteredColumn(static_cast<int>(centre.size()));
  ClearBlock(1, 1, 1, 80);
  PrintColor(1, 1, kFullRow, 2);
  PrintAt(1, 2, left);
  PrintAt(1, 72, right);
  int colour = centre == services::StationSettings[services::kStoreHeading] ? 2 : 1;
  PrintColor(1, col, " " + std::string(centre) + " ", colour);
  SetColor(1);
}

void MessageWaitEsc(std::string_view text) {
  int length = static_cast<int>(text.size());
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, " " + std::string(text) + " ", 2);
  PrintColor(25, length + 2, "...Press <Esc>", 1);
  KeyTableMask = "1";
  InputField(length + 19, 25, "K", 1, 0);
  ClearBlock(25, 1, 25, 80);
}

void WaitEsc() {
  ClearBlock(25, 1, 25, 80);
  PrintColor(25, 1, "Press", 1);
  PrintColor(25, 7, " <Esc> ", 2);
  KeyTableMask = "1";
  InputField(16, 25, "K", 1, 0);
  EntryText.clear();
  ClearBlock(25, 1, 25, 80);
}

}  // namespace toolkit
