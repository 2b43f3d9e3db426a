// Driver of the toolkit's end-to-end scenario (toolkit_grid.sh): a pick list of 30
// items shown 10 at a time, an amount field in an AskBox, then the same list again.
// Each result is written on row 21 so the scenario can read it off the terminal.
#include <string>

#include "data/store_format.h"
#include "platform/files/files.h"
#include "platform/program/program.h"
#include "services/station_settings.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/grid.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace {

using toolkit::GridWindow;

// Thirty items, ten shown at a time, that scroll and page.
GridWindow ItemList() {
  GridWindow list({
      .layout = toolkit::GridLayout::kTitled,
      .style = toolkit::GridStyle::kDouble,
      .line_row = 5,
      .left = 2,
      .last_row = 30,
      .shown_rows = 10,
      .scroll = true,
      .auto_pick = true,
      .key_tables = "12045078",
  });
  list.text(0, 1) = "Items     ";
  for (int r = 1; r <= 30; ++r) {
    std::string number = std::to_string(r);
    list.text(r, 1) = "Item " + std::string(2 - number.size(), ' ') + number + "   ";
  }
  return list;
}

void Pick(GridWindow& list) {
  toolkit::ShowNotice("<PgUp>    <PgDn>     <Esc>");
  toolkit::ShowStatus("Select Item");
  toolkit::GridResult picked = toolkit::RunGrid(list);
  toolkit::ClearRow(21);
  toolkit::PrintColor(21, 1, "Picked row " + std::to_string(picked.row) + " with " + picked.key,
                      toolkit::Color::kBright);
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    if (!platform::FileExists(data::store::kKeyFile)) {
      platform::WriteWholeFile(data::store::kKeyFile, data::store::DefaultKeyFileText());
    }
    toolkit::LoadKeyTables(data::store::kKeyFile);
    toolkit::SetStationLines({.station_number = " 1", .store_heading = ""});
    toolkit::ClearBlock(1, 1, 25, 80);
    toolkit::ShowTitle("Toolkit", "Grid and Field", "");
    GridWindow list = ItemList();
    Pick(list);
    toolkit::Entry amount = toolkit::AskBox("Enter Amount", 18, 5, "F", 5, 2, {.key_tables = "1"});
    toolkit::PrintColor(20, 1, "Entered [" + amount.key + amount.text + "]",
                        toolkit::Color::kBright);
    Pick(list);
  });
}
