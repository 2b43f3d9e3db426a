// Printout: reads back a printed byte stream (exactly what a printer receives, control
// texts included) as pages of lines, the way the paper would show it, for zeb-print
// and for tests of the reports.
//
// The stream does not say which printer type wrote it, and the families' texts clash
// (ESC "2" ends graphics in family E and sets the form length in family S), so each
// family's control texts (data/printer_texts) are tried and the family that explains
// the stream with the fewest unknown sequences is taken. Known texts are removed and
// change the pitch, emphasis, double width and underline of what follows; any other
// escape sequence is removed by its family's grammar (ESC/P parameters, PCL
// parameterized sequences, "$"-ended sequences of family L), taking no more than the
// grammar certainly holds, so that no report text is lost; stray control bytes are
// dropped. Raster graphics data never reaches the text.
//
// A form feed ends a page, and so does a page that has run to its form length (66
// lines, or 22 after FormShort). Nothing here touches a file or the printer texts the
// program has set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools::print {

enum class Pitch { kPica, kElite, kCompressed };  // 10, 12 and about 17 characters an inch

// The families of data/printer_texts; kPlain is a printer type that sets no texts.
enum class PrinterFamily { kPlain, kE, kS, kL, kP };

struct PrintSettings {
  Pitch pitch = Pitch::kPica;  // a printer starts in its normal pitch
  bool bold = false;
  bool wide = false;
  bool underline = false;
  bool operator==(const PrintSettings&) const = default;
};

// Characters printed side by side with the same settings, as code page 437 bytes.
struct PrintedSpan {
  std::string text;
  PrintSettings settings;
  bool operator==(const PrintedSpan&) const = default;
};

struct PrintedLine {
  std::vector<PrintedSpan> spans;  // none on an empty line
  std::string Text() const;        // the spans' text run together
};

struct PrintedPage {
  std::vector<PrintedLine> lines;
  int form_length = 66;  // lines of the form the page was printed on
};

struct Printout {
  PrinterFamily family = PrinterFamily::kPlain;
  std::vector<PrintedPage> pages;  // at least one, blank for an empty stream
};

// Reads the stream with the control texts of the family that explains it best.
Printout DecodePrintout(std::string_view stream);
Printout DecodePrintout(std::string_view stream, PrinterFamily family);
PrinterFamily DetectPrinterFamily(std::string_view stream);

// The printout for a reader: each page headed by a line "--- page N ---", then its
// lines in UTF-8 without trailing blanks, each ended by "\n".
std::string PlainText(const Printout& printout);

// Code page 437 text as UTF-8.
std::string Utf8Text(std::string_view cp437);
// Code page 437 text in what a Latin-1 font shows: box-drawing characters become "-",
// "|" and "+", shades and blocks "#", letters their Latin-1 equal, the rest "?".
std::string Latin1Text(std::string_view cp437);

}  // namespace tools::print
