// What the toolkit keeps from one call to the next for a program run: the key
// tables loaded from the station's key file, the current colour, the saved screen
// blocks, the box pieces the frames draw with, what the message lines show of the
// station, and the command tail set for the next program. A process has one of its
// own; a test makes one of its own and puts it in use for as long as it needs it
// (ScopedToolkit), as it does a display (platform/terminal/backend.h), so that nothing is
// left over from a run before.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/boxes.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace toolkit {

struct ToolkitState {
  KeyTables key_tables;
  uint8_t colour = 0x02;  // the attribute the screen routines write with
  std::array<std::string, kSaveSlots> saved_blocks;
  BoxPieces box_pieces = DefaultBoxPieces();
  StationLines station_lines;
  std::string command_tail;  // for the program started next (SetCommandTail)
};

// The state in use: the process's own unless a UseToolkit says otherwise.
ToolkitState& Toolkit();

// Puts a state in use for the life of this object; the one in use before comes
// back when it ends. Nest them as scopes, innermost ending first.
class UseToolkit {
 public:
  explicit UseToolkit(ToolkitState& state);
  ~UseToolkit();
  UseToolkit(const UseToolkit&) = delete;
  UseToolkit& operator=(const UseToolkit&) = delete;

 private:
  ToolkitState* before_;
};

// A fresh state of a test's own, in use from its making to its end.
class ScopedToolkit {
 public:
  ScopedToolkit() : use_(state_) {}
  ToolkitState& state() { return state_; }

 private:
  ToolkitState state_;
  UseToolkit use_;
};

}  // namespace toolkit
