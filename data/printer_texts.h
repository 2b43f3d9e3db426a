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

// Sets the texts of printer type 1..14; any other type sets nothing.
void SetPrinter(int printer_type);
// Every text empty again, as at program start.
void ClearPrinterTexts();

}  // namespace data
