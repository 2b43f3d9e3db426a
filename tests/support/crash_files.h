// Stand-ins for what happens under the files, put under the file layers for as
// long as a test needs them (platform::FileFaults): the machine stops at a point in
// the program's order, with every write made so far on the disk. (A power cut, which
// loses what was not flushed, is tests/support/power_loss.h.)
#pragma once

#include <string_view>

namespace testing_support {

// A machine that stops. After `allowed` more changes to files through the file
// layers (writes, cuts, files removed and renamed, block files made), every later change, and every
// flush, is dropped while it reports success, as if the machine had stopped there; with torn_write,
// the first write dropped still puts down the first half of its bytes. ChangesSeen counts the
// changes asked for since, dropped ones too.
void DropChangesAfter(int allowed, bool torn_write);
void StopDroppingChanges();
int ChangesSeen();

// An outside tool that ignores the lock: after `reads_allowed` more mapped reads of
// the file whose name is `name`, the next one first empties that file behind the
// layer's back; then it reads. Once only.
void EmptyFileBeforeMappedRead(std::string_view name, int reads_allowed);

}  // namespace testing_support
