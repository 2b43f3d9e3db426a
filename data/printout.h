// Printout: reads back a printed byte stream (exactly what a printer receives, control
// texts included) as pages of lines, the way the paper would show it: for zeb-print,
// for a print queue that is sent the report as the paper would look (printout_pdf),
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
// lines, or 22 after FormShort). Nothing here writes a file or touches the printer
// texts the program has set.
//
// A report is read in bounded memory, whatever its size: a window of the stream at a
// time, and a page at a time handed on as it ends. What that bounds: a line keeps
// its first kWidestLine columns (no paper is wider; the rest is not shown), and the
// end of raster data that runs to an end text (families S and L) is looked for in the
// next kLookahead bytes only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace data::printout {

constexpr size_t kWidestLine = 480;
constexpr size_t kLookahead = 64 * 1024;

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

// The same for a printed file, open for reading: it is read from its start with
// pread (its offset is left alone), and each page goes to the sink as it ends. The
// family is found with a pass over the whole file first. A read that fails stops
// the reading and is returned, naming what, the file's name for messages.
using PageSink = std::function<void(PrintedPage&&)>;
platform::Status ReadPrintout(int fd, const std::string& what, const PageSink& sink);
platform::Status ReadPrintout(int fd, const std::string& what, PrinterFamily family,
                              const PageSink& sink);

// The printout for a reader: each page headed by a line "--- page N ---", then its
// lines in UTF-8 without trailing blanks, each ended by "\n". PageText is one page
// of it, N its number from 1.
std::string PlainText(const Printout& printout);
std::string PageText(const PrintedPage& page, size_t number);

// Code page 437 text as UTF-8.
std::string Utf8Text(std::string_view cp437);
// Code page 437 text in what a Latin-1 font shows: box-drawing characters become "-",
// "|" and "+", shades and blocks "#", letters their Latin-1 equal, the rest "?".
std::string Latin1Text(std::string_view cp437);

}  // namespace data::printout
