// A new store directory: the configuration files every program reads at start-up
// (file table, station file, company file) and the empty data files of a new
// installation; with the demo option also a realistic demo store (demo_store.h).
// The same options always give the same files.
#pragma once

#include <string>

#include "platform/status.h"

namespace tools::setup {

struct StoreOptions {
  bool demo = false;
  int stations = 3;             // 1..20 network stations
  int customers = 0;            // demo customers, 1..32766; 0: the demo's usual 150
  bool single_machine = false;  // writes the marker Zb5.Mas: station 1, no network asked
  // Stored in upper case, as the menu compares them; 1 to 8 characters. Empty is
  // refused for a new store; the demo store has MANAGER and OWNER.
  std::string manager_password;
  std::string comptroller_password;
  // The group of the counter accounts, which alone (with the owner) may use the
  // store; empty: the group the directory gets when it is made.
  std::string group;
  // Where the store is made before it is copied into its directory
  // (local_staging.h): a folder made in this one. Empty: in the system's
  // temporary folder where the directory lies on a network file system, else in
  // place.
  std::string staging_parent;
};

// Creates the store in directory (made when missing): the directory mode 2770 and
// of the store's group, every file mode 0660. Refuses to overwrite a directory that
// already holds a file table. Nothing is left half-made: a failure (a full disk,
// read-only media) names what failed, and what this call made is taken away again
// (the files that were not in the directory before, and the directory when it made
// it); the message says so, or names what could not be taken away.
platform::Status CreateStore(const std::string& directory, const StoreOptions& options);

// The text of the file table "Zb1.Mas" of a new store: 20 entries of 7 items.
std::string DefaultFileTableText();

}  // namespace tools::setup
