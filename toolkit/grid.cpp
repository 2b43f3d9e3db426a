#include "toolkit/grid.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/bcd_real.h"
#include "platform/memory.h"
#include "services/dates.h"
#include "services/text.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/format.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {

TextTable GridText;
TextTable GridSpec;
int GridSpecBy = 1;
int GridRowFirst = 1, GridRowLast = 1;
int GridColFirst = 1, GridColLast = 1;
int GridTopRow = 1, GridBottomRow = 1;
int GridLeftCol = 1, GridRightCol = 1;
int GridRow = 1, GridCol = 1;
int GridLineRow = 0;
int GridLeft = 1;
int GridSpacing = 1;
int GridStyle = 0;
int GridKind = 0;
bool GridScroll = false;
bool GridAutoPick = false;
bool GridBarLink = false;
int GridBarItem = 0;
int GridCellRow = 0, GridCellCol = 0;
std::vector<int> GridColWidth;
std::vector<int> GridColPos;
int GridCellColor = 1, GridCurColor = 2;

void TextTable::Reset(int last_row, int last_col) {
  cells_.assign(std::max(last_row + 1, 0), std::vector<std::string>(std::max(last_col + 1, 0)));
}

std::string& TextTable::operator()(int row, int col) {
  if (row < 0 || col < 0) {
    outside_.clear();
    return outside_;
  }
  if (static_cast<size_t>(row) >= cells_.size()) cells_.resize(row + 1);
  std::vector<std::string>& line = cells_[row];
  if (static_cast<size_t>(col) >= line.size()) line.resize(col + 1);
  return line[col];
}

