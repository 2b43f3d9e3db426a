// What a new store (not the demo) starts with beside its empty data files: the
// files every program reads that an empty file cannot stand for, with values the
// editors accept, so that each screen of the four programs opens and can be left
// on a store made a minute ago. The A/R control settings (statements in elite
// print, a 30-day billing cycle, no finance charge), every station's retail
// controls (a printer, tickets in condensed print, the due date asked and printed,
// nothing else attached), and an operator list with no operators yet.
#pragma once

#include "platform/status.h"
#include "startup/file_table.h"

namespace tools::setup {

platform::Status WriteNewStoreFiles(const startup::FileTableContents& table, int stations);

}  // namespace tools::setup
