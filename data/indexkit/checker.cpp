/*
 * Reads a whole index and turns it into either a fault report or a list of its entries. CheckIndex
 * and DumpIndex both open the files through OpenLocked, run a TreeWalk from the root, and act on
 * what its callbacks hand them. For the check, the walk carries on past faults and also gathers
 * which nodes it reached and which records each key number has. The free-chain and record checks
 * compare against those, so they must come after the walk. For the listing, the walk ends at a
 * fault, and the entries found before it stay in the list.
 */
#include "data/indexkit/checker.h"

#include <algorithm>
#include <functional>

#include "data/indexkit/index_file.h"
#include "data/indexkit/node.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

// Once the list is this long, further faults only raise fault_count_, so a badly damaged index
// cannot flood the report.
constexpr size_t kMostFaultsListed = 100;

// Walks the tree in key order, checking each node as it is read. A damaged node's
// subtree is skipped; with stop_at_fault the walk ends at the first fault.
class TreeWalk {
 public:
  using EntryVisitor = std::function<void(const uint8_t* entry)>;
  using FaultVisitor = std::function<void(std::string fault)>;

  // header_ refers into the file, so the IndexFile must outlive the walk. Nodes are numbered from
  // 1, hence the extra slot in in_tree_; slot 0 stays false.
  TreeWalk(IndexFile& file, bool stop_at_fault, EntryVisitor on_entry, FaultVisitor on_fault)
      : file_(file),
        header_(file.header()),
        stop_at_fault_(stop_at_fault),
        on_entry_(std::move(on_entry)),
        on_fault_(std::move(on_fault)),
        in_tree_(header_.node_count + 1u, false) {}

  void Run() { Visit(header_.root, 1); }

  const std::vector<bool>& in_tree() const { return in_tree_; }
  int tree_nodes() const { return tree_nodes_; }
  int depth() const { return leaf_depth_; }
  bool stopped() const { return stopped_; }

 private:
  // Nothing unwinds at once: stopped_ is seen by the loop in Visit, at every level of the
  // recursion, which then hands over no more entries.
  void Fault(std::string fault) {
    on_fault_(std::move(fault));
    if (stop_at_fault_) stopped_ = true;
  }

  // Visits a node's subtree in key order by recursion. The tests on depth, range and earlier
  // visits come before the read, so damaged child numbers can neither index outside in_tree_ nor
  // send the walk round in a circle.
  void Visit(uint16_t number, int depth) {
    std::string name = "node " + std::to_string(number);
    if (depth > kMaxDepth) return Fault(name + " lies deeper than 7 levels");
    if (number < 1 || number > header_.node_count) {
      return Fault(name + " lies outside the " + std::to_string(header_.node_count) + " nodes");
    }
    if (in_tree_[number]) return Fault(name + " is reached twice");
    // Marked before it is read, so a node that turns out damaged still counts as part of the tree
    // and is not reported again as neither in the tree nor free.
    in_tree_[number] = true;
    ++tree_nodes_;
    uint8_t bytes[kNodeBufferSize];
    if (file_.ReadNodeBytes(number, bytes) != kOk) return Fault(file_.fault());
    // The count, entries and children are used only once this has passed; a node that fails is
    // left without visiting its children.
    platform::Status sound = ValidateNode(bytes, number, header_);
    if (!sound.ok()) return Fault(sound.message());
    Node node(bytes, header_.entry_size());
    // The root alone may hold fewer than half. An underfilled node can still be read, so unless
    // the walk stops at faults its entries and children are visited all the same.
    if (number != header_.root && node.count() < header_.half) {
      Fault(name + " holds " + std::to_string(node.count()) +
            " entries, fewer than H = " + std::to_string(header_.half));
    }
    if (node.is_leaf()) {
      // Levels start at 1, so 0 means no leaf has been met yet. The first leaf sets the level for
      // the rest: if it lies at level 3, a later one at level 2 is a fault.
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) {
        Fault(name + " is a leaf at level " + std::to_string(depth) + ", others at level " +
              std::to_string(leaf_depth_));
      }
    }
    // A node with n entries has n + 1 children, so the last round has a child but no entry. With 2
    // entries the order is child 0, entry 0, child 1, entry 1, child 2. stopped_ is tested again
    // after the child because the visit below may have set it.
    for (int i = 0; i <= node.count() && !stopped_; ++i) {
      if (!node.is_leaf()) Visit(node.child(i), depth + 1);
      if (i < node.count() && !stopped_) on_entry_(node.entry(i));
    }
  }

  IndexFile& file_;
  const MapHeader& header_;
  bool stop_at_fault_;
  EntryVisitor on_entry_;
  FaultVisitor on_fault_;
  std::vector<bool> in_tree_;
  int tree_nodes_ = 0;
  int leaf_depth_ = 0;
  bool stopped_ = false;
};

