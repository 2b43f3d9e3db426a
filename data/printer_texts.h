// Printer control texts: the escape sequences and control characters a report
// sends around its text, chosen once per program by the station's printer type
// (the first device code). Reports print them by role, never by printer.
//
// Types 8 and 9 are family E (the base of 1, 2 and 10), type 6 family S (base of
// 3), type 4 family L (base of 5), type 7 family P, the printer language of the PCL
// printers (base of 11); 12 to 14 set nothing. A text a type does not set keeps
// the value it had (empty at program start).
#pragma once

#include <string>

namespace data {

extern std::string FormShort;  // form length of 22 lines
extern std::string FormLong;   // form length of 66 lines
extern std::string PitchNormal;
extern std::string PitchCompressed;  // the 125-column reports
extern std::string PitchElite;
extern std::string PitchPica;
extern std::string WideOn, WideOff;
extern std::string BoldOn, BoldOff;
extern std::string UnderlineOn, UnderlineOff;
extern std::string GraphicsStart;    // start of a raster line or block; the caller adds the data
extern std::string GraphicsLineEnd;  // end of one raster line
extern std::string GraphicsEnd;

// The texts one printer type sends, by role.
struct PrinterTexts {
  std::string form_short, form_long;
  std::string pitch_normal, pitch_compressed, pitch_elite, pitch_pica;
  std::string wide_on, wide_off, bold_on, bold_off, underline_on, underline_off;
  std::string graphics_start, graphics_line_end, graphics_end;
  bool operator==(const PrinterTexts&) const = default;
};

// The texts of printer type 1..14 set over before: a text the type does not set keeps
// its value in before (all empty: as at program start). Any other type sets nothing.
PrinterTexts TextsFor(int printer_type, PrinterTexts before = {});
// Sets the program-wide texts above to those of printer type 1..14, over their
// present values.
void SetPrinter(int printer_type);
// Every text empty again, as at program start.
void ClearPrinterTexts();

}  // namespace data
