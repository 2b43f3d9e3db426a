// mm_report: the account summary of the store in the current directory, everyone
// by name with detail, as E$ACS1 prints it (its sort, then its report), headless,
// to the station's printer destination (ZEB_PRINTER). The same store gives the same
// bytes wherever it lies: the two-machine run compares a report made over the
// network with one made on this machine's disk.
#include <cstdio>
#include <ctime>
#include <string>

#include "ar_summary/ar_summary.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/printer_texts.h"
#include "data/sortkit/sort_kit.h"
#include "platform/files/files.h"
#include "platform/settings/clock.h"
#include "platform/terminal/headless.h"
#include "startup/file_table.h"
#include "startup/program_state.h"
#include "startup/startup.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "mm_report: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main() {
  platform::InstallHeadless();
  platform::FixClock(std::time_t{1773482400});
  startup::ProgramState state;
  startup::RunStartup(state);
  state.printer_texts = data::TextsFor(1);
  data::DepartmentNames departments;
  platform::Status status = data::LoadDepartmentNames(
      startup::ResolveFile(state.file_table, startup::kDepartmentFile), &departments);
  if (!status.ok()) return Fail(status.message());
  data::IndexOpen(ar_summary::kCustomerSlot,
                  startup::ResolveFile(state.file_table, startup::kCustomerFile));
  data::IndexOpen(ar_summary::kArSlot,
                  startup::ResolveFile(state.file_table, startup::kArTransactionFile));
  const data::FileLocation master = startup::ResolveFile(state.file_table, startup::kCustomerFile);
  const std::string sort_path = ar_summary::SortFilePath(master, 1);
  const ar_summary::ReportChoices choices{.print_everyone = true, .print_detail = true};
  uint16_t count = 0;
  status = data::sortkit::RunSort(
      ar_summary::SortRequest(ar_summary::SortOrder::kName, choices, master, sort_path, 1), &count);
  if (!status.ok()) return Fail(status.message());
  if (!ar_summary::PrintAccountSummary(state, choices, sort_path, count, departments)) {
    return Fail("the report was not printed");
  }
  platform::RemoveFile(sort_path);
  return 0;
}
