#include "toolkit/grid.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/bcd_real.h"
#include "platform/settings/memory.h"
#include "services/dates.h"
#include "services/text.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/format.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {

// The members after settings read it and not window_settings, which has been moved from, so
// settings must be declared before them in the class. A shown count of 0 shows the whole range;
// otherwise first_row 1 with 10 rows shown gives bottom_row 10.
GridWindow::GridWindow(GridSettings window_settings)
    : settings(std::move(window_settings)),
      top_row(settings.first_row),
      bottom_row(settings.shown_rows > 0 ? settings.first_row + settings.shown_rows - 1
                                         : settings.last_row),
      left_col(settings.first_col),
      right_col(settings.shown_cols > 0 ? settings.first_col + settings.shown_cols - 1
                                        : settings.last_col),
      row(settings.first_row),
      col(settings.first_col) {
  text.Reset(settings.last_row + 1, settings.last_col + 1);
}

void TextTable::Reset(int last_row, int last_col) {
  cells_.assign(std::max(last_row + 1, 0), std::vector<std::string>(std::max(last_col + 1, 0)));
}

// Grows the table on demand, so reading a cell beyond its end creates an empty one. A negative
// index gives a scratch text that is emptied at each such call, so writes there are lost. A
// returned reference can dangle once a later call widens the same row.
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

void TextTable::FillColumn(int col, std::initializer_list<std::string_view> texts) {
  int row = 0;
  for (std::string_view text : texts) (*this)(row++, col) = text;
}

