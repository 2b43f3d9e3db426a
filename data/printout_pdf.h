// A printout as a PDF, the paper as the printer would have printed it: one page per
// form (letter width, as tall as the form's lines at 6 to the inch: 66 lines make 11
// inches), in Courier at the pitch the printer was set to (pica 10, elite 12,
// compressed about 17 characters an inch), Courier-Bold where emphasis was on, twice
// as wide in double width, underlined where underline was on. Text is drawn in the
// Latin-1 the PDF's standard fonts hold (box-drawing characters as "-", "|", "+").
//
// Written through libharu, which keeps the document in memory until it is finished;
// the pages come one at a time, so a printed file is never held whole.
#pragma once

#include <memory>
#include <string>

#include "data/printout.h"
#include "platform/status.h"

namespace data::printout {

class PdfWriter {
 public:
  explicit PdfWriter(const std::string& title);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void AddPage(const PrintedPage& page);
  // The whole document, or the library's first failure.
  platform::Status Finish(std::string* pdf);

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

// The PDF of a printed file open for reading (read as ReadPrintout reads it; what
// names it in messages), titled title.
platform::Status PrintedFilePdf(int fd, const std::string& what, const std::string& title,
                                std::string* pdf);

}  // namespace data::printout
