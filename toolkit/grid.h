// Grid windows: the one engine behind every list, option menu, pull-down and
// editable table of the suite. A grid is a table of texts (rows x columns, with a
// heading row 0 and a label column 0) drawn inside line-drawing frames with one
// highlighted current cell. The caller fills the shared grid state below, calls
// RunGrid(mode), and reads the chosen cell (GridRow, GridCol) and the name of the
// key that ended the window (EntryText) afterwards. The state belongs to the
// caller and lives across calls: RunGrid again on the same table goes on where the
// window was.
//
// Layouts (GridKind): -2 title box only; -1 no frame (the area is cleared);
// 0 one frame with the title on its top line; 1 and 5 title box with a data frame
// joined under it; 2 column headings in the title box and column dividers; 3 as 1
// with a label column; 4 as 2 with a label column. GridText(0, 1) is the title of
// kinds -2, 0, 1, 3 and 5; GridText(0, c) the heading of column c, whose length is
// the column's width; GridText(0, 0) the heading of the label column, whose length
// is the label width. A cell whose text, trimmed, begins with 01h is not editable.
//
// Modes of RunGrid: 0 runs as 2; 1 edit (typing edits the current cell, Enter and a
// finished edit move down); 2 pick (typing jumps to the first row that starts with
// the typed character); 3 edit, then jump to the first row that starts with what
// was entered; 4 held (only the keys that end the window act); 5 and above draw
// only. Esc ends every mode with GridRow 0. "!" shows the free memory on row 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Texts indexed (row, column) from 0. Reading or writing a place outside the size
// grows the table, so a caller that sized it too small loses nothing.
class TextTable {
 public:
  // Sizes the table for rows 0 .. last_row and columns 0 .. last_col, all texts empty.
  void Reset(int last_row, int last_col);
  std::string& operator()(int row, int col);

 private:
  std::vector<std::vector<std::string>> cells_;
  std::string outside_;  // stands in for a negative index
};

// Cell texts; the caller sizes it for rows 0 .. GridRowLast + 1 and columns
// 0 .. GridColLast + 1. Row 0 holds the headings, column 0 the row labels.
extern TextTable GridText;
// Field specs (i, 1..4): type, length, decimals (decimal texts) and justification of
// text types ("R" right, "C" centred, anything else left). GridSpecBy 1: i is the
// row (a form); 2: i is the column (a table).
extern TextTable GridSpec;
extern int GridSpecBy;

extern int GridRowFirst, GridRowLast;    // rows of the table
extern int GridColFirst, GridColLast;    // columns of the table
extern int GridTopRow, GridBottomRow;    // rows shown; their distance is kept
extern int GridLeftCol, GridRightCol;    // columns shown
extern int GridRow, GridCol;             // current cell; GridRow 0 after Esc
extern int GridLineRow;                  // screen row of the frame line above the first shown row
extern int GridLeft;                     // screen column of the first shown column
extern int GridSpacing;                  // screen rows per table row: 1, or 2 (0 counts as 1)
extern int GridStyle;                    // 0..11: line style (number mod 4) and colour scheme
extern int GridKind;                     // layout, see above
extern bool GridScroll;                  // scroll past the shown rows and page; else PgUp/PgDn end
extern bool GridAutoPick;                // a successful type-ahead jump also ends the window
extern bool GridBarLink;                 // the window is the pull-down of a menu bar
extern int GridBarItem;                  // the bar's current item, moved when leaving sideways
extern int GridCellRow, GridCellCol;     // screen place of the current cell as last drawn
extern std::vector<int> GridColWidth;    // engine: width of each column
extern std::vector<int> GridColPos;      // engine: screen column of each column; 0 the labels
extern int GridCellColor, GridCurColor;  // engine: colours of ordinary and current cells

// Draws the window and, for modes below 5, runs its key loop. Returns the mode it
// ran in (0 runs as 2).
int RunGrid(int mode);
// Lays out and draws the whole window: frames, title, headings, cells.
void DrawGrid();
// Draws the headings of kinds 2 and 4, the labels and the shown cells.
void DrawGridCells();
// Redraws the current cell, if shown, in the given colour.
void ShowCell(int colour);

struct CellSpec {
  std::string type;
  int length = 0;
  int decimals = 0;
  std::string justification;
};
// The field spec of the current cell.
CellSpec GetCellSpec();
// Formats EntryText into GridText(row, col) by the field spec: a date as MM/DD/YY, a text
// justified in length, a number by FormatDecimal (width length, one more for the
// signed types; whole-number types with 0 decimals).
void StoreCell(int row, int col, std::string_view type, int length, int decimals,
               std::string_view justification);

}  // namespace toolkit