class Checker {
 public:
  explicit Checker(CheckReport* report) : report_(report) {}

  void Fault(std::string fault) {
    ++fault_count_;
    if (report_->faults.size() < kMostFaultsListed) report_->faults.push_back(std::move(fault));
  }

  void Finish() {
    if (fault_count_ > report_->faults.size()) {
      report_->faults.push_back("... and " + std::to_string(fault_count_ - report_->faults.size()) +
                                " more faults");
    }
  }

  // If the file sizes cannot be had, the check ends here with that fault and the tree is not
  // walked.
  void Run(IndexFile& file) {
    const MapHeader& header = file.header();
    CheckHeaderBytes(file);
    long long index_size = 0;
    long long map_size = 0;
    if (file.Sizes(&index_size, &map_size) != kOk) return Fault(file.fault());

    // Indexed by key number, so slot 0 is spare: with 3 keys there are 5 lists, of which 1 to 3
    // are compared later. The end marker, numbered 4 then, returns before it is stored.
    std::vector<std::vector<uint32_t>> records(static_cast<size_t>(header.key_count) + 2);
    const uint8_t* previous = nullptr;
    uint8_t previous_bytes[kMaxEntrySize];
    int markers = 0;
    bool marker_last = false;
    TreeWalk walk(
        file, false,
        [&](const uint8_t* entry) {
          // Equal entries are a fault too. The record is part of what is compared, so two entries
          // may share a key as long as their records rise.
          if (previous != nullptr && CompareEntries(previous, entry, header.compare_size()) >= 0) {
            Fault("entries out of order across nodes at record " +
                  std::to_string(EntryRecord(entry, header.key_length)));
          }
          // The entry lies in a buffer local to Visit, which is gone once that node is left, so
          // the bytes are copied for the comparison with the next entry.
          std::copy(entry, entry + header.compare_size(), previous_bytes);
          previous = previous_bytes;
          int key_number = entry[0];
          uint32_t record = EntryRecord(entry, header.key_length);
          // Set anew for every entry, so after the walk it tells whether the last one visited was
          // the marker. A marker followed by another entry is thus caught even when there is only
          // one.
          marker_last = key_number == header.key_count + 1;
          if (marker_last) {
            ++markers;
            bool zero = std::all_of(entry + 1, entry + header.compare_size(),
                                    [](uint8_t byte) { return byte == 0; });
            if (!zero) Fault("the end marker's key or record is not zero");
            return;
          }
          if (record < 1 || record > header.highest_record) {
            Fault("an entry of key " + std::to_string(key_number) + " has record " +
                  std::to_string(record) + ", outside 1 to " +
                  std::to_string(header.highest_record));
          }
          records[static_cast<size_t>(key_number)].push_back(record);
        },
        [&](std::string fault) { Fault(std::move(fault)); });
    walk.Run();
    if (markers != 1 || !marker_last) Fault("the index does not end with exactly one end marker");
    report_->tree_nodes = walk.tree_nodes();
    report_->depth = walk.depth();

    CheckFreeChain(file, walk.in_tree());
    CheckRecords(file, &records);
  }

 private:
  void CheckHeaderBytes(IndexFile& file) {
    uint8_t bytes[kMapHeaderSize] = {};
    size_t got = 0;
    if (file.ReadHeaderBytes(bytes, &got) != kOk) return Fault(file.fault());
    // Past the end of a short file the buffer does not hold the file's bytes, so the tests below
    // are skipped.
    if (got < kMapHeaderSize) return Fault("the map file is shorter than its 128-byte header");
    if (bytes[13] != 1 || bytes[15] != 0) Fault("map header: bytes 13 and 15 are not 1 and 0");
    if (!std::all_of(bytes + kMapFieldsSize, bytes + kMapHeaderSize,
                     [](uint8_t byte) { return byte == 0; })) {
      Fault("map header: bytes 20 to 127 are not all zero");
    }
  }

