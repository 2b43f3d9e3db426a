/*
 * Loads, completes and saves two settings files made of numbered lines. Loading works on a local
 * object, which replaces the caller's only after a successful read. RetailControls turns a station
 * and its line k into a line of the file, and tests both against the block's range before it
 * reads, sets or copies anything.
 */
#include "data/control_files.h"

#include <utility>

namespace data {
namespace {

// What a line the file does not have reads as: 0 on an integer line, an empty text.
std::string ArControlMissing(int line) {
  return line <= kArControlIntegers ? IntegerLine(0) : "";
}

std::string StationControlMissing(int line) {
  return (line - 1) % kStationControlLines < kStationIntegers ? IntegerLine(0) : "";
}

bool InBlock(int station, int stations, int k) {
  return station >= 1 && station <= stations && k >= 1 && k <= kStationControlLines;
}

}  // namespace

platform::Status LoadArControl(const std::string& path, SettingsFile* settings) {
  SettingsFile read;
  platform::Status status = SettingsFile::Read(path, &read);
  if (!status.ok()) return status;
  read.Complete(kArControlLines, ArControlMissing);
  *settings = std::move(read);
  return status;
}

platform::Status SaveArControl(const std::string& path, const SettingsFile& settings) {
  // The copy is completed, so the caller's settings stay as they are.
  SettingsFile complete = settings;
  complete.Complete(kArControlLines, ArControlMissing);
  return complete.Write(path);
}

RetailControls::RetailControls(SettingsFile file, int stations)
    : file_(std::move(file)), stations_(stations) {
  file_.Complete(stations * kStationControlLines, StationControlMissing);
}

const std::string& RetailControls::Line(int station, int k) const {
  return file_.Line(InBlock(station, stations_, k) ? FileLine(station, k) : 0);
}

bool RetailControls::Missing(int station, int k) const {
  return InBlock(station, stations_, k) &&
         (file_.Missing(1) || !file_.Missing(FileLine(station, 1))) &&
         file_.Missing(FileLine(station, k));
}

void RetailControls::SetLine(int station, int k, std::string value) {
  if (InBlock(station, stations_, k)) file_.SetLine(FileLine(station, k), std::move(value));
}

void RetailControls::CopyStation(int from, int to) {
  if (!InBlock(from, stations_, 1) || !InBlock(to, stations_, 1)) return;
  for (int k = 1; k <= kStationControlLines; ++k) {
    file_.SetLine(FileLine(to, k), file_.Line(FileLine(from, k)));
  }
}

platform::Status LoadRetailControls(const std::string& path, int stations,
                                    RetailControls* controls) {
  SettingsFile read;
  platform::Status status = SettingsFile::Read(path, &read);
  if (!status.ok()) return status;
  *controls = RetailControls(std::move(read), stations);
  return status;
}

platform::Status SaveRetailControls(const std::string& path, RetailControls& controls) {
  return controls.Write(path);
}

}  // namespace data
