// Putting a set of files into a directory all or nothing, for a restore of a store:
// whatever stops the restore (a kill, a failing rename, a power cut), the directory
// ends with all of the new files or none, once the next restore, backup or station
// start of the store has settled what was left.
//
// Everything lives in the folder ".restore" of the directory (the store's mode and
// group, so that any station's account can settle it):
//
//   .restore/owner      locked (fcntl, whole file) by the restoring process for its
//                       life; holds its process number as text. A folder without
//                       one is taken by whoever makes it first.
//   .restore/new/NAME   the new files, written and checked before the journal
//   .restore/old/NAME   a second name of each file a new one replaces, so that the
//                       move can be undone
//   .restore/journal    the commit: written once every new file is on the disk
//   .restore/back       present once the move is being undone
//
// The journal is text of lines ending in LF:
//
//   zeb-restore journal 1
//   aside NAME/NEW-NAME      (a file set aside under a new name before the moves)
//   place NAME/1             (a new file NAME; 1: it replaces a file, 0: it does not)
//
// Without a journal nothing was moved: the folder is removed. With one and without
// "back", the moves are finished (a new file still in new/ has not taken its place
// yet). With "back", every placed file gives way to its old one again, and what was
// set aside gets its old name back. Each step can be done twice without harm, so a
// settling that is itself stopped is settled again next time. Names are plain file
// names of the directory; no step follows a symbolic link.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// Settles what a restore that stopped left in directory. *done, when given, says for
// a person what was settled (empty when there was nothing). Fails naming the process
// when a restore is under way there, or when a step cannot be done. Where no
// restore was left it costs one look at the directory (a station's start).
Status SettleRestore(const std::string& directory, std::string* done = nullptr);

class RestoreJournal {
 public:
  struct Aside {
    std::string name;
    std::string new_name;
  };
  struct Place {
    std::string name;
    bool replaces = false;
  };

  RestoreJournal() = default;
  ~RestoreJournal();  // gives the lock up; a folder not finished stays for settling
  RestoreJournal(const RestoreJournal&) = delete;
  RestoreJournal& operator=(const RestoreJournal&) = delete;

  // Settles what an earlier restore left (*settled says what, as SettleRestore),
  // then makes the folder for this one and locks it.
  Status Begin(const std::string& directory, std::string* settled);
  // Where the new files are to be written before Commit.
  std::string NewFolder() const;
  // Writes the journal: from here on the moves are finished, whatever happens.
  Status Commit(const std::vector<Aside>& asides, const std::vector<Place>& places);
  // The moves, in the order of the journal.
  Status Forward();
  // Undoes the moves after a failure of Forward or of a check afterwards.
  Status Back();
  // Removes the folder: after Forward, or Back, or before Commit to give up. Does
  // nothing where Begin did not make the folder.
  Status Finish();

 private:
  std::string directory_;
  int owner_fd_ = -1;
  std::vector<Aside> asides_;
  std::vector<Place> places_;
};

}  // namespace platform
