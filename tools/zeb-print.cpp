// zeb-print: shows a printed file, the bytes a station sent to its printer (a report
// under print/ in the store directory, or any file that ZEB_PRINTER named).
//
//   zeb-print FILE                the printout as plain text (UTF-8) on standard
//                                 output, control texts removed, each page headed by
//                                 a line "--- page N ---"
//   zeb-print --pdf OUT.pdf FILE  the printout as a PDF: one page per form (letter,
//                                 66 lines at 6 to the inch), in Courier at the pitch
//                                 the printer was set to, Courier-Bold where emphasis
//                                 was on
//
// The PDF is made whole in memory and then takes OUT's place, so a failure never
// leaves half a PDF there.
#include <hpdf.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "platform/version.h"
#include "tools/print/printout.h"

namespace {

constexpr const char* kUsage =
    "usage: zeb-print FILE\n"
    "       zeb-print --pdf OUT.pdf FILE\n"
    "Shows FILE, the bytes a report sent to the printer, as plain text: control texts\n"
    "removed, each page headed by a line \"--- page N ---\". With --pdf, writes OUT.pdf\n"
    "instead: one letter page per form, in Courier at the pitch the printer was set to\n"
    "(pica 10, elite 12, compressed 17 characters an inch), bold where it was set.\n";

constexpr double kPageWidth = 612;  // 8.5 inches
constexpr double kLineHeight = 12;  // 6 lines an inch
constexpr double kLeftMargin = 36;
constexpr double kDescent = 3;      // of the baseline above the bottom of its line
constexpr double kCourierEm = 0.6;  // a Courier character is 0.6 of the font size wide

double CharactersPerInch(tools::print::Pitch pitch) {
  switch (pitch) {
    case tools::print::Pitch::kElite:
      return 12;
    case tools::print::Pitch::kCompressed:
      return 120.0 / 7;  // the dot-matrix printers' 17.1
    case tools::print::Pitch::kPica:
      break;
  }
  return 10;
}

// The library reports every failure here; the first one is the one worth telling.
struct PdfFailure {
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void OnPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
  auto* failure = static_cast<PdfFailure*>(user_data);
  // Reading the finished document out of its memory stream ends on "end of stream".
  if (error == HPDF_STREAM_EOF || failure->error != HPDF_OK) return;
  failure->error = error;
  failure->detail = detail;
}

struct Underline {
  double from, to, y;
};

void DrawPage(HPDF_Page page, const tools::print::PrintedPage& printed, HPDF_Font regular,
              HPDF_Font bold) {
  const double height = printed.form_length * kLineHeight;
  HPDF_Page_SetWidth(page, kPageWidth);
  HPDF_Page_SetHeight(page, height);
  std::vector<Underline> underlines;
  HPDF_Page_BeginText(page);
  for (size_t n = 0; n < printed.lines.size(); ++n) {
    const double baseline = height - (n + 1) * kLineHeight + kDescent;
    double x = kLeftMargin;
    for (const tools::print::PrintedSpan& span : printed.lines[n].spans) {
      const double cpi = CharactersPerInch(span.settings.pitch);
      const double width = 72 / cpi * (span.settings.wide ? 2 : 1) * span.text.size();
      if (span.text.find_first_not_of(' ') != std::string::npos) {
        HPDF_Page_SetFontAndSize(page, span.settings.bold ? bold : regular, 72 / cpi / kCourierEm);
        HPDF_Page_SetHorizontalScalling(page, span.settings.wide ? 200 : 100);
        HPDF_Page_TextOut(page, x, baseline, tools::print::Latin1Text(span.text).c_str());
      }
      if (span.settings.underline) underlines.push_back({x, x + width, baseline - 1.5});
      x += width;
    }
  }
  HPDF_Page_EndText(page);
  for (const Underline& line : underlines) {
    HPDF_Page_SetLineWidth(page, 0.6);
    HPDF_Page_MoveTo(page, line.from, line.y);
    HPDF_Page_LineTo(page, line.to, line.y);
    HPDF_Page_Stroke(page);
  }
}

platform::Status MakePdf(const tools::print::Printout& printout, const std::string& title,
                         std::string* pdf_bytes) {
  PdfFailure failure;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, void (*)(HPDF_Doc)> pdf(
      HPDF_New(OnPdfError, &failure), HPDF_Free);
  if (!pdf) return platform::Status::Error("The PDF library cannot start (out of memory)");
  HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf.get(), HPDF_INFO_CREATOR, "zeb-print");
  HPDF_SetInfoAttr(pdf.get(), HPDF_INFO_TITLE, title.c_str());
  HPDF_Font regular = HPDF_GetFont(pdf.get(), "Courier", "WinAnsiEncoding");
  HPDF_Font bold = HPDF_GetFont(pdf.get(), "Courier-Bold", "WinAnsiEncoding");
  for (const tools::print::PrintedPage& page : printout.pages) {
    if (failure.error != HPDF_OK) break;
    DrawPage(HPDF_AddPage(pdf.get()), page, regular, bold);
  }
  if (failure.error == HPDF_OK) HPDF_SaveToStream(pdf.get());
  if (failure.error == HPDF_OK) {
    HPDF_UINT32 size = HPDF_GetStreamSize(pdf.get());
    pdf_bytes->assign(size, '\0');
    HPDF_UINT32 read = size;
    HPDF_ReadFromStream(pdf.get(), reinterpret_cast<HPDF_BYTE*>(pdf_bytes->data()), &read);
    if (failure.error == HPDF_OK && read != size) failure.error = HPDF_STREAM_EOF;
  }
  if (failure.error != HPDF_OK) {
    char codes[48];
    std::snprintf(codes, sizeof(codes), "error %04X, detail %u",
                  static_cast<unsigned>(failure.error), static_cast<unsigned>(failure.detail));
    return platform::Status::Error("The PDF library failed (" + std::string(codes) + ")");
  }
  return platform::Status::Ok();
}

int Fail(const std::string& message) {
  std::cerr << "zeb-print: " << message << "\n";
  return 1;
}

int ShowText(const tools::print::Printout& printout) {
  std::cout << tools::print::PlainText(printout);
  std::cout.flush();
  if (!std::cout) return Fail("cannot write the standard output");
  return 0;
}

int WritePdf(const tools::print::Printout& printout, const std::string& file,
             const std::string& out) {
  std::error_code unknown;
  if (std::filesystem::equivalent(out, file, unknown)) {
    return Fail(out + " is the printed file itself; name another file for the PDF");
  }
  std::string pdf;
  platform::Status status =
      MakePdf(printout, std::filesystem::path(file).filename().string(), &pdf);
  if (status.ok()) status = platform::WriteHostFile(out, pdf);
  if (!status.ok()) return Fail(status.message());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--version") return platform::PrintVersion("zeb-print");
  if (argc == 2 && (first == "-h" || first == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  const bool text = argc == 2 && !first.starts_with("-");
  const bool pdf = argc == 4 && first == "--pdf";
  if (!text && !pdf) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string file = argv[argc - 1];
  std::string stream;
  platform::Status read = platform::ReadHostFile(file, &stream);
  if (!read.ok()) return Fail(read.message());
  tools::print::Printout printout = tools::print::DecodePrintout(stream);
  return pdf ? WritePdf(printout, file, argv[2]) : ShowText(printout);
}
