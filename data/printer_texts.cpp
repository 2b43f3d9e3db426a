#include "data/printer_texts.h"

namespace data {

std::string FormShort, FormLong, PitchNormal, PitchCompressed, PitchElite, PitchPica;
std::string WideOn, WideOff, BoldOn, BoldOff, UnderlineOn, UnderlineOff;
std::string GraphicsStart, GraphicsLineEnd, GraphicsEnd;

namespace {

const std::string kEsc = "\x1b";

std::string Chr(int code) {
  return std::string(1, static_cast<char>(code));
}

void FamilyE() {
  FormShort = kEsc + "C" + Chr(22);
  FormLong = kEsc + "C" + Chr(66);
  PitchNormal = Chr(18);
  PitchCompressed = Chr(15);
  PitchElite = kEsc + ":";
  PitchPica = Chr(18);
  WideOn = kEsc + "W1";
  WideOff = kEsc + "W0";
  BoldOn = kEsc + "E";
  BoldOff = kEsc + "F";
  UnderlineOn = kEsc + "-1";
  UnderlineOff = kEsc + "-0";
  GraphicsStart = kEsc + "K";
  GraphicsLineEnd = kEsc + "1" + Chr(13) + Chr(10);
  GraphicsEnd = kEsc + "2";
}

void Type1() {
  FamilyE();
  PitchElite = kEsc + "M";
  PitchPica = kEsc + "P";
}

// Family S sets no elite pitch: its compressed pitch takes whatever the elite text holds.
void FamilyS() {
  FormShort = kEsc + "2" + Chr(22);
  FormLong = kEsc + "2" + Chr(66);
  PitchNormal = kEsc + "6";
  PitchPica = kEsc + "6";
  PitchCompressed = PitchElite;
  BoldOn = kEsc + "7";
  BoldOff = kEsc + "9";
  WideOn = kEsc + "C";
  WideOff = kEsc + "Z";
  UnderlineOn = kEsc + "U";
  UnderlineOff = kEsc + "V";
  GraphicsStart = kEsc + "P";
  GraphicsEnd = Chr(2);
  GraphicsLineEnd = Chr(14);
}

void FamilyL() {
  FormShort = kEsc + "L,176,175,$";
  FormLong = kEsc + "L,528,527,$";
  PitchNormal = Chr(2);
  PitchCompressed = Chr(31);
  PitchElite = Chr(30);
  PitchPica = Chr(29);
  WideOn = Chr(1);
  WideOff = Chr(2);
  BoldOn = kEsc + "b";
  BoldOff = kEsc + "c";
  UnderlineOn = kEsc + "f,1,$";
  UnderlineOff = kEsc + "f,0,$";
  GraphicsStart = kEsc + "x,0,$" + Chr(3);
  GraphicsEnd = Chr(3) + Chr(2);
  GraphicsLineEnd = Chr(3) + Chr(14);
}

void FamilyP() {
  FormShort = kEsc + "&l22P";
  FormLong = kEsc + "&l66P";
  PitchNormal = kEsc + "(8U" + kEsc + "(s0p10h12v0s0b3T";
  PitchCompressed = kEsc + "(8U" + kEsc + "(s0p16.66h8.5v0s0b0T";
  PitchElite = kEsc + "(8U" + kEsc + "(s0p12h10v0s0b8T";
  PitchPica = PitchNormal;
  BoldOn = kEsc + "(s1B";
  BoldOff = kEsc + "(s0B";
  UnderlineOn = kEsc + "&dD";
  UnderlineOff = kEsc + "&d@";
  GraphicsStart = kEsc + "*t75R" + kEsc + "*r1A" + kEsc + "*b";
  GraphicsLineEnd = "";
  GraphicsEnd = kEsc + "*rB";
}

}  // namespace

void SetPrinter(int printer_type) {
  switch (printer_type) {
    case 1:
      Type1();
      break;
    case 2:
      Type1();
      PitchElite = Chr(15);
      GraphicsStart = kEsc + "A" + Chr(8) + kEsc + "2" + kEsc + "K";
      break;
    case 3:
    case 6:
      FamilyS();
      break;
    case 4:
      FamilyL();
      break;
    case 5:
      FamilyL();
      PitchCompressed = PitchElite;
      break;
    case 7:
      FamilyP();
      break;
    case 8:
    case 9:
      FamilyE();
      break;
    case 10:
      FamilyE();
      PitchCompressed = PitchElite;
      break;
    case 11:
      FamilyP();
      PitchElite = PitchCompressed;
      break;
    default:
      break;  // 12 to 14 and anything outside 1..14 set nothing
  }
}

void ClearPrinterTexts() {
  for (std::string* text : {&FormShort, &FormLong, &PitchNormal, &PitchCompressed, &PitchElite,
                            &PitchPica, &WideOn, &WideOff, &BoldOn, &BoldOff, &UnderlineOn,
                            &UnderlineOff, &GraphicsStart, &GraphicsLineEnd, &GraphicsEnd}) {
    text->clear();
  }
}

}  // namespace data
