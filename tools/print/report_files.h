// The store's report files for zeb-print: a report named as the station named it
// ("E_ACS1-20261222-090507.prn", with or without ".prn"), found under print/ in the
// store directory, or any printed file by its path; and the listing of the reports.
//
// A report is opened without following a link and must be a regular file: a link
// planted in print/ never shows another account's file.
#pragma once

#include <string>
#include <vector>

#include "platform/printer/printer.h"
#include "platform/status.h"

namespace tools::print {

// Opens the printed file name stands for, for reading: a path that is there, else a
// report of print/. *path is the one opened.
platform::Status OpenReport(const std::string& name, int* fd, std::string* path);

// One line per report, newest first: its name, when it was finished (YYYY-MM-DD
// HH:MM, local time) and its size in bytes.
std::string ReportListing(const std::vector<platform::ReportFile>& reports);

// The program part of a report's name: "E_ACS1" of "print/E_ACS1-20261222-090507.prn".
std::string ProgramOfReport(const std::string& path);

}  // namespace tools::print
