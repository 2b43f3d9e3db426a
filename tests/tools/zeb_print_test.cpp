// zeb-print run as the installed program; its PDF read back with the poppler tools.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/printer_texts.h"
#include "tests/support/temp_store.h"

namespace {

using namespace data;

// Runs a shell command in the store directory; returns its exit code.
int Shell(const std::string& command) {
  // std::system gives back a wait status, not an exit code, so it has to be decoded. A shell ended
  // by a signal yields -1, which equals none of the codes the tests expect (0, 1 or 2).
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kZebPrint = std::string(ZEB_BIN_DIR) + "/zeb-print";
// Without a space in it, the rule counts as a single word, so WordWidth can measure all 125
// columns at once.
const std::string kRule(125, '=');

// Three pages of a PCL printer (type 7) as the account summary prints them: compressed
// pitch, bold headers, a form feed and line end between pages, and a last page in
// normal pitch.
std::string Fixture() {
  const PrinterTexts t = TextsFor(7);
  std::string stream = t.form_long + t.pitch_compressed;
  for (int page = 1; page <= 2; ++page) {
    // Bold goes on before the line end, so that line end leaves an empty first line on the page.
    // The bytes C9 CD BB and 82 are in the printer's character set; the tests expect them back as
    // a box top and an e acute.
    stream += t.bold_on + "\r\n" +
              "TIME:10:15:00     ACME CLEANERS     PAGE: " + std::to_string(page) + t.bold_off +
              "\r\n" + kRule + "\r\n" + "C" + std::to_string(page) +
              "  SMITH \xC9\xCD\xBB \x82  25.00\r\n" + "\f\r\n";
  }
  // The stream ends with a form feed and a line end, yet only three pages are expected: what
  // follows the last form feed must not open a fourth.
  stream += t.pitch_normal + t.bold_on + "TOTALS" + t.bold_off + "  xxxxxxxxxx\r\n\f\r\n";
  return stream;
}

// The pages' lines as zeb-print shows them, box characters as a given character set has them.
std::vector<std::string> ExpectedPages(const std::string& box, const std::string& e_acute) {
  std::vector<std::string> pages;
  for (int page = 1; page <= 2; ++page) {
    // Page 2 starts with one more empty line than page 1, because the line end sent after a form
    // feed already belongs to the new page.
    pages.push_back(std::string(page == 1 ? "" : "\n") +
                    "\nTIME:10:15:00     ACME CLEANERS     PAGE: " + std::to_string(page) + "\n" +
                    kRule + "\nC" + std::to_string(page) + "  SMITH " + box + " " + e_acute +
                    "  25.00\n");
  }
  pages.push_back("\nTOTALS  xxxxxxxxxx\n");
  return pages;
}

// Splitting on white space drops the spacing and line breaks that pdftotext chooses for itself, so
// only the words and their order are compared.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The width in points of the first word of the -bbox output that is exactly word.
double WordWidth(const std::string& bbox, const std::string& word) {
  // The closing tag is part of the search, so a longer word that merely ends the same way is not
  // taken. A missing word gives -1, which fails the width checks.
  size_t end = bbox.find(">" + word + "</word>");
  if (end == std::string::npos) return -1;
  size_t start = bbox.rfind("<word", end);
  auto number = [&](const std::string& name) {
    size_t at = bbox.find(name + "=\"", start);
    // The 2 skips the equals sign and the opening quote; stod then stops by itself at the closing
    // quote.
    return std::stod(bbox.substr(at + name.size() + 2));
  };
  return number("xMax") - number("xMin");
}

TEST(ZebPrint, ShowsThePrintoutAsPlainText) {
  testing_support::TempStore store;
  store.Write("report.prn", Fixture());
  ASSERT_EQ(Shell(kZebPrint + " report.prn >out 2>err"), 0) << store.Read("err");
  std::string expected;
  std::vector<std::string> pages = ExpectedPages("╔═╗", "é");
  for (size_t page = 0; page < pages.size(); ++page) {
    expected += "--- page " + std::to_string(page + 1) + " ---\n" + pages[page];
  }
  EXPECT_EQ(store.Read("out"), expected);
  EXPECT_EQ(store.Read("err"), "");
}

TEST(ZebPrint, WritesAPdfPagePerFormAtThePrintersPitch) {
  testing_support::TempStore store;
  store.Write("report.prn", Fixture());
  // The target exists already, so the run has to replace it; pdfinfo could not read these old
  // bytes.
  store.Write("report.pdf", "an older PDF");
  ASSERT_EQ(Shell(kZebPrint + " --pdf report.pdf report.prn >out 2>err"), 0) << store.Read("err");
  EXPECT_EQ(store.Read("out"), "");

  ASSERT_EQ(Shell("pdfinfo report.pdf >info"), 0);
  std::string info = store.Read("info");
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;

  ASSERT_EQ(Shell("pdftotext report.pdf text"), 0);
  std::string text = store.Read("text");
  std::vector<std::string> expected = ExpectedPages("+-+", "\xC3\xA9");
  for (size_t page = 0; page < expected.size(); ++page) {
    // pdftotext ends each page with a form feed, so the loop cuts one page off the front at a
    // time, and no words may be left after the third.
    size_t end = text.find('\f');
    ASSERT_NE(end, std::string::npos) << "page " << page + 1;
    EXPECT_EQ(Words(text.substr(0, end)), Words(expected[page])) << "page " << page + 1;
    text.erase(0, end + 1);
  }
  EXPECT_EQ(Words(text), std::vector<std::string>());

  ASSERT_EQ(Shell("pdffonts report.pdf >fonts"), 0);
  std::string fonts = store.Read("fonts");
  // The line start before the name and the space after it keep Courier-Bold from passing for plain
  // Courier.
  EXPECT_NE(fonts.find("\nCourier-Bold "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("\nCourier "), std::string::npos) << fonts;

  // 125 characters of compressed pitch (120/7 an inch), 10 of pica.
  ASSERT_EQ(Shell("pdftotext -bbox report.pdf bbox.html"), 0);
  std::string bbox = store.Read("bbox.html");
  // 125 characters at 120/7 to the inch are 7.29 inches, or 525 points; ten pica characters are
  // one inch, or 72 points. Dividing by 120.0 last avoids integer truncation.
  EXPECT_NEAR(WordWidth(bbox, kRule), 125 * 72 * 7 / 120.0, 1);
  EXPECT_NEAR(WordWidth(bbox, "xxxxxxxxxx"), 72, 1);
}

TEST(ZebPrint, BadInputGivesOneMessageAndLeavesFilesAlone) {
  testing_support::TempStore store;
  store.Write("report.prn", Fixture());
  store.Write("kept.pdf", "an older PDF");
  // One directory serves two cases, as a file to read and as a PDF to write.
  std::filesystem::create_directory(store.path() + "/folder.pdf");
  struct Case {
    std::string arguments;
    std::string message;
  };
  // The last case spells the input's name differently, so comparing the two arguments as text
  // would not catch it.
  const Case cases[] = {
      {"missing.prn", "zeb-print: Cannot read missing.prn: No such file or directory\n"},
      {"--pdf kept.pdf missing.prn",
       "zeb-print: Cannot read missing.prn: No such file or directory\n"},
      {"folder.pdf", "zeb-print: Cannot read folder.pdf: Is a directory\n"},
      {"--pdf nowhere/out.pdf report.prn",
       "zeb-print: Cannot write nowhere/out.pdf: No such file or directory\n"},
      {"--pdf folder.pdf report.prn", "zeb-print: Cannot write folder.pdf: Is a directory\n"},
      {"--pdf ./report.prn report.prn",
       "zeb-print: ./report.prn is the printed file itself; name another file for the PDF\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(kZebPrint + " " + c.arguments + " >out 2>err"), 1) << c.arguments;
    EXPECT_EQ(store.Read("err"), c.message);
    EXPECT_EQ(store.Read("out"), "");
  }
  EXPECT_EQ(store.Read("kept.pdf"), "an older PDF");
  EXPECT_EQ(store.Read("report.prn"), Fixture());
  EXPECT_TRUE(std::filesystem::is_directory(store.path() + "/folder.pdf"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(store.path())) {
    left.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so the names are sorted before comparing. The shell's
  // redirections made out and err.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"err", "folder.pdf", "kept.pdf", "out", "report.prn"}))
      << "no temporary PDF left behind";

  // Every write to /dev/full fails for lack of space, so the tool must notice that its output was
  // lost and not exit with 0.
  EXPECT_EQ(Shell(kZebPrint + " report.prn >/dev/full 2>err"), 1);
  EXPECT_EQ(store.Read("err"), "zeb-print: cannot write the standard output\n");
}

TEST(ZebPrint, UsageOnWrongArguments) {
  testing_support::TempStore store;
  for (const char* arguments : {"", "--pdf", "--pdf out.pdf", "a b", "a b c", "--bogus", "-x"}) {
    EXPECT_EQ(Shell(kZebPrint + " " + arguments + " >out 2>err"), 2) << arguments;
    // rfind from position 0 matches only at the very start, so the usage text must come first in
    // err.
    EXPECT_EQ(store.Read("err").rfind("usage: zeb-print FILE\n", 0), 0u) << arguments;
  }
  EXPECT_EQ(Shell(kZebPrint + " --help >out 2>err"), 0);
  EXPECT_NE(store.Read("out").find("--- page N ---"), std::string::npos);
}

}  // namespace