  // Follows the chain from first_free until a 0. Each node is marked as it is passed, so the loop
  // is bounded: a chain 5, 9, 5 counts two free nodes and stops on meeting 5 again.
  void CheckFreeChain(IndexFile& file, const std::vector<bool>& in_tree) {
    const MapHeader& header = file.header();
    std::vector<bool> free(header.node_count + 1u, false);
    uint8_t bytes[kNodeBufferSize];
    for (uint16_t number = header.first_free; number != 0;) {
      std::string name = "free node " + std::to_string(number);
      if (number > header.node_count) {
        Fault("the free-node chain reaches node " + std::to_string(number) + ", outside the file");
        break;
      }
      if (in_tree[number]) {
        Fault("the free-node chain reaches node " + std::to_string(number) + ", which is in use");
        break;
      }
      if (free[number]) {
        Fault("the free-node chain loops back to node " + std::to_string(number));
        break;
      }
      free[number] = true;
      ++report_->free_nodes;
      if (file.ReadNodeBytes(number, bytes) != kOk) {
        Fault(file.fault());
        break;
      }
      number = NextFreeNode(bytes);
    }
    // After a chain broken off above, or a damaged tree node whose children were skipped, the
    // nodes not reached are listed here as well. The counter is wider than a node number so that
    // it cannot wrap at the highest one.
    for (uint32_t number = 1; number <= header.node_count; ++number) {
      if (!in_tree[number] && !free[number]) {
        Fault("node " + std::to_string(number) + " is neither in the tree nor free");
      }
    }
  }

  void CheckRecords(IndexFile& file, std::vector<std::vector<uint32_t>>* records) {
    const MapHeader& header = file.header();
    std::vector<uint32_t> freed;
    if (file.ReadFreedRecords(&freed) != kOk) return Fault(file.fault());
    report_->freed_records = header.freed_count;

    // The records with a key 1 are the measure for the other key numbers. The loop sorts this list
    // in its first round, before any other is compared with it.
    std::vector<uint32_t>& used = (*records)[1];
    for (int k = 1; k <= header.key_count; ++k) {
      std::vector<uint32_t>& list = (*records)[static_cast<size_t>(k)];
      std::sort(list.begin(), list.end());
      auto repeat = std::adjacent_find(list.begin(), list.end());
      if (repeat != list.end()) {
        Fault("record " + std::to_string(*repeat) + " has more than one key " + std::to_string(k));
      }
      if (k > 1 && list != used) {
        Fault("the records with a key " + std::to_string(k) + " differ from those with a key 1");
      }
    }
    // Repeats go only after the comparisons. If key 1 has records 3, 1, 3 and key 2 has 1, 3, both
    // the repeat and the difference are reported, and then 2 records are counted.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    report_->records = static_cast<uint32_t>(used.size());

    // Sorting puts repeats side by side: the first copy is tested against the records in use, and
    // each later one is reported as a repeat.
    std::sort(freed.begin(), freed.end());
    for (size_t i = 0; i < freed.size(); ++i) {
      uint32_t record = freed[i];
      if (record < 1 || record > header.highest_record) {
        Fault("freed record number " + std::to_string(record) + " lies outside 1 to " +
              std::to_string(header.highest_record));
      } else if (i > 0 && freed[i - 1] == record) {
        Fault("record number " + std::to_string(record) + " is freed more than once");
      } else if (std::binary_search(used.begin(), used.end(), record)) {
        Fault("record number " + std::to_string(record) + " is freed but still in use");
      }
    }
    uint64_t accounted = used.size() + freed.size();
    // With a highest record of 10, 7 in use and 2 freed, 1 number is missing. The test also keeps
    // the unsigned subtraction from wrapping.
    if (accounted < header.highest_record) {
      Fault(std::to_string(header.highest_record - accounted) + " record numbers up to " +
            std::to_string(header.highest_record) + " are neither in use nor freed");
    }
  }

