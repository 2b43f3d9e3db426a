// The demo store's settings files: the A/R control file and a retail control file
// with a block of its own for every station, written through the settings-file
// models of data/ as the control settings editor writes them. Each file carries
// values in the lines the editor does not show too, as a real store's files do,
// so that what the editor keeps can be seen.
#pragma once

#include "platform/status.h"
#include "startup/file_table.h"

namespace tools::setup {

// Writes both files of a new store, whose file table is table, for that many
// network stations.
platform::Status WriteDemoControls(const startup::FileTableContents& table, int stations);

}  // namespace tools::setup