namespace {

// Enables tables 1, 4, 7 and 10, counting characters from the left.
const char kDefaultKeyTables[] = "1004007001";

// Colours of a style: frame, title and headings, current cell, other cells.
struct Scheme {
  Color frame, title, current, cell;
};

const Scheme& SchemeOf(GridStyle style) {
  using enum Color;
  static constexpr std::array<Scheme, 12> kSchemes = {{
      {kNormal, kBright, kReverse, kBright},
      {kNormal, kBright, kReverse, kBright},
      {kNormal, kBright, kReverse, kBright},
      {kNormal, kBright, kReverse, kNormal},
      {kNormal, kBright, kBright, kReverse},
      {kReverse, kReverse, kBright, kReverse},
      {kNormal, kReverse, kReverse, kBright},
      {kReverse, kReverse, kBright, kBright},
      {kNormal, kReverse, kBright, kBright},
      {kNormal, kReverse, kNormal, kNormal},
      {kNormal, kReverse, kBright, kBright},
      {kReverse, kReverse, kReverse, kReverse},
  }};
  int k = static_cast<int>(style);
  return k >= 0 && k < static_cast<int>(kSchemes.size()) ? kSchemes[k] : kSchemes[0];
}

const Scheme& SchemeOf(const GridWindow& w) {
  return SchemeOf(w.settings.style);
}

int& ColWidth(GridWindow& w, int col) {
  std::vector<int>& widths = w.drawn.col_width;
  if (col >= static_cast<int>(widths.size())) widths.resize(col + 1, 0);
  return widths[std::max(col, 0)];
}

int& ColPos(GridWindow& w, int col) {
  std::vector<int>& positions = w.drawn.col_pos;
  if (col >= static_cast<int>(positions.size())) positions.resize(col + 1, 0);
  return positions[std::max(col, 0)];
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

void JustifyLeft(std::string& text, int width) {
  text = FormatLeft(kFormatText, width, 0, text);
}

void JustifyRight(std::string& text, int width) {
  text = FormatRight(kFormatText, width, 0, text);
}

bool HasTitle(GridLayout layout) {
  using enum GridLayout;
  return layout == kTitleBox || layout == kFrame || layout == kTitled || layout == kLabels ||
         layout == kTitledAlike;
}

bool HasLabels(GridLayout layout) {
  return layout == GridLayout::kLabels || layout == GridLayout::kHeadingsAndLabels;
}

bool HasHeadings(GridLayout layout) {
  return layout == GridLayout::kHeadings || layout == GridLayout::kHeadingsAndLabels;
}

// Whether the window is as wide as its widest run of shown columns rather than its
// title.
bool WidthByColumns(GridLayout layout) {
  using enum GridLayout;
  return layout == kTitleBox || layout == kUnframed || layout == kHeadings ||
         layout == kHeadingsAndLabels;
}

// The divider in front of a column: the style's vertical line, but none for the
// first shown column and for the unframed layouts.
std::string DividerBefore(const GridWindow& w, int col) {
  // The comparison leans on the order of the GridLayout values: those before kFrame get no
  // dividers.
  if (w.settings.layout < GridLayout::kFrame || col == w.left_col) return "";
  return std::string(1,
                     static_cast<char>(BoxCharOf(LinesOf(w.settings.style), BoxPiece::kVertical)));
}

int Spacing(const GridWindow& w) {
  return w.settings.spacing == 0 ? 1 : w.settings.spacing;
}

// Widths, headings, column positions, labels and frame edges.
void LayOut(GridWindow& w) {
  const GridSettings& s = w.settings;
  for (int c = s.first_col; c <= s.last_col; ++c) {
    std::string& heading = w.text(0, c);
    // A column is as wide as its heading, blanks included: Name with four trailing blanks makes it
    // 8 wide.
    ColWidth(w, c) = Length(heading);
    JustifyLeft(heading, ColWidth(w, c));
  }
  ColPos(w, w.left_col) = s.left;
  for (int c = w.left_col + 1; c <= w.right_col; ++c) {
    // One screen column is left between neighbours for the divider: with left 5 and widths 8 and
    // 6, the columns start at 5, 14 and 21.
    ColPos(w, c) = ColPos(w, c - 1) + ColWidth(w, c - 1) + 1;
  }
  int width = HasTitle(s.layout) ? Length(w.text(0, 1)) : 0;
  if (WidthByColumns(s.layout)) {
    // Wide enough for the shown number of columns at any horizontal position.
    int shown = w.right_col - w.left_col + 1;
    width = 0;
    for (int start = s.first_col; start <= s.last_col - shown + 1; ++start) {
      // Starts from the gaps between the columns: widths 4, 6 and 10 with two columns shown give
      // runs of 11 and 17, so the window is 17 wide.
      int run = shown - 1;
      for (int c = start; c < start + shown; ++c) run += ColWidth(w, c);
      width = std::max(width, run);
    }
  }
  int labels = 0;
  if (HasLabels(s.layout)) {
    // The corner text sets the label width, and one more column parts labels from cells: a corner
    // 4 wide with left 10 puts the labels at column 5 and the frame at 4.
    labels = Length(w.text(0, 0));
    for (int r = w.top_row; r <= w.bottom_row; ++r) JustifyRight(w.text(r, 0), labels);
    ++labels;
  }
  w.drawn.label_width = labels;
  w.drawn.frame_left = s.left - labels - 1;
  w.drawn.frame_right = s.left + width;
  w.drawn.frame_bottom = (w.bottom_row - w.top_row) * Spacing(w) + s.line_row + 2;
  ColPos(w, 0) = s.left - labels;
}

// The title the layout shows: the first column's heading as laid out.
std::string TitleOf(GridWindow& w) {
  return HasTitle(w.settings.layout) ? w.text(0, 1) : "";
}

void Frame(const GridWindow& w, int top, int bottom, FrameTop frame_top) {
  DrawFrame(top, w.drawn.frame_left, bottom, w.drawn.frame_right, frame_top, SchemeOf(w).frame);
}

void ShowFreeMemory() {
  PrintAt(1, 1, " " + std::to_string(platform::FreeMemoryBytes()) + " Bytes ");
}

// Keeps the current row within the shown rows after a move of one row, scrolling
// by one row where the window scrolls and the table goes on.
void RowRule(GridWindow& w) {
  const GridSettings& s = w.settings;
  if (w.row > w.bottom_row) {
    if (s.scroll && w.bottom_row != s.last_row) {
      ++w.top_row;
      ++w.bottom_row;
      DrawGridCells(w);
    } else {
      w.row = w.bottom_row;
    }
  } else if (w.row < w.top_row) {
    if (s.scroll && w.top_row != s.first_row) {
      --w.top_row;
      --w.bottom_row;
      DrawGridCells(w);
    } else {
      w.row = w.top_row;
    }
  }
}

// At the top already, the current row goes to the first row without a redraw. With at most one
// page above, the window snaps to the start; otherwise window and row move up together. For first
// row 1 and 10 rows shown, 21 to 30 with row 25 becomes 11 to 20 with row 15, while 8 to 17
// becomes 1 to 10 with row 1.
void PageUp(GridWindow& w) {
  int first = w.settings.first_row;
  int n = w.bottom_row - w.top_row + 1;
  if (w.top_row == first) {
    ShowCell(w, w.drawn.cell_colour);
    w.row = w.top_row;
  } else if (w.row - n <= first || w.top_row - n <= first) {
    w.row = w.top_row = first;
    w.bottom_row = w.top_row + n - 1;
    DrawGridCells(w);
  } else {
    w.top_row -= n;
    w.bottom_row -= n;
    w.row -= n;
    DrawGridCells(w);
  }
}

void PageDown(GridWindow& w) {
  int last = w.settings.last_row;
  int n = w.bottom_row - w.top_row + 1;
  if (w.bottom_row == last) {
    ShowCell(w, w.drawn.cell_colour);
    w.row = w.bottom_row;
  } else if (w.row + n >= last || w.bottom_row + n >= last) {
    w.row = w.bottom_row = last;
    w.top_row = w.bottom_row - n + 1;
    DrawGridCells(w);
  } else {
    w.top_row += n;
    w.bottom_row += n;
    w.row += n;
    DrawGridCells(w);
  }
}

bool IsNavigation(const std::string& key) {
  static const std::array<const char*, 12> kNames = {
      "UP", "DOWN", "LFT", "RHT", "PLUS", "HYPHEN", "PGUP", "PGDN", "STAR", "CR", "TAB", "SPCBR"};
  return std::find(kNames.begin(), kNames.end(), key) != kNames.end();
}

// Leaves a pull-down sideways for the bar's item one before or after.
bool LeaveForBar(GridWindow& w, int step) {
  w.bar_item += step;
  w.bar_link = false;
  return true;
}

// Acts on a navigation key; true when the window ends.
bool Navigate(GridWindow& w, const std::string& key, RunMode mode) {
  // ShowCell works from the current row and column, so the old cell has to lose its highlight
  // before they change; RunGrid highlights the new one afterwards.
  ShowCell(w, w.drawn.cell_colour);
  bool held = mode == RunMode::kHeld;
  if (key == "UP" || key == "DOWN") {
    int step = key == "UP" ? -1 : 1;
    if (held) return w.bar_link && LeaveForBar(w, step);
    w.row += step;
    RowRule(w);
    return false;
  }
  if (key == "PGUP" || key == "PGDN") {
    if (held) return false;
    // Without scrolling there is no other page to show, so the page keys end the window and
    // RunGrid returns their name as the result key.
    if (!w.settings.scroll) return true;
    key == "PGUP" ? PageUp(w) : PageDown(w);
    return false;
  }
  if (key == "LFT" || key == "RHT") {
    if (held) return false;
    int step = key == "LFT" ? -1 : 1;
    if (w.bar_link) return LeaveForBar(w, step);
    // Movement stays within the shown columns. The max keeps the upper bound from falling below
    // the lower one, which std::clamp does not allow.
    w.col = std::clamp(w.col + step, w.left_col, std::max(w.left_col, w.right_col));
    return false;
  }
  if (key == "CR") {
    if (mode == RunMode::kEdit) {
      ++w.row;
      RowRule(w);
      return false;
    }
    return !held;
  }
  if (key == "PLUS") return !held;
  return true;  // TAB, SPCBR, HYPHEN, STAR
}

// Edits the current cell in place, entry (the key that started the edit) being
// its first keystroke; entry becomes what the edit leaves. An edit in mode 3 that
// leaves text ends there, for the search to find it; any other moves the highlight
// down (an edit that leaves nothing has nothing to find). True when the window
// ends; *search, whether the search is to follow.
bool EditCell(GridWindow& w, RunMode mode, std::string& entry, bool* search) {
  *search = false;
  if (services::TrimBlanks(w.text(w.row, w.col)).starts_with('\x01')) {
    *search = mode == RunMode::kEditFind;
    return false;
  }
  CellFormat format = CurrentCellFormat(w);
  // No key tables: no key ends a cell's edit but Enter.
  Entry edited = EditField(w.drawn.cell_col, w.drawn.cell_row, format.type, format.length,
                           format.decimals, entry);
  entry = edited.text;
  if (!entry.empty()) {
    StoreCell(w, w.row, w.col, format, entry);
    w.edited.emplace(w.row, w.col);
    if (mode == RunMode::kEditFind) {
      *search = true;
      return false;
    }
  }
  entry = "DOWN";
  return Navigate(w, entry, mode);
}

// Makes the first row whose text in the current column starts with the typed text
// current; false, with the cell unchanged, when no row does.
bool TypeAhead(GridWindow& w, RunMode mode, const std::string& typed) {
  const GridSettings& s = w.settings;
  ShowCell(w, w.drawn.cell_colour);
  // In kPick one character decides. The cell is cut to n before it is trimmed, so a cell with a
  // leading blank does not match its first letter.
  size_t n = mode == RunMode::kPick ? 1 : typed.size();
  std::string wanted = services::UpperCase(services::TrimBlanks(typed));
  int found = 0;
  // The search starts at first_row whatever the current row, so of several matching rows the
  // topmost is taken. 0 stands for not found.
  for (int r = s.first_row; r <= s.last_row && found == 0; ++r) {
    if (services::UpperCase(
            services::TrimBlanks(std::string_view(w.text(r, w.col)).substr(0, n))) == wanted)
      found = r;
  }
  if (found == 0) return false;
  w.row = found;
  int page = w.bottom_row - w.top_row;
  int across = w.right_col - w.left_col;
  bool redraw = false;
  if (w.row < w.top_row || w.row > w.bottom_row) {
    w.top_row = w.row < w.top_row ? w.row : w.row - page;
    w.bottom_row = w.top_row + page;
    redraw = true;
  }
  if (w.col < w.left_col || w.col > w.right_col) {
    w.left_col = w.col < w.left_col ? w.col : w.col - across;
    w.right_col = w.left_col + across;
    redraw = true;
  }
  if (redraw) DrawGrid(w);
  ShowCell(w, w.drawn.current_colour);
  return true;
}

// A key that is no navigation key, or a typed character; true when the window
// ends. entry becomes what a cell edit leaves.
bool TypedKey(GridWindow& w, RunMode mode, std::string& entry) {
  bool search = mode == RunMode::kPick;
  if (mode == RunMode::kEdit || mode == RunMode::kEditFind) {
    if (EditCell(w, mode, entry, &search)) return true;
  }
  return search && TypeAhead(w, mode, entry) && w.settings.auto_pick;
}

// The key tables of a run: a short mask takes the tail of the default mask.
std::string RunKeyTables(const std::string& mask) {
  if (mask.empty()) return kDefaultKeyTables;
  // A mask of 1 becomes 1004007001 and 01 becomes 0104007001; one of nine or more characters is
  // taken as it is.
  if (mask.size() < 9) return mask + std::string(kDefaultKeyTables + mask.size());
  return mask;
}

}  // namespace

GridResult RunGrid(GridWindow& w, RunMode mode) {
  if (mode == RunMode::kStandard) mode = RunMode::kPick;
  DrawGrid(w);
  // One key at a time, read at the bottom right corner with the cursor hidden and
  // nothing echoed: a key name, or the typed character.
  FieldOptions key_field{.key_tables = RunKeyTables(w.settings.key_tables), .echo = false};
  std::string entry;
  bool ended = false;
  // Relies on the order of the RunMode values: kDrawOnly and any value after it skip the loop, so
  // the window is drawn and an empty key returned.
  while (mode < RunMode::kDrawOnly && !ended) {
    SetCursorShape(kCursorHiddenLine, kCursorHiddenLine);
    Entry pressed = InputField(80, 25, "A", 1, 0, key_field);
    entry = pressed.key.empty() ? pressed.text : pressed.key;
    if (entry == "!") {
      ShowFreeMemory();
    } else if (entry == "ESC") {
      // Row 0 in the result tells the caller that nothing was chosen; it stays in w.row after the
      // return as well.
      w.row = 0;
      ended = true;
    } else {
      ended = IsNavigation(entry) ? Navigate(w, entry, mode) : TypedKey(w, mode, entry);
      ShowCell(w, w.drawn.current_colour);
    }
  }
  SetCursorShape(kCursorTopLine, kCursorBottomLine);
  return {.row = w.row, .col = w.col, .key = entry, .mode = mode};
}

void DrawGrid(GridWindow& w) {
  const GridSettings& s = w.settings;
  // Comes first because the frame edges, the column positions and the justified title used below
  // are its work.
  LayOut(w);
  std::string title = TitleOf(w);
  SetBoxStyle(LinesOf(s.style));
  const Scheme& scheme = SchemeOf(w);
  w.drawn.current_colour = scheme.current;
  w.drawn.cell_colour = scheme.cell;
  const GridDrawing& box = w.drawn;

  switch (s.layout) {
    case GridLayout::kUnframed:
      ClearBlock(s.line_row + 1, s.left, box.frame_bottom - 1, box.frame_right - 1);
      break;
    case GridLayout::kTitleBox:
      Frame(w, s.line_row - 2, s.line_row, FrameTop::kCorners);
      PrintColor(s.line_row - 1, s.left, title, scheme.title);
      break;
    case GridLayout::kFrame:
      Frame(w, s.line_row, box.frame_bottom, FrameTop::kCorners);
      // A blank title would wipe out part of the frame line it is printed on.
      if (!services::TrimBlanks(title).empty()) PrintColor(s.line_row, s.left, title, scheme.title);
      break;
    default:
      Frame(w, s.line_row - 2, s.line_row, FrameTop::kCorners);
      // The two boxes share line_row; the body is drawn second so that its joined top replaces the
      // title box's lower corners.
      Frame(w, s.line_row, box.frame_bottom, FrameTop::kJoined);
      PrintColor(s.line_row - 1, s.left, title, scheme.title);
      if (HasLabels(s.layout)) {
        PrintColor(s.line_row - 1, s.left - box.label_width, w.text(0, 0) + " ", scheme.title);
      }
      break;
  }

  if (box.cell_colour == Color::kReverse) {
    // Gives spacer rows and the room beside short cells the reverse background. It has to come
    // before the cells, which it would erase.
    std::string blanks(std::max(box.frame_right - s.left, 0), ' ');
    for (int row = s.line_row + 1; row <= box.frame_bottom - 1; ++row) {
      PrintColor(row, s.left, blanks, box.cell_colour);
    }
  }
  DrawGridCells(w);
}

void DrawGridCells(GridWindow& w) {
  const GridSettings& s = w.settings;
  const Scheme& scheme = SchemeOf(w);
  if (HasHeadings(s.layout)) {
    PrintColor(s.line_row - 1, ColPos(w, 0), w.text(0, 0) + " ", scheme.title);
    for (int c = w.left_col; c <= w.right_col; ++c) {
      // Set again for each column, since printing the heading below changes the colour and the
      // divider calls are given none of their own.
      SetColor(scheme.frame);
      if (c != w.left_col) {
        // The joints of the divider before the column: on the title box's top line,
        // down the heading row, across the shared line and on the bottom line.
        int x = ColPos(w, c) - 1;
        DrawVDivider(s.line_row - 2, x, 0, DividerKind::kStartTee);
        DrawVDivider(s.line_row - 1, x, 1, DividerKind::kLine);
        PutBoxCross(s.line_row, x);
        DrawVDivider(w.drawn.frame_bottom, x, 1, DividerKind::kEndTee);
      }
      PrintColor(s.line_row - 1, ColPos(w, c), w.text(0, c), scheme.title);
    }
  }

  int spacing = Spacing(w);
  int y = s.line_row + 1;
  for (int r = w.top_row; r <= w.bottom_row; ++r) {
    if (HasLabels(s.layout)) {
      std::string& label = w.text(r, 0);
      // LayOut justified the labels of the rows shown at that time; rows scrolled in since then
      // need it here.
      JustifyRight(label, Length(w.text(0, 0)));
      PrintColor(y, ColPos(w, 0), label + " ", w.drawn.cell_colour);
    }
    for (int c = w.left_col; c <= w.right_col; ++c) {
      std::string d = DividerBefore(w, c);
      // The spacer row above the first shown row is the frame line: no divider there.
      if (!d.empty() && spacing == 2 && r > w.top_row) {
        PrintColor(y - 1, ColPos(w, c) - 1, d, scheme.frame);
      }
      PrintColor(y, ColPos(w, c) - 1, d, scheme.frame);
      bool current = r == w.row && c == w.col;
      if (current) {
        w.drawn.cell_row = y;
        w.drawn.cell_col = ColPos(w, c);
      }
      // Texts go out at their own length, neither cut nor padded, so those of a column need equal
      // widths for scrolling to overwrite what stood there.
      PrintColor(y, ColPos(w, c), w.text(r, c),
                 current ? w.drawn.current_colour : w.drawn.cell_colour);
    }
    y += spacing;
  }
}

void ShowCell(GridWindow& w, Color colour) {
  // With top_row at 1 or more this also covers the row 0 that ESC leaves.
  if (w.row < w.top_row || w.row > w.bottom_row) return;
  w.drawn.cell_row = w.settings.line_row + 1 + (w.row - w.top_row) * Spacing(w);
  w.drawn.cell_col = ColPos(w, w.col);
  PrintColor(w.drawn.cell_row, w.drawn.cell_col - 1, DividerBefore(w, w.col), SchemeOf(w).frame);
  PrintColor(w.drawn.cell_row, w.drawn.cell_col, w.text(w.row, w.col), colour);
}

CellFormat CurrentCellFormat(const GridWindow& w) {
  int i = w.settings.formats_by == FormatsBy::kRow ? w.row : w.col;
  const std::vector<CellFormat>& formats = w.settings.formats;
  // The list counts from 1: row or column 1 uses the first entry, and an index outside the list
  // gets a default CellFormat.
  if (i < 1 || i > static_cast<int>(formats.size())) return {};
  return formats[i - 1];
}

// Lays value out by the format's type as it goes into the table. A type that matches no branch
// leaves the cell as it was.
void StoreCell(GridWindow& w, int row, int col, const CellFormat& format, std::string_view value) {
  std::string_view type = format.type;
  std::string& cell = w.text(row, col);
  if (type == "D") {
    std::string date(value);
    cell = services::FormatDate(date);
  } else if (type == "A" || type == "L" || type == "K") {
    cell = value;
    if (format.justify == Justify::kRight) {
      JustifyRight(cell, format.length);
    } else if (format.justify == Justify::kCentre) {
      cell = FormatCenter(format.length, value);
    } else {
      JustifyLeft(cell, format.length);
    }
  } else if (type.ends_with('F') || type.ends_with('R') || type.ends_with('I')) {
    // A type without P has one more position for the minus sign: F with length 4 and decimals 2
    // stores 12.5 as three blanks and 12.50.
    int width = type.starts_with('P') ? format.length : format.length + 1;
    base::BcdReal number = base::BcdReal::Parse(value);
    FormatDecimal(cell, width, type.ends_with('I') ? 0 : format.decimals, number);
  }
}

// Builds a menu from rows: the first becomes the title in row 0 and the rest the choices, so
// last_row is one less than their number. RunKeyTables later extends the key mask 1 to the full
// default. In kPick mode auto_pick lets a choice's first character end the window on it.
GridWindow PickMenu(const PickMenuPlace& place, std::span<const std::string_view> rows) {
  GridWindow menu({
      .layout = GridLayout::kTitled,
      .style = place.style,
      .line_row = place.line_row,
      .left = place.left,
      .spacing = place.spacing,
      .last_row = static_cast<int>(rows.size()) - 1,
      .auto_pick = true,
      .key_tables = "1",
  });
  for (size_t r = 0; r < rows.size(); ++r) menu.text(static_cast<int>(r), 1) = rows[r];
  return menu;
}

}  // namespace toolkit