  CheckReport* report_;
  size_t fault_count_ = 0;
};

// Opens the index for reading and starts a command holding its shared lock; failed
// with the fault (a map header that cannot be read among them).
platform::Status OpenLocked(IndexFile& file, std::string_view index_path) {
  if (file.Open(index_path, true, IndexFile::Access::kReadOnly) != kOk || file.Begin(true) != kOk) {
    return platform::Status::Error(file.fault());
  }
  return platform::Status::Ok();
}

std::string KeyText(const MapHeader& header, const uint8_t* key) {
  // Integer keys are two bytes, high byte first: 0x01 0x2C gives "300".
  if (header.integer_keys()) return std::to_string((key[0] << 8) | key[1]);
  std::string text;
  for (int i = 0; i < header.key_length; ++i) {
    if (key[i] != 0) text.push_back(static_cast<char>(key[i]));
  }
  return text;
}

}  // namespace

platform::Status CheckIndex(std::string_view index_path, CheckReport* report) {
  CheckReport unwanted;
  if (report == nullptr) report = &unwanted;
  *report = CheckReport{};
  IndexFile file;
  platform::Status opened = OpenLocked(file, index_path);
  // Taken before the open is judged, since a failed open also has to name a journal that is to be
  // rolled back.
  std::string journal = LeftJournalText(file.left_journal());
  if (!opened.ok()) {
    // Files a command left half done may not open as an index: the journal that
    // would put them back is named first.
    if (file.left_journal().outcome == LeftJournal::Outcome::kToRollBack) {
      report->faults.push_back(journal);
    }
    report->faults.push_back(opened.message());
    return opened;
  }
  if (file.left_journal().outcome == LeftJournal::Outcome::kToRollBack) {
    report->faults.push_back(journal);
  } else if (!journal.empty()) {
    // A note leaves ok() true: a journal that needs no rolling back does not make the index
    // damaged.
    report->notes.push_back(journal);
  }
  Checker checker(report);
  checker.Run(file);
  checker.Finish();
  file.Abandon();
  // A journal to roll back was listed before the checker ran, so it is the fault named here
  // whatever else was found.
  if (!report->ok()) return platform::Status::Damaged(report->faults.front());
  return platform::Status::Ok();
}

platform::Status DumpIndex(std::string_view index_path, std::vector<DumpEntry>* entries) {
  entries->clear();
  IndexFile file;
  platform::Status status = OpenLocked(file, index_path);
  if (!status.ok()) return status;
  const MapHeader& header = file.header();
  // The listing still goes ahead; this status is returned unless the walk meets a fault, which
  // replaces it.
  if (file.left_journal().outcome == LeftJournal::Outcome::kToRollBack) {
    status = platform::Status::Damaged(LeftJournalText(file.left_journal()) +
                                       "; listed as the index stands");
  }
  TreeWalk walk(
      file, true,
      [&](const uint8_t* entry) {
        // Leaves out the end marker, whose key number is one above the last key.
        if (entry[0] > header.key_count) return;
        entries->push_back(
            {entry[0], KeyText(header, entry + 1), EntryRecord(entry, header.key_length)});
      },
      [&](std::string walk_fault) { status = platform::Status::Damaged(std::move(walk_fault)); });
  walk.Run();
  file.Abandon();
  return status;
}

// The empty text is what CheckIndex takes to mean that there is nothing to note, so an outcome
// that should be reported needs a case of its own.
std::string LeftJournalText(const LeftJournal& left) {
  switch (left.outcome) {
    case LeftJournal::Outcome::kToRollBack:
      return "a command that did not end left the journal " + left.journal +
             "; zeb-index recover (or repair) would roll it back: " + left.summary;
    case LeftJournal::Outcome::kToKeep:
      return "the journal " + left.journal +
             " belongs to a command that ended (the index holds all it wrote); the next command "
             "marks it spent and keeps the change";
    case LeftJournal::Outcome::kToSetAside:
      return "the journal " + left.journal +
             (left.damaged ? " is damaged (" : " was not written for the index as it stands (") +
             left.why + "); the next command sets it aside and uses the index as it stands";
    default:
      return "";
  }
}

}  // namespace data::indexkit
