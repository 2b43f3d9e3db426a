/*
 * Builds the control texts of a printer type by writing over the PrinterTexts value passed in.
 * TextsFor picks the type; a family function sets the shared texts, and derived types then replace
 * single fields, so the family call has to come first. A field nobody assigns keeps the caller's
 * text.
 */
#include "data/printer_texts.h"

namespace data {

namespace {

const std::string kEsc = "\x1b";

// The count form of the constructor gives one byte whatever the code, and a string, so that +
// joins it to its neighbours.
std::string Chr(int code) {
  return std::string(1, static_cast<char>(code));
}

void FamilyE(PrinterTexts& t) {
  t.form_short = kEsc + "C" + Chr(22);
  t.form_long = kEsc + "C" + Chr(66);
  t.pitch_normal = Chr(18);
  t.pitch_compressed = Chr(15);
  t.pitch_elite = kEsc + ":";
  t.pitch_pica = Chr(18);
  t.wide_on = kEsc + "W1";
  t.wide_off = kEsc + "W0";
  t.bold_on = kEsc + "E";
  t.bold_off = kEsc + "F";
  t.underline_on = kEsc + "-1";
  t.underline_off = kEsc + "-0";
  t.graphics_start = kEsc + "K";
  t.graphics_line_end = kEsc + "1" + Chr(13) + Chr(10);
  t.graphics_end = kEsc + "2";
}

// Runs after the family texts: pitch_normal stays CHR 18 while pica becomes ESC "P".
void Type1(PrinterTexts& t) {
  FamilyE(t);
  t.pitch_elite = kEsc + "M";
  t.pitch_pica = kEsc + "P";
}

// Family S sets no elite pitch: its compressed pitch takes whatever the elite text holds.
void FamilyS(PrinterTexts& t) {
  t.form_short = kEsc + "2" + Chr(22);
  t.form_long = kEsc + "2" + Chr(66);
  t.pitch_normal = kEsc + "6";
  t.pitch_pica = kEsc + "6";
  // Read from the incoming value: empty at program start, but ESC "M" when type 1's texts were set
  // before.
  t.pitch_compressed = t.pitch_elite;
  t.bold_on = kEsc + "7";
  t.bold_off = kEsc + "9";
  t.wide_on = kEsc + "C";
  t.wide_off = kEsc + "Z";
  t.underline_on = kEsc + "U";
  t.underline_off = kEsc + "V";
  t.graphics_start = kEsc + "P";
  t.graphics_end = Chr(2);
  t.graphics_line_end = Chr(14);
}

void FamilyL(PrinterTexts& t) {
  // The first number is 8 for each line: 22 * 8 = 176, and below 66 * 8 = 528.
  t.form_short = kEsc + "L,176,175,$";
  t.form_long = kEsc + "L,528,527,$";
  t.pitch_normal = Chr(2);
  t.pitch_compressed = Chr(31);
  t.pitch_elite = Chr(30);
  t.pitch_pica = Chr(29);
  t.wide_on = Chr(1);
  // The same byte as pitch_normal, so ending double width also drops an elite or compressed pitch,
  // which must be sent again.
  t.wide_off = Chr(2);
  t.bold_on = kEsc + "b";
  t.bold_off = kEsc + "c";
  t.underline_on = kEsc + "f,1,$";
  t.underline_off = kEsc + "f,0,$";
  t.graphics_start = kEsc + "x,0,$" + Chr(3);
  t.graphics_end = Chr(3) + Chr(2);
  t.graphics_line_end = Chr(3) + Chr(14);
}

void FamilyP(PrinterTexts& t) {
  t.form_short = kEsc + "&l22P";
  t.form_long = kEsc + "&l66P";
  t.pitch_normal = kEsc + "(8U" + kEsc + "(s0p10h12v0s0b3T";
  t.pitch_compressed = kEsc + "(8U" + kEsc + "(s0p16.66h8.5v0s0b0T";
  t.pitch_elite = kEsc + "(8U" + kEsc + "(s0p12h10v0s0b8T";
  // Needs pitch_normal assigned above.
  t.pitch_pica = t.pitch_normal;
  t.bold_on = kEsc + "(s1B";
  t.bold_off = kEsc + "(s0B";
  t.underline_on = kEsc + "&dD";
  t.underline_off = kEsc + "&d@";
  t.graphics_start = kEsc + "*t75R" + kEsc + "*r1A" + kEsc + "*b";
  // Assigned empty to clear an earlier type's text; wide_on and wide_off are not assigned and keep
  // theirs.
  t.graphics_line_end = "";
  t.graphics_end = kEsc + "*rB";
}

}  // namespace

PrinterTexts TextsFor(int printer_type, PrinterTexts t) {
  switch (printer_type) {
    case 1:
      Type1(t);
      break;
    case 2:
      Type1(t);
      // The byte FamilyE gives pitch_compressed, so type 2 sends the same text for both pitches.
      t.pitch_elite = Chr(15);
      t.graphics_start = kEsc + "A" + Chr(8) + kEsc + "2" + kEsc + "K";
      break;
    case 3:
    case 6:
      FamilyS(t);
      break;
    case 4:
      FamilyL(t);
      break;
    case 5:
      FamilyL(t);
      t.pitch_compressed = t.pitch_elite;
      break;
    case 7:
      FamilyP(t);
      break;
    case 8:
    case 9:
      FamilyE(t);
      break;
    case 10:
      FamilyE(t);
      t.pitch_compressed = t.pitch_elite;
      break;
    case 11:
      FamilyP(t);
      // The reverse of types 5 and 10: elite gives way to the compressed text.
      t.pitch_elite = t.pitch_compressed;
      break;
    default:
      break;  // 12 to 14 and anything outside 1..14 set nothing
  }
  return t;
}

}  // namespace data
