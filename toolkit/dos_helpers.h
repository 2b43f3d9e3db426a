// The few DOS services the programs use directly: the current drive, the drive a
// file lies on, and the command tail the next started program receives.
//
// Drives are the mapped drives of platform/files/dos_path.h: every letter stands for a
// directory (ZEB_DRIVE_C ... ZEB_DRIVE_Z, the current directory by default), and
// C is current at start. Letters are compared without regard to case.
//
// The command tail: on the PC the menu wrote it into its own program segment
// before starting the time clock program. Here ClearCommandTail starts an empty
// tail for this run, SetCommandTail sets it (126 characters at most, the room of
// the PC's tail area), and the program start takes it from PendingCommandTail.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Writes the current drive's letter over the first character of text (an empty
// text becomes that one letter); the rest of text stays.
void GetDrive(std::string& text);
// Makes the drive named by the first character of text current; a letter that
// names no usable drive changes nothing.
void SetDrive(std::string_view text);
// Looks for the file named in text ("NAME.EXT" or "D:NAME.EXT"; "?" and "*" match
// as in DOS file names) on drives C: to Z: and writes the letter of the first drive
// that has it, or "?", over the first character of text. A blank name, or a drive
// letter that names no usable drive, gives "?".
void FindFileDrive(std::string& text);

// Starts this run's command tail empty; the menu program calls it first thing.
void ClearCommandTail();
// Sets the command tail the next started program receives, cut to 126 characters.
void SetCommandTail(std::string_view text);
// The command tail set last ("" when none).
const std::string& PendingCommandTail();

}  // namespace toolkit
