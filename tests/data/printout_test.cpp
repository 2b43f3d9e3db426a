/*
 * Runs printer streams through DecodePrintout and compares the pages, lines and spans that come
 * out. Most streams are put together from the texts of TextsFor, so the decoder is held to the
 * same control texts that the printer types use. Lines reduces a printout to one string for checks
 * of the text alone, while checks of pitch and emphasis compare the spans themselves. Family
 * detection, the plain text form and the character set conversions have tests of their own.
 */
#include "data/printout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/printer_texts.h"

namespace data::printout {

// Spans as a failing test shows them.
void PrintTo(const PrintedSpan& span, std::ostream* out) {
  // Indexed by the number of the enum value, so the order must match that of Pitch.
  const char* const pitches[] = {"pica", "elite", "compressed"};
  *out << testing::PrintToString(span.text) << " " << pitches[static_cast<int>(span.settings.pitch)]
       << (span.settings.bold ? " bold" : "") << (span.settings.wide ? " wide" : "")
       << (span.settings.underline ? " underline" : "");
}

}  // namespace data::printout

namespace {

using namespace data;
using namespace data::printout;

const std::string E = "\x1b";
// The count constructor keeps a zero byte: C(0) is a string of length one, where a string made
// from the literal "\0" would be empty.
std::string C(int code) {
  return std::string(1, static_cast<char>(code));
}

// Every line of every page, each ended by "|", pages ended by "#".
std::string Lines(const Printout& printout) {
  std::string text;
  for (const PrintedPage& page : printout.pages) {
    for (const PrintedLine& line : page.lines) text += line.Text() + "|";
    text += "#";
  }
  return text;
}

// The shape of the account summary: form length and compressed pitch at the start,
// header lines in bold, a form feed and line end between pages, normal pitch and a
// form feed at the end.
std::string Report(const PrinterTexts& t) {
  // Bold is turned on before a line end, so page 1 opens with an empty line and its header text is
  // at index 1. On page 2 the line end after the form feed and the one after bold_on give two
  // empty lines, which puts TOTALS at index 2. The closing form feed and line end start no third
  // page.
  return t.form_long + t.pitch_compressed + t.bold_on + "\r\n" + "TIME:10:15:00  ACME \x82" +
         "\r\n" + "CODE       NAME" + t.bold_off + "\r\n" + "=====" + "\r\n" + "C1  SMITH" +
         "\r\n" + "\f\r\n" + t.bold_on + "\r\n" + "TOTALS" + t.bold_off + "\r\n" + t.pitch_normal +
         "\f\r\n";
}

TEST(Printout, ReportOfEveryPrinterType) {
  struct Case {
    int type;
    PrinterFamily family;
    Pitch pitch;  // of the report's lines
    bool bold;    // whether the header lines come out bold
  };
  // Types 0, 12 and 15 have blank texts, so their report is bare text: no family to detect, pica
  // pitch and no bold.
  const Case cases[] = {
      {0, PrinterFamily::kPlain, Pitch::kPica, false},
      {1, PrinterFamily::kE, Pitch::kCompressed, true},
      {2, PrinterFamily::kE, Pitch::kCompressed, true},
      {3, PrinterFamily::kS, Pitch::kPica, true},  // family S has no compressed pitch
      {4, PrinterFamily::kL, Pitch::kCompressed, true},
      {5, PrinterFamily::kL, Pitch::kElite, true},  // its compressed text is the elite one
      {6, PrinterFamily::kS, Pitch::kPica, true},
      {7, PrinterFamily::kP, Pitch::kCompressed, true},
      {8, PrinterFamily::kE, Pitch::kCompressed, true},
      {9, PrinterFamily::kE, Pitch::kCompressed, true},
      {10, PrinterFamily::kE, Pitch::kElite, true},
      {11, PrinterFamily::kP, Pitch::kCompressed, true},
      {12, PrinterFamily::kPlain, Pitch::kPica, false},
      {15, PrinterFamily::kPlain, Pitch::kPica, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("printer type " + std::to_string(c.type));
    // No family is passed, so the one checked next has to come from the stream itself.
    Printout printout = DecodePrintout(Report(TextsFor(c.type)));
    EXPECT_EQ(printout.family, c.family);
    EXPECT_EQ(Lines(printout),
              "|TIME:10:15:00  ACME \x82|CODE       NAME|=====|C1  SMITH|#||TOTALS|#");
    // Fatal, because the checks below index both pages.
    ASSERT_EQ(printout.pages.size(), 2u);
    // Holds for the plain types too, whose stream sets no form length: 66 lines is also what a
    // page has without one.
    EXPECT_EQ(printout.pages[0].form_length, 66);
    const std::vector<PrintedLine>& first = printout.pages[0].lines;
    const PrintSettings header{c.pitch, c.bold};
    const PrintSettings body{c.pitch, false};
    // Text printed with unchanged settings comes out as one span, blanks included.
    EXPECT_EQ(first[1].spans, (std::vector<PrintedSpan>{{"TIME:10:15:00  ACME \x82", header}}));
    EXPECT_EQ(first[2].spans, (std::vector<PrintedSpan>{{"CODE       NAME", header}}));
    EXPECT_EQ(first[3].spans, (std::vector<PrintedSpan>{{"=====", body}}));
    EXPECT_EQ(printout.pages[1].lines[2].spans, (std::vector<PrintedSpan>{{"TOTALS", header}}));
  }
}

TEST(Printout, PitchAndEmphasisChangeWithinALine) {
  // In these types the compressed and elite texts differ. In types 2, 5, 10 and 11 they are the
  // same text, so the spans "ab" and "c" could not be told apart, and family S has neither text
  // from a blank start.
  for (int type : {1, 4, 7, 8}) {
    SCOPED_TRACE("printer type " + std::to_string(type));
    const PrinterTexts t = TextsFor(type);
    // Bold outlasts the change of pitch between "d" and "e". In family L the texts wide_off and
    // pitch_normal are the same byte, 2; the pitch is already pica when wide_off comes, so "g" is
    // pica either way.
    std::string stream = t.pitch_compressed + "ab" + t.pitch_elite + "c" + t.bold_on + "d" +
                         t.pitch_pica + "e" + t.bold_off + t.wide_on + "f" + t.wide_off +
                         t.underline_on + "g" + t.underline_off + t.pitch_normal + "h\r\n";
    Printout printout = DecodePrintout(stream);
    ASSERT_EQ(printout.pages.size(), 1u);
    const bool wide = type != 7;  // the PCL printers have no double width
    std::vector<PrintedSpan> expected = {
        {"ab", {Pitch::kCompressed}},
        {"c", {Pitch::kElite}},
        {"d", {Pitch::kElite, true}},
        {"e", {Pitch::kPica, true}},
    };
    if (wide) {
      expected.push_back({"f", {Pitch::kPica, false, true}});
    } else {
      // Still a span of its own, since bold ended just before it.
      expected.push_back({"f", {Pitch::kPica}});
    }
    expected.push_back({"g", {Pitch::kPica, false, false, true}});
    expected.push_back({"h", {Pitch::kPica}});
    EXPECT_EQ(printout.pages[0].lines[0].spans, expected);
  }
}

TEST(Printout, PagesEndAtFormFeedsAndAtTheFormLength) {
  std::string lines67;
  for (int i = 1; i <= 67; ++i) lines67 += std::to_string(i) + "\r\n";
  std::string lines66 = lines67.substr(0, lines67.find("67"));
  struct Case {
    std::string stream;
    std::string lines;
  };
  const Case cases[] = {
      {"", "#"},
      {"\f", "#"},
      {"a\fb", "a|#b|#"},
      {"a\r\n\f\fb\r\n\f\r\n", "a|##b|#"},
      {"a\r\n\f\r\n\r\n  \r\n", "a|#"},  // nothing printed after the last form feed
      {lines66 + "\f" + "x", "#x|#"},
      {lines67, "#67|#"},
      {E + "C" + C(22) + lines67, "###67|#"},  // the short form of type 8
  };
  for (const Case& c : cases) {
    Printout printout = DecodePrintout(c.stream);
    std::string shape;
    for (const PrintedPage& page : printout.pages) {
      // A full page leaves the same bare "#" as an empty one, so the shape alone does not prove
      // its length; the checks after the loop do that.
      if (page.lines.size() > 3) {
        shape += "#";  // a full page, checked below
      } else {
        for (const PrintedLine& line : page.lines) shape += line.Text() + "|";
        shape += "#";
      }
    }
    EXPECT_EQ(shape, c.lines) << testing::PrintToString(c.stream.substr(0, 20));
  }
  Printout full = DecodePrintout(lines67);
  EXPECT_EQ(full.pages[0].lines.size(), 66u);
  EXPECT_EQ(full.pages[0].lines[65].Text(), "66");
  Printout short_form = DecodePrintout(E + "C" + C(22) + lines67);
  ASSERT_EQ(short_form.pages.size(), 4u);
  EXPECT_EQ(short_form.pages[0].form_length, 22);
  EXPECT_EQ(short_form.pages[1].lines[0].Text(), "23");
}

TEST(Printout, PlainTextHeadsEachPage) {
  // Blanks at the end of a line are dropped, the empty line stays, and the bytes C9 CD BB 82
  // become UTF-8 characters. ESC E, the bold text of family E, leaves no trace in the output.
  EXPECT_EQ(PlainText(DecodePrintout("a  \r\n\r\n\xC9\xCD\xBB\x82\f" + E + "E" + "b")),
            "--- page 1 ---\na\n\n╔═╗é\n--- page 2 ---\nb\n");
}

TEST(Printout, CarriageReturnsTabsAndStrayControlBytes) {
  struct Case {
    std::string stream;
    std::string lines;
  };
  // A carriage return goes back to column 0 without ending the line, so X replaces the a of "abc".
  // A backspace steps back one column. A tab moves to column 8, which leaves seven blanks after
  // the a. A line feed alone ends the line and the next one starts at column 0. Bell, zero and 7F
  // bytes vanish. The literal is split after \x07 because the b would otherwise count as a hex
  // digit.
  const Case cases[] = {
      {"abc\rX", "Xbc|#"},
      {"abc\r  d", "abd|#"},  // a blank prints over nothing
      {"a\bb", "b|#"},
      {"a\tb", "a       b|#"},
      {"a\nb\n", "a|b|#"},
      {"a\x07"
       "b" +
           C(0) + "c" + C(0x7F) + "d",
       "abcd|#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(DecodePrintout(c.stream, PrinterFamily::kPlain)), c.lines)
        << testing::PrintToString(c.stream);
  }
}

// Sequences that are no control text of the family go, and the text around them stays.
TEST(Printout, UnknownSequencesAndGraphicsLeaveTheTextWhole) {
  // The decoder is given only the family and the stream; type appears in the failure message.
  struct Case {
    int type;  // whose texts build the stream
    PrinterFamily family;
    std::string stream;
    std::string lines;
  };
  // The 2 before W announces two data bytes. The second is an escape byte, which must be skipped
  // as data and not taken as the start of a sequence.
  const std::string pcl_data = "2W" + C(0xFF) + C(0x1B);
  // Graphics with a count skip that many bytes whatever they are: after ESC K the bytes 3 and 0
  // mean three, so "\r\nx" makes no line, and the form feed within the three bytes of "*b3W" ends
  // no page. Family S graphics run from ESC P to byte 2, but without that byte the text is kept.
  // In family L, ESC q lacking its full arguments loses just those two bytes, so ",1,x" is
  // printed.
  const Case cases[] = {
      {8, PrinterFamily::kE, "a" + E + "@b" + E + "Q" + C(80) + "c", "abc|#"},
      {8, PrinterFamily::kE, E + "C" + C(0) + C(11) + "ok" + E + "B" + C(8) + C(16) + C(0) + "!",
       "ok!|#"},
      {8, PrinterFamily::kE, E + "K" + C(3) + C(0) + "\r\nx" + E + "1\r\nok", "ok|#"},
      {2, PrinterFamily::kE, E + "A" + C(8) + E + "2" + E + "K" + C(2) + C(0) + "xy" + "ok",
       "ok|#"},
      {8, PrinterFamily::kE, E + "*" + C(39) + C(1) + C(0) + "abc" + "ok", "ok|#"},
      {8, PrinterFamily::kE, "a" + E + "\r\nb" + E, "a|b|#"},
      {6, PrinterFamily::kS, E + "P" + "xy" + C(14) + "\r\nzz" + C(2) + "ok" + E + "x!", "ok!|#"},
      {6, PrinterFamily::kS, E + "P" + "no end\r\n", "no end|#"},
      {4, PrinterFamily::kL,
       E + "x,0,$" + C(3) + "AB" + C(3) + C(14) + "\r\n" + C(3) + C(2) + "ok" + E + "q,1,2$!",
       "ok!|#"},
      {4, PrinterFamily::kL, E + "q" + "ok" + E + "q,1,x", "ok,1,x|#"},
      {7, PrinterFamily::kP,
       E + "*t75R" + E + "*r1A" + E + "*b" + pcl_data + E + "*b3W\r\n\f" + E + "*rB" + "ok",
       "ok|#"},
      {7, PrinterFamily::kP, E + "&l1O" + E + "(s12H" + E + "E" + "ok" + E + "&p2XAB!", "ok!|#"},
      {7, PrinterFamily::kP, E + "(s12 pt", "12 pt|#"},  // broken grammar: only "ESC(s" goes
      {0, PrinterFamily::kPlain, "a" + E + "xb", "ab|#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(DecodePrintout(c.stream, c.family)), c.lines)
        << "type " << c.type << " " << testing::PrintToString(c.stream);
  }
}

TEST(Printout, DetectsTheFamilyOfTheTexts) {
  for (int type = 1; type <= 11; ++type) {
    const PrinterTexts t = TextsFor(type);
    std::string stream = t.form_long + t.bold_on + "x" + t.bold_off + "\r\n";
    // Types count from 1, hence the index type - 1 below.
    const PrinterFamily expected[] = {PrinterFamily::kE, PrinterFamily::kE, PrinterFamily::kS,
                                      PrinterFamily::kL, PrinterFamily::kL, PrinterFamily::kS,
                                      PrinterFamily::kP, PrinterFamily::kE, PrinterFamily::kE,
                                      PrinterFamily::kE, PrinterFamily::kP};
    EXPECT_EQ(DetectPrinterFamily(stream), expected[type - 1]) << "printer type " << type;
  }
  // Line ends and form feeds alone point to no family.
  EXPECT_EQ(DetectPrinterFamily("plain\r\n\f"), PrinterFamily::kPlain);
}

TEST(Printout, CharacterSets) {
  EXPECT_EQ(Utf8Text("\xC9\xCD\xBB\x82 a"), "╔═╗é a");
  // One byte out for each byte in: single and double box lines become +, - and |, shades become #,
  // and E0, which finds no match, becomes ?. FF becomes a blank, which with the blank after it
  // makes the two before the a.
  EXPECT_EQ(Latin1Text("\xC9\xCD\xBB\xBA\xB3\xC4\xC5\x82\xB0\xDB\xE0\xE1\xF8\xFA\xF2\xFF a"),
            "+-+||-+\xE9##?\xDF\xB0\xB7>  a");
}

}  // namespace
