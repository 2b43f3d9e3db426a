// A/R control: the store's statement messages, finance-charge notices, billing
// cycle, statement form and width, percentage rate and minimum charge, on one form.
// The A/R control file is locked for the whole edit and written back whole when the
// form is left; the lines the form does not show go back as they were read.
#include <array>
#include <string>

#include "controls/control_locks.h"
#include "controls/control_settings.h"
#include "controls/settings_form.h"
#include "data/control_files.h"
#include "services/station_settings.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace controls {
namespace {

using toolkit::CellFormat;
using toolkit::Justify;

const char kLocked[] = " * A/R Control File Locked * ";
const char kTitle[] = "A/R Control";
const char kHeading[] = "A/R Control      STATEMENTS";

const CellFormat kMessage = {.type = "A", .length = 50};
const std::array<FormRow, 11> kRows = {{
    // The three message rows carry the same label; their order numbers them.
    {"Message 1:", kMessage, ShownAs::kText, data::kStatementMessage1},
    {"Message 1:", kMessage, ShownAs::kText, data::kStatementMessage2},
    {"Message 1:", kMessage, ShownAs::kText, data::kStatementMessage3},
    {"Past Due Notice:", kMessage, ShownAs::kText, data::kPastDueNotice},
    {"PTD Fin. Charge Notice:", kMessage, ShownAs::kText, data::kFinanceChargeNotice},
    {"Days in Billing Cycle:",
     {"PI", 2, 0, Justify::kRight},
     ShownAs::kNumber,
     data::kBillingCycleDays},
    {"Use Preprinted Forms? (Y,N)",
     {"L", 1, 0, Justify::kLeft},
     ShownAs::kYesNo,
     data::kPreprintedForms},
    {"1=Condensed 2=Elite 3=Pica:",
     {"PI", 1, 0, Justify::kRight},
     ShownAs::kNumber,
     data::kStatementWidth},
    {"FINANCE CHARGES", {}, ShownAs::kHeading, 0},
    {"Annual Percentage Rate: %",
     {"PI", 2, 0, Justify::kRight},
     ShownAs::kNumber,
     data::kPercentageRate},
    {"Minimum Customer Charge: $$",
     {"PF", 2, 2, Justify::kRight},
     ShownAs::kAsStored,
     data::kMinimumCharge},
}};
constexpr int kWidthRow = 8;
const std::array<RangeCheck, 1> kChecks = {{{kWidthRow, 1, 3}}};

const SettingsForm kForm = {
    .line_row = 5,
    .left = 30,
    .heading = kHeading,
    .title = std::string(50, ' '),
    .rows = kRows,
    .checks = kChecks,
};

// The A/R control file as its form sees it: every line by its own number.
class ArControlLines : public FormLines {
 public:
  ArControlLines(const std::string& path, data::SettingsFile& file) : path_(path), file_(file) {}
  const std::string& Path() const override { return path_; }
  const std::string& Line(int line) const override { return file_.Line(line); }
  void SetLine(int line, std::string value) override { file_.SetLine(line, std::move(value)); }
  int FileLine(int line) const override { return line; }
  bool Missing(int line) const override { return file_.Missing(line); }

 private:
  const std::string& path_;
  data::SettingsFile& file_;
};

}  // namespace

void EditArControl(const startup::ProgramState& state) {
  std::string path = startup::ResolveFile(state.file_table, startup::kArControlFile).data_path;
  if (!BeginSettingsEdit(path, kLocked)) return;
  data::SettingsFile settings;
  platform::Status status = data::LoadArControl(path, &settings);
  if (!status.ok()) {
    ShowUnreadable(path, status);
    ReleaseSettingsFile(path);
    return;
  }
  toolkit::ShowTitle(kTitle, state.settings[services::kStoreHeading], state.today_text);
  toolkit::ClearBlock(2, 1, 25, 80);
  ArControlLines lines(path, settings);
  RunSettingsForm(kForm, lines);
  status = VerifySettingsFile();
  if (status.ok()) status = data::SaveArControl(path, settings);
  if (!status.ok()) ShowNotSaved(path, status);
  ReleaseSettingsFile(path);
}

}  // namespace controls