namespace {

const char kDefaultMask[] = "1004007001";

// Colours of a style: frame, title and headings, current cell, other cells.
struct Scheme {
  int frame, title, current, cell;
};
constexpr std::array<Scheme, 12> kSchemes = {{
    {0, 1, 2, 1},
    {0, 1, 2, 1},
    {0, 1, 2, 1},
    {0, 1, 2, 0},
    {0, 1, 1, 2},
    {2, 2, 1, 2},
    {0, 2, 2, 1},
    {2, 2, 1, 1},
    {0, 2, 1, 1},
    {0, 2, 0, 0},
    {0, 2, 1, 1},
    {2, 2, 2, 2},
}};

const Scheme& CurrentScheme() {
  return GridStyle >= 0 && GridStyle < 12 ? kSchemes[GridStyle] : kSchemes[0];
}

// What the layout worked out, kept for the cell drawing that follows it.
struct Layout {
  int label_width = 0;  // L: label width plus its blank column, 0 without labels
  int left = 0;
  int right = 0;
  int bottom = 0;
};
Layout g_layout;

int& ColWidth(int col) {
  if (col >= static_cast<int>(GridColWidth.size())) GridColWidth.resize(col + 1, 0);
  return GridColWidth[std::max(col, 0)];
}

int& ColPos(int col) {
  if (col >= static_cast<int>(GridColPos.size())) GridColPos.resize(col + 1, 0);
  return GridColPos[std::max(col, 0)];
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

void JustifyLeft(std::string& text, int width) {
  int kind = 1;
  FormatLeft(kind, width, 0, text);
}

void JustifyRight(std::string& text, int width) {
  int kind = 1;
  FormatRight(kind, width, 0, text);
}

std::string Divider() {
  return std::string(1, static_cast<char>(GridStyle % 2 == 0 ? 186 : 179));
}

// The divider in front of a column: none for the first shown column and for the
// frameless layouts.
std::string DividerBefore(int col) {
  return GridKind >= 0 && col != GridLeftCol ? Divider() : "";
}

int Spacing() {
  return GridSpacing == 0 ? 1 : GridSpacing;
}

// Widths, headings, title, column positions, labels and frame edges.
std::string LayOut() {
  for (int c = GridColFirst; c <= GridColLast; ++c) {
    std::string& heading = GridText(0, c);
    ColWidth(c) = Length(heading);
    JustifyLeft(heading, ColWidth(c));
  }
  std::string title;
  int width = 0;
  ColPos(GridLeftCol) = GridLeft;
  for (int c = GridLeftCol + 1; c <= GridRightCol; ++c) {
    ColPos(c) = ColPos(c - 1) + ColWidth(c - 1) + 1;
  }
  bool titled = GridKind == -2 || GridKind == 0 || GridKind == 1 || GridKind == 3 || GridKind == 5;
  if (titled) {
    title = GridText(0, 1);
    width = Length(title);
  }
  if (GridKind == -2 || GridKind == -1 || GridKind == 2 || GridKind == 4) {
    // Wide enough for the shown number of columns at any horizontal position.
    int shown = GridRightCol - GridLeftCol + 1;
    width = 0;
    for (int start = GridColFirst; start <= GridColLast - shown + 1; ++start) {
      int run = shown - 1;
      for (int c = start; c < start + shown; ++c) run += ColWidth(c);
      width = std::max(width, run);
    }
  }
  int labels = 0;
  if (GridKind == 3 || GridKind == 4) {
    labels = Length(GridText(0, 0));
    for (int r = GridTopRow; r <= GridBottomRow; ++r) JustifyRight(GridText(r, 0), labels);
    ++labels;
  }
  g_layout.label_width = labels;
  g_layout.left = GridLeft - labels - 1;
  g_layout.right = GridLeft + width;
  g_layout.bottom = (GridBottomRow - GridTopRow) * Spacing() + GridLineRow + 2;
  ColPos(0) = GridLeft - labels;
  return title;
}

void Frame(int top, int bottom, int joined) {
  NormalStyle = false;
  SetColor(CurrentScheme().frame);
  DrawFrame(top, g_layout.left, bottom, g_layout.right, joined);
}

void ShowFreeMemory() {
  PrintAt(1, 1, " " + std::to_string(platform::FreeMemoryBytes()) + " Bytes ");
}

// Keeps GridRow within the shown rows after a move of one row, scrolling by one
// row where the window scrolls and the table goes on.
void RowRule() {
  if (GridRow > GridBottomRow) {
    if (GridScroll && GridBottomRow != GridRowLast) {
      ++GridTopRow;
      ++GridBottomRow;
      DrawGridCells();
    } else {
      GridRow = GridBottomRow;
    }
  } else if (GridRow < GridTopRow) {
    if (GridScroll && GridTopRow != GridRowFirst) {
      --GridTopRow;
      --GridBottomRow;
      DrawGridCells();
    } else {
      GridRow = GridTopRow;
    }
  }
}

void PageUp() {
  int n = GridBottomRow - GridTopRow + 1;
  if (GridTopRow == GridRowFirst) {
    ShowCell(GridCellColor);
    GridRow = GridTopRow;
  } else if (GridRow - n <= GridRowFirst || GridTopRow - n <= GridRowFirst) {
    GridRow = GridTopRow = GridRowFirst;
    GridBottomRow = GridTopRow + n - 1;
    DrawGridCells();
  } else {
    GridTopRow -= n;
    GridBottomRow -= n;
    GridRow -= n;
    DrawGridCells();
  }
}

void PageDown() {
  int n = GridBottomRow - GridTopRow + 1;
  if (GridBottomRow == GridRowLast) {
    ShowCell(GridCellColor);
    GridRow = GridBottomRow;
  } else if (GridRow + n >= GridRowLast || GridBottomRow + n >= GridRowLast) {
    GridRow = GridBottomRow = GridRowLast;
    GridTopRow = GridBottomRow - n + 1;
    DrawGridCells();
  } else {
    GridTopRow += n;
    GridBottomRow += n;
    GridRow += n;
    DrawGridCells();
  }
}

bool IsNavigation(const std::string& key) {
  static const std::array<const char*, 12> kNames = {
      "UP", "DOWN", "LFT", "RHT", "PLUS", "HYPHEN", "PGUP", "PGDN", "STAR", "CR", "TAB", "SPCBR"};
  return std::find(kNames.begin(), kNames.end(), key) != kNames.end();
}

// Acts on a navigation key; true when the window ends.
bool Navigate(const std::string& key, int mode) {
  ShowCell(GridCellColor);
  if (key == "UP" || key == "DOWN") {
    int step = key == "UP" ? -1 : 1;
    if (mode == 4) {
      if (!GridBarLink) return false;
      GridBarItem += step;
      GridBarLink = false;
      return true;
    }
    GridRow += step;
    RowRule();
    return false;
  }
  if (key == "PGUP" || key == "PGDN") {
    if (mode == 4) return false;
    if (!GridScroll) return true;
    key == "PGUP" ? PageUp() : PageDown();
    return false;
  }
  if (key == "LFT" || key == "RHT") {
    if (mode == 4) return false;
    int step = key == "LFT" ? -1 : 1;
    if (GridBarLink) {
      GridBarItem += step;
      GridBarLink = false;
      return true;
    }
    GridCol = std::clamp(GridCol + step, GridLeftCol, std::max(GridLeftCol, GridRightCol));
    return false;
  }
  if (key == "CR") {
    if (mode == 1) {
      ++GridRow;
      RowRule();
      return false;
    }
    return mode != 4;
  }
  if (key == "PLUS") return mode != 4;
  return true;  // TAB, SPCBR, HYPHEN, STAR
}

// Edits the current cell in place, the typed character in EntryText being its
// first keystroke; true when the window ends.
bool EditCell(int mode) {
  if (services::TrimBlanks(GridText(GridRow, GridCol)).starts_with('\x01')) return false;
  CellSpec cell_spec = GetCellSpec();
  EditField(GridCellCol, GridCellRow, cell_spec.type, cell_spec.length, cell_spec.decimals);
  if (!EntryText.empty()) {
    StoreCell(GridRow, GridCol, cell_spec.type, cell_spec.length, cell_spec.decimals,
              cell_spec.justification);
  }
  if (mode == 3) return false;
  EntryText = "DOWN";
  return Navigate(EntryText, mode);
}

// Makes the first row whose text in the current column starts with the typed text
// current; false, with the cell unchanged, when no row does.
bool TypeAhead(int mode) {
  ShowCell(GridCellColor);
  size_t n = mode == 2 ? 1 : EntryText.size();
  std::string wanted = services::UpperCase(services::TrimBlanks(EntryText));
  int found = 0;
  for (int r = GridRowFirst; r <= GridRowLast && found == 0; ++r) {
    if (services::UpperCase(
            services::TrimBlanks(std::string_view(GridText(r, GridCol)).substr(0, n))) == wanted)
      found = r;
  }
  if (found == 0) return false;
  GridRow = found;
  int page = GridBottomRow - GridTopRow;
  int across = GridRightCol - GridLeftCol;
  bool redraw = false;
  if (GridRow < GridTopRow || GridRow > GridBottomRow) {
    GridTopRow = GridRow < GridTopRow ? GridRow : GridRow - page;
    GridBottomRow = GridTopRow + page;
    redraw = true;
  }
  if (GridCol < GridLeftCol || GridCol > GridRightCol) {
    GridLeftCol = GridCol < GridLeftCol ? GridCol : GridCol - across;
    GridRightCol = GridLeftCol + across;
    redraw = true;
  }
  if (redraw) DrawGrid();
  ShowCell(GridCurColor);
  return true;
}

// A key that is no navigation key; true when the window ends.
bool TypedKey(int mode) {
  bool found = false;
  if (mode == 1) return EditCell(mode);
  if (mode == 3) {
    EditCell(mode);
    found = TypeAhead(mode);
  } else if (mode == 2) {
    found = TypeAhead(mode);
  }
  return found && GridAutoPick;
}

// The kept mask of a run: a short mask takes the tail of the default mask.
std::string RunMask(const std::string& mask) {
  if (mask.empty()) return kDefaultMask;
  if (mask.size() < 9) return mask + std::string(kDefaultMask + mask.size());
  return mask;
}

}  // namespace

int RunGrid(int mode) {
  if (mode == 0) mode = 2;
  DrawGrid();
  std::string mask = RunMask(KeyTableMask);
  bool ended = false;
  while (mode < 5 && !ended) {
    NormalStyle = false;
    KeyTableMask = mask;
    SetCursorShape(14, 14);
    InputField(80, 25, "A", 1, 0);
    std::string key = EntryText;
    if (key == "!") {
      ShowFreeMemory();
    } else if (key == "ESC") {
      GridRow = 0;
      ended = true;
    } else {
      ended = IsNavigation(key) ? Navigate(key, mode) : TypedKey(mode);
      ShowCell(GridCurColor);
    }
  }
  SetCursorShape(12, 13);
  return mode;
}

void DrawGrid() {
  if (GridSpacing == 0) GridSpacing = 1;
  std::string title = LayOut();
  SetBoxStyle(GridStyle);
  const Scheme& scheme = CurrentScheme();
  GridCurColor = scheme.current;
  GridCellColor = scheme.cell;
  const Layout& box = g_layout;

  if (GridKind == -1) {
    ClearBlock(GridLineRow + 1, GridLeft, box.bottom - 1, box.right - 1);
  } else if (GridKind == -2) {
    Frame(GridLineRow - 2, GridLineRow, 0);
    PrintColor(GridLineRow - 1, GridLeft, title, scheme.title);
  } else if (GridKind == 0) {
    Frame(GridLineRow, box.bottom, 0);
    if (!services::TrimBlanks(title).empty())
      PrintColor(GridLineRow, GridLeft, title, scheme.title);
  } else {
    Frame(GridLineRow - 2, GridLineRow, 0);
    Frame(GridLineRow, box.bottom, 1);
    PrintColor(GridLineRow - 1, GridLeft, title, scheme.title);
    if (GridKind == 3 || GridKind == 4) {
      PrintColor(GridLineRow - 1, GridLeft - box.label_width, GridText(0, 0) + " ", scheme.title);
    }
  }

  if (GridCellColor > 1) {
    std::string blanks(std::max(box.right - GridLeft, 0), ' ');
    for (int row = GridLineRow + 1; row <= box.bottom - 1; ++row) {
      PrintColor(row, GridLeft, blanks, GridCellColor);
    }
  }
  DrawGridCells();
}

void DrawGridCells() {
  const Scheme& scheme = CurrentScheme();
  if (GridKind == 2 || GridKind == 4) {
    PrintColor(GridLineRow - 1, ColPos(0), GridText(0, 0) + " ", scheme.title);
    for (int c = GridLeftCol; c <= GridRightCol; ++c) {
      SetColor(scheme.frame);
      if (c != GridLeftCol) {
        int x = ColPos(c) - 1;
        DrawVDivider(GridLineRow - 2, x, 0, 4);
        DrawVDivider(GridLineRow - 1, x, 1, 2);
        PutBoxCross(GridLineRow, x);
        DrawVDivider(g_layout.bottom, x, 1, 1);
      }
      PrintColor(GridLineRow - 1, ColPos(c), GridText(0, c), scheme.title);
    }
  }
  if (GridSpacing == 0) GridSpacing = 1;

  int y = GridLineRow + 1;
  for (int r = GridTopRow; r <= GridBottomRow; ++r) {
    if (GridKind == 3 || GridKind == 4) {
      std::string& label = GridText(r, 0);
      JustifyRight(label, Length(GridText(0, 0)));
      PrintColor(y, ColPos(0), label + " ", GridCellColor);
    }
    for (int c = GridLeftCol; c <= GridRightCol; ++c) {
      std::string d = DividerBefore(c);
      // The spacer row above the first shown row is the frame line: no divider there.
      if (!d.empty() && GridSpacing == 2 && r > GridTopRow) {
        PrintColor(y - 1, ColPos(c) - 1, d, scheme.frame);
      }
      PrintColor(y, ColPos(c) - 1, d, scheme.frame);
      bool current = r == GridRow && c == GridCol;
      if (current) {
        GridCellRow = y;
        GridCellCol = ColPos(c);
      }
      PrintColor(y, ColPos(c), GridText(r, c), current ? GridCurColor : GridCellColor);
    }
    y += GridSpacing;
  }
}

void ShowCell(int colour) {
  if (GridRow < GridTopRow || GridRow > GridBottomRow) return;
  GridCellRow = GridLineRow + 1 + (GridRow - GridTopRow) * Spacing();
  GridCellCol = ColPos(GridCol);
  PrintColor(GridCellRow, GridCellCol - 1, DividerBefore(GridCol), CurrentScheme().frame);
  PrintColor(GridCellRow, GridCellCol, GridText(GridRow, GridCol), colour);
}

CellSpec GetCellSpec() {
  int i = GridSpecBy == 1 ? GridRow : GridCol;
  CellSpec cell_spec;
  cell_spec.type = GridSpec(i, 1);
  cell_spec.length = base::BcdReal::Parse(GridSpec(i, 2)).ToInt();
  cell_spec.decimals = base::BcdReal::Parse(GridSpec(i, 3)).ToInt();
  cell_spec.justification = GridSpec(i, 4);
  return cell_spec;
}

void StoreCell(int row, int col, std::string_view type, int length, int decimals,
               std::string_view justification) {
  std::string value = EntryText;
  std::string& cell = GridText(row, col);
  if (type == "D") {
    services::FormatDate(value);
    cell = services::DateText;
  } else if (type == "A" || type == "L" || type == "K") {
    cell = value;
    if (justification == "R") {
      JustifyRight(cell, length);
    } else if (justification == "C") {
      FormatCenter(length, cell);
    } else {
      JustifyLeft(cell, length);
    }
  } else if (type.ends_with('F') || type.ends_with('R') || type.ends_with('I')) {
    int width = type.starts_with('P') ? length : length + 1;
    base::BcdReal number = base::BcdReal::Parse(value);
    FormatDecimal(cell, width, type.ends_with('I') ? 0 : decimals, number);
  }
}

}  // namespace toolkit
