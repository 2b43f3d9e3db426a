// Grid windows: the one engine behind every list, option menu, pull-down and
// editable table of the suite. A grid is a table of texts (rows x columns, with a
// heading row 0 and a label column 0) drawn inside line-drawing frames with one
// highlighted current cell.
//
// A window is a value its screen owns: the screen states its settings once, fills
// its texts, and runs it. RunGrid draws it, runs the key loop and returns the
// chosen cell and the key that ended it; the window keeps its current cell, the
// rows and columns shown and the edited texts (and which cells were edited), so
// running it again goes on where it was. Nothing of a window is shared with any
// other.
//
// Texts: text(0, c) is the heading of column c, and its length the column's width;
// text(0, 1) is also the title of the layouts with a title. text(0, 0) is the
// heading of the label column, and its length the label width. A cell whose text,
// trimmed, begins with 01h is not editable. "!" in a running window shows the free
// memory on row 1.
//
// A pick list, say, is stated and run so:
//   GridWindow menu({.layout = GridLayout::kTitled, .style = GridStyle::kDouble,
//                    .line_row = 6, .left = 2, .spacing = 2, .last_row = 2,
//                    .auto_pick = true, .key_tables = "1"});
//   menu.text.FillColumn(1, {"Print Account Summary ", "1  Print Everyone     ",
//                            "2  Print for a Cycle  "});
//   if (RunGrid(menu).row == 0) return;  // Esc
#pragma once

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/boxes.h"
#include "toolkit/screen.h"

namespace toolkit {

// Texts indexed (row, column) from 0. Reading or writing a place outside the size
// grows the table, so a caller that sized it too small loses nothing.
class TextTable {
 public:
  // Sizes the table for rows 0 .. last_row and columns 0 .. last_col, all texts empty.
  void Reset(int last_row, int last_col);
  std::string& operator()(int row, int col);
  // Sets column col from row 0 down: its heading (or the title), then its rows.
  void FillColumn(int col, std::initializer_list<std::string_view> texts);

 private:
  std::vector<std::vector<std::string>> cells_;
  std::string outside_;  // stands in for a negative index
};

// What frames a window has and where its title and headings stand.
enum class GridLayout {
  kTitleBox = -2,          // a title box only
  kUnframed = -1,          // no frame: the area is cleared
  kFrame = 0,              // one frame, the title on its top line
  kTitled = 1,             // a title box with the data frame joined under it
  kHeadings = 2,           // column headings in the title box, column dividers
  kLabels = 3,             // as kTitled, with a label column
  kHeadingsAndLabels = 4,  // as kHeadings, with a label column
  kTitledAlike = 5,        // drawn exactly as kTitled
};

// Line style (the number mod 4) and colours of a window. The colours are the
// frame's, the title's and headings', the current cell's and the other cells';
// cells in reverse paint the whole data area in reverse first.
enum class GridStyle {
  kDouble = 0,                         // normal, bright, reverse, bright
  kSingle = 1,                         // normal, bright, reverse, bright
  kDoubleVertical = 2,                 // normal, bright, reverse, bright
  kDoubleHorizontal = 3,               // normal, bright, reverse, normal
  kDoubleReverse = 4,                  // normal, bright, bright, reverse
  kSingleReverse = 5,                  // reverse, reverse, bright, reverse
  kDoubleVerticalReverse = 6,          // normal, reverse, reverse, bright
  kDoubleHorizontalReverse = 7,        // reverse, reverse, bright, bright
  kDoubleReverseTitle = 8,             // normal, reverse, bright, bright
  kSingleReverseTitle = 9,             // normal, reverse, normal, normal
  kDoubleVerticalReverseTitle = 10,    // normal, reverse, bright, bright
  kDoubleHorizontalReverseTitle = 11,  // reverse, reverse, reverse, reverse
};
constexpr LineStyle LinesOf(GridStyle style) {
  return static_cast<LineStyle>(static_cast<int>(style) % 4);
}

enum class RunMode {
  kStandard = 0,  // runs as kPick
  kEdit = 1,      // typing edits the current cell; Enter and a finished edit move down
  kPick = 2,      // typing jumps to the first row that starts with the typed character
  kEditFind = 3,  // typing edits the cell, then jumps to the first row starting with it
  kHeld = 4,      // the highlight stays; only the keys that end the window act
  kDrawOnly = 5,  // draws the window and returns at once
};

enum class Justify { kLeft, kRight, kCentre };

// How the value typed into a cell is edited and stored: a field of the field
// editor (type, length, decimals), and where a text goes in the cell.
struct CellFormat {
  std::string type = "";
  int length = 0;
  int decimals = 0;
  Justify justify = Justify::kLeft;
};

// Whether a window's cell formats go by row (a form) or by column (a table).
enum class FormatsBy { kRow = 1, kColumn = 2 };

// A window as its screen states it.
struct GridSettings {
  GridLayout layout = GridLayout::kTitled;
  GridStyle style = GridStyle::kDouble;
  int line_row = 0;  // screen row of the frame line directly above the first shown row
  int left = 1;      // screen column of the first shown column
  int spacing = 1;   // screen rows per table row: 1, or 2 for a blank line between (0 as 1)
  int first_row = 1;
  int last_row = 1;
  int shown_rows = 0;  // rows shown at a time; 0 shows them all
  int first_col = 1;
  int last_col = 1;
  int shown_cols = 0;  // columns shown at a time; 0 shows them all
  // Moving past the shown rows scrolls, and PgUp/PgDn page; false: the highlight
  // stops at the shown rows and PgUp/PgDn end the window.
  bool scroll = false;
  // A successful type-ahead jump also ends the window.
  bool auto_pick = false;
  // The key tables the keys of the window are looked up in (keys.h). A mask shorter
  // than 9 characters takes the tail of "1004007001", so tables 1, 4, 7 and 10
  // (Esc, Enter, the arrows, Tab, PgUp, PgDn in the default key file) are always on.
  std::string key_tables = "";
  FormatsBy formats_by = FormatsBy::kRow;
  // formats[i - 1] is the format of row or column i; a cell without one takes
  // nothing but Enter.
  std::vector<CellFormat> formats = {};
};

// What the engine worked out when it last laid out and drew a window.
struct GridDrawing {
  std::vector<int> col_width;  // width of each column
  std::vector<int> col_pos;    // screen column where each column starts; 0 the labels
  int label_width = 0;         // the label column with its blank; 0 without labels
  int frame_left = 0, frame_right = 0, frame_bottom = 0;
  int cell_row = 0, cell_col = 0;  // screen place of the current cell as last drawn
  Color cell_colour = Color::kBright;
  Color current_colour = Color::kReverse;
};

struct GridWindow {
  // Shows the first rows and columns, the first cell current, all texts empty.
  explicit GridWindow(GridSettings window_settings);

