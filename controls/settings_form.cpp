#include "controls/settings_form.h"

#include <vector>

#include "base/bcd_real.h"
#include "data/settings_file.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"

namespace controls {
namespace {

using toolkit::GridLayout;
using toolkit::GridStyle;
using toolkit::GridWindow;

const char kEditHint[] = "Edit Any Settings, then press <Esc>";
const char kInvalidRange[] = "* Invalid Range *";
// Esc, Enter, the arrows and Tab, PgUp, PgDn end the form; no printable key does.
const char kFormKeys[] = "10040070";
// A cell that begins with 01h cannot be edited.
const char kFixedCell[] = "\x01                         ";

const char kCannotRead[] = " * Cannot Read ";
const char kCannotWrite[] = " * Cannot Write ";
const char kNotSaved[] = " - Not Saved * ";

const RangeCheck* FirstRefused(const SettingsForm& form, const std::vector<std::string>& stored) {
  for (const RangeCheck& check : form.checks) {
    base::BcdReal value = base::BcdReal::Parse(stored[static_cast<size_t>(check.row - 1)]);
    if (value < check.low || value > check.high) return &check;
  }
  return nullptr;
}

}  // namespace

void ShowUnreadable(const std::string& path) {
  toolkit::ShowNotice(kCannotRead + path + " * ");
  toolkit::WaitEsc();
}

void ShowNotSaved(const std::string& path) {
  toolkit::ShowNotice(kCannotWrite + path + kNotSaved);
  toolkit::WaitEsc();
}

std::string ShownValue(const FormRow& row, const std::string& line) {
  std::string text = line;
  int kind = toolkit::kFormatText;
  switch (row.shown) {
    case ShownAs::kText:
      toolkit::FormatLeft(kind, row.format.length, 0, text);
      return text;
    case ShownAs::kNumber:
      kind = toolkit::kFormatNumberText;
      toolkit::FormatRight(kind, row.format.length, 0, text);
      return text;
    case ShownAs::kAsStored:
      return text;
    case ShownAs::kYesNo:
      return data::YesNoShown(data::IntegerValue(line));
    case ShownAs::kHeading:
      return kFixedCell;
  }
  return text;
}

std::string StoredValue(const FormRow& row, const std::string& line, const std::string& cell) {
  if (row.shown == ShownAs::kYesNo) return data::IntegerLine(data::YesNoStored(cell));
  return cell == ShownValue(row, line) ? line : cell;
}

void RunSettingsForm(const SettingsForm& form, const LineReader& read, const LineWriter& store) {
  int n = static_cast<int>(form.rows.size());
  std::vector<toolkit::CellFormat> formats;
  for (const FormRow& row : form.rows) formats.push_back(row.format);
  GridWindow window({
      .layout = GridLayout::kLabels,
      .style = GridStyle::kSingleReverse,
      .line_row = form.line_row,
      .left = form.left,
      .spacing = 1,
      .last_row = n,
      .key_tables = kFormKeys,
      .formats_by = toolkit::FormatsBy::kRow,
      .formats = formats,
  });
  window.text(0, 0) = form.heading;
  window.text(0, 1) = form.title;
  std::vector<std::string> lines;
  for (int r = 1; r <= n; ++r) {
    const FormRow& row = form.rows[static_cast<size_t>(r - 1)];
    lines.push_back(row.shown == ShownAs::kHeading ? "" : read(row.line));
    window.text(r, 0) = row.label;
    window.text(r, 1) = ShownValue(row, lines.back());
  }

  std::vector<std::string> stored(static_cast<size_t>(n));
  for (;;) {
    toolkit::ShowNotice("");
    toolkit::ShowStatus(kEditHint);
    toolkit::RunGrid(window, toolkit::RunMode::kEdit);
    for (int r = 1; r <= n; ++r) {
      stored[static_cast<size_t>(r - 1)] =
          StoredValue(form.rows[static_cast<size_t>(r - 1)], lines[static_cast<size_t>(r - 1)],
                      window.text(r, 1));
    }
    const RangeCheck* refused = FirstRefused(form, stored);
    if (refused == nullptr) break;
    toolkit::ShowNotice(kInvalidRange);
    toolkit::WaitEsc();
    window.row = refused->row;
  }
  for (int r = 1; r <= n; ++r) {
    const FormRow& row = form.rows[static_cast<size_t>(r - 1)];
    if (row.shown != ShownAs::kHeading) store(row.line, stored[static_cast<size_t>(r - 1)]);
  }
}

}  // namespace controls
