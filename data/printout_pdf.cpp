/*
 * Turns decoded printer pages into a PDF held in memory, using libharu. PrintedFilePdf has
 * ReadPrintout hand over each page as it ends, AddPage draws it at once, and Finish serializes the
 * document after the last page. Library failures arrive through a callback that records them in
 * the writer's Document, and the methods consult that record instead of return values.
 */
#include "data/printout_pdf.h"

#include <hpdf.h>

#include <cstdio>
#include <vector>

namespace data::printout {
namespace {

constexpr double kPageWidth = 612;  // 8.5 inches
constexpr double kLineHeight = 12;  // 6 lines an inch
constexpr double kLeftMargin = 36;
constexpr double kDescent = 3;      // of the baseline above the bottom of its line
constexpr double kCourierEm = 0.6;  // a Courier character is 0.6 of the font size wide

// Sets the column width: compressed gives 72 / (120 / 7) = 4.2 points, so 125 columns take 525
// points and end at 561 with the left margin, inside the 612 of the page.
double CharactersPerInch(Pitch pitch) {
  switch (pitch) {
    case Pitch::kElite:
      return 12;
    case Pitch::kCompressed:
      return 120.0 / 7;  // the dot-matrix printers' 17.1
    case Pitch::kPica:
      break;
  }
  return 10;
}

// The library reports every failure here; the first one is the one worth telling.
struct PdfFailure {
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = 0;
};

// Returns normally, so the code after a failed library call still runs; AddPage and Finish check
// the record before they go on.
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

void DrawPage(HPDF_Page page, const PrintedPage& printed, HPDF_Font regular, HPDF_Font bold) {
  const double height = printed.form_length * kLineHeight;
  HPDF_Page_SetWidth(page, kPageWidth);
  HPDF_Page_SetHeight(page, height);
  // Collected during the text and drawn after EndText, because PDF allows no path drawing inside a
  // text object.
  std::vector<Underline> underlines;
  HPDF_Page_BeginText(page);
  for (size_t n = 0; n < printed.lines.size(); ++n) {
    // PDF measures y upwards from the bottom edge. On a 66-line form (792 points) the first line's
    // baseline is 792 - 12 + 3 = 783 and the last one's is 3.
    const double baseline = height - (n + 1) * kLineHeight + kDescent;
    double x = kLeftMargin;
    for (const PrintedSpan& span : printed.lines[n].spans) {
      const double cpi = CharactersPerInch(span.settings.pitch);
      // One byte is one column, as code page 437 text has no longer characters; pica takes 7.2
      // points a column, 14.4 when wide.
      const double width = 72 / cpi * (span.settings.wide ? 2 : 1) * span.text.size();
      // A blank span draws no text but still moves x and can be underlined.
      if (span.text.find_first_not_of(' ') != std::string::npos) {
        // The font size follows from the column width: 7.2 / 0.6 = 12 points for pica, 10 for
        // elite, 7 for compressed.
        HPDF_Page_SetFontAndSize(page, span.settings.bold ? bold : regular, 72 / cpi / kCourierEm);
        // Stretches the characters sideways only. The setting lasts until changed, so normal spans
        // must put back 100.
        HPDF_Page_SetHorizontalScalling(page, span.settings.wide ? 200 : 100);
        HPDF_Page_TextOut(page, x, baseline, Latin1Text(span.text).c_str());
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

}  // namespace

// The fonts belong to pdf and go with it in HPDF_Free.
struct PdfWriter::Document {
  PdfFailure failure;
  HPDF_Doc pdf = nullptr;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
};

PdfWriter::PdfWriter(const std::string& title) : document_(std::make_unique<Document>()) {
  Document& d = *document_;
  // The library keeps this pointer for its callback, so failure lives beside pdf in the heap
  // object.
  d.pdf = HPDF_New(OnPdfError, &d.failure);
  if (d.pdf == nullptr) return;
  HPDF_SetCompressionMode(d.pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(d.pdf, HPDF_INFO_CREATOR, "zeb-print");
  HPDF_SetInfoAttr(d.pdf, HPDF_INFO_TITLE, Latin1Text(title).c_str());
  // WinAnsi agrees with Latin-1 on the characters Latin1Text produces.
  d.regular = HPDF_GetFont(d.pdf, "Courier", "WinAnsiEncoding");
  d.bold = HPDF_GetFont(d.pdf, "Courier-Bold", "WinAnsiEncoding");
}

PdfWriter::~PdfWriter() {
  if (document_->pdf != nullptr) HPDF_Free(document_->pdf);
}

void PdfWriter::AddPage(const PrintedPage& page) {
  Document& d = *document_;
  if (d.pdf == nullptr || d.failure.error != HPDF_OK) return;
  DrawPage(HPDF_AddPage(d.pdf), page, d.regular, d.bold);
}

// A failure up to and including the save leaves *pdf as it was.
platform::Status PdfWriter::Finish(std::string* pdf) {
  Document& d = *document_;
  if (d.pdf == nullptr)
    return platform::Status::Error("The PDF library cannot start (out of memory)");
  if (d.failure.error == HPDF_OK) HPDF_SaveToStream(d.pdf);
  if (d.failure.error == HPDF_OK) {
    HPDF_UINT32 size = HPDF_GetStreamSize(d.pdf);
    pdf->assign(size, '\0');
    // Holds the buffer size going in and the bytes copied coming out.
    HPDF_UINT32 read = size;
    HPDF_ReadFromStream(d.pdf, reinterpret_cast<HPDF_BYTE*>(pdf->data()), &read);
    // OnPdfError ignores end of stream, so a short copy is recorded here by hand.
    if (d.failure.error == HPDF_OK && read != size) d.failure.error = HPDF_STREAM_EOF;
  }
  if (d.failure.error != HPDF_OK) {
    char codes[48];
    std::snprintf(codes, sizeof(codes), "error %04X, detail %u",
                  static_cast<unsigned>(d.failure.error), static_cast<unsigned>(d.failure.detail));
    return platform::Status::Error("The PDF library failed (" + std::string(codes) + ")");
  }
  return platform::Status::Ok();
}

platform::Status PrintedFilePdf(int fd, const std::string& what, const std::string& title,
                                std::string* pdf) {
  PdfWriter writer(title);
  platform::Status read =
      ReadPrintout(fd, what, [&writer](PrintedPage&& page) { writer.AddPage(page); });
  // A read error discards the pages drawn so far; a PDF failure shows up only in Finish, after the
  // whole file has been read.
  if (!read.ok()) return read;
  return writer.Finish(pdf);
}

}  // namespace data::printout
