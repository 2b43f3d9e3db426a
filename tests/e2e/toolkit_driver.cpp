// Driver of the toolkit's end-to-end scenario (toolkit_grid.sh): a pick list of 30
// items shown 10 at a time, an amount field in an AskBox, then the same list again.
// Each result is written on row 21 so the scenario can read it off the terminal.
#include <string>

#include "platform/files.h"
#include "platform/program.h"
#include "services/station_settings.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/grid.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace {

void SetUpList() {
  using namespace toolkit;
  GridText.Reset(31, 2);
  GridText(0, 1) = "Items     ";
  for (int r = 1; r <= 30; ++r) {
    std::string number = std::to_string(r);
    GridText(r, 1) = "Item " + std::string(2 - number.size(), ' ') + number + "   ";
  }
  GridRowFirst = GridTopRow = 1;
  GridRowLast = 30;
  GridBottomRow = 10;
  GridColFirst = GridColLast = GridLeftCol = GridRightCol = 1;
  GridRow = GridCol = 1;
  GridKind = 1;
  GridStyle = 0;
  GridSpacing = 1;
  GridSpecBy = 1;
  GridLineRow = 5;
  GridLeft = 2;
  GridScroll = true;
  GridAutoPick = true;
}

void Pick() {
  toolkit::ShowNotice("<PgUp>    <PgDn>     <Esc>");
  toolkit::ShowStatus("Select Item");
  toolkit::KeyTableMask = "12045078";
  toolkit::RunGrid(0);
  toolkit::ClearRow(21);
  toolkit::PrintColor(
      21, 1, "Picked row " + std::to_string(toolkit::GridRow) + " with " + toolkit::EntryText, 1);
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    if (!platform::FileExists("ZB3.MAS")) {
      platform::WriteWholeFile("ZB3.MAS", toolkit::DefaultKeyFileText());
    }
    toolkit::LoadKeyTables("ZB3.MAS");
    services::StationSettings[services::kStationNumber] = " 1";
    toolkit::ClearBlock(1, 1, 25, 80);
    toolkit::ShowTitle("Toolkit", "Grid and Field", "");
    SetUpList();
    Pick();
    toolkit::KeyTableMask = "1";
    toolkit::AskBox("Enter Amount", 18, 5, "F", 5, 2);
    toolkit::PrintColor(20, 1, "Entered [" + toolkit::EntryText + "]", 1);
    Pick();
  });
}
