// Printer control texts: the escape sequences and control characters a report
// sends around its text, chosen once per program by the station's printer type
// (the first device code) into the program's state (startup/program_state.h).
// Reports print them by role, never by printer.
//
// Types 8 and 9 are family E (the base of 1, 2 and 10), type 6 family S (base of
// 3), type 4 family L (base of 5), type 7 family P, the printer language of the PCL
// printers (base of 11); 12 to 14 set nothing. A text a type does not set keeps
// the value it had (empty at program start).
#pragma once

#include <string>

namespace data {

// The texts one printer type sends, by role (FormShort, FormLong, PitchNormal ...).
struct PrinterTexts {
  std::string form_short, form_long;  // form lengths of 22 and 66 lines
  std::string pitch_normal, pitch_compressed, pitch_elite, pitch_pica;  // compressed: 125 columns
  std::string wide_on, wide_off, bold_on, bold_off, underline_on, underline_off;
  // Start of a raster line or block (the caller adds the data), end of one raster
  // line, end of the graphics.
  std::string graphics_start, graphics_line_end, graphics_end;
  bool operator==(const PrinterTexts&) const = default;
};

// The texts of printer type 1..14 set over before: a text the type does not set keeps
// its value in before (all empty: as at program start). Any other type sets nothing.
PrinterTexts TextsFor(int printer_type, PrinterTexts before = {});

}  // namespace data