  GridSettings settings;
  TextTable text;
  int top_row, bottom_row;  // rows shown; the page size stays while scrolling
  int left_col, right_col;  // columns shown
  int row, col;             // current cell; row 0 after Esc
  // The cells the user typed a value into, as (row, column), whatever value it was:
  // one that equals the text shown before counts too.
  std::set<std::pair<int, int>> edited;
  // The pull-down of a menu bar: while bar_link is true, leaving the window
  // sideways (Left, Right; Up, Down when held) moves bar_item, the bar's current
  // item, by one, clears bar_link and ends the window.
  bool bar_link = false;
  int bar_item = 0;
  GridDrawing drawn;
};

// How a run ended.
struct GridResult {
  int row = 0;  // the current cell; row 0 after Esc
  int col = 0;
  // The name of the key that ended the window ("ESC", "CR", "PGDN" ...), or the
  // text typed when a type-ahead jump ended it; "" for kDrawOnly.
  std::string key = "";
  RunMode mode = RunMode::kPick;  // the mode it ran in: kStandard runs as kPick
};

// Where a pick menu stands and how it is framed.
struct PickMenuPlace {
  GridStyle style = GridStyle::kDouble;
  int line_row = 0;  // the title's frame line
  int left = 1;
  int spacing = 1;
};
// A titled menu of one column, its rows a title and then the items, picked by the
// type-ahead of an item's number or with Enter (key table 1: Esc gives row 0).
GridWindow PickMenu(const PickMenuPlace& place, std::span<const std::string_view> rows);

// Draws the window and, unless kDrawOnly, runs its key loop.
GridResult RunGrid(GridWindow& window, RunMode mode = RunMode::kStandard);
// Lays out and draws the whole window: frames, title, headings, cells.
void DrawGrid(GridWindow& window);
// Draws the headings of the heading layouts, the labels and the shown cells.
void DrawGridCells(GridWindow& window);
// Redraws the current cell, if shown, in the given colour.
void ShowCell(GridWindow& window, Color colour);

// The cell format of the current cell.
CellFormat CurrentCellFormat(const GridWindow& window);
// Stores value into text(row, col) by the format: a date as MM/DD/YY, a text
// justified in length, a number by FormatDecimal (width length, one more for the
// signed types; whole-number types with 0 decimals).
void StoreCell(GridWindow& window, int row, int col, const CellFormat& format,
               std::string_view value);

}  // namespace toolkit
