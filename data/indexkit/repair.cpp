/*
 * Rebuilds an index from the entries that can still be read in its index file, and puts the result
 * in place once copies of the old files are kept. RepairIndex reads both files whole and hands
 * them to RebuildIndexBytes, which works in memory: it settles the shape, lets Salvage gather
 * entries from the tree and then from stray blocks, drops records whose set of keys is not whole,
 * and sorts the rest. TreeBuilder cuts that sorted run into new nodes from the leaves up, and a
 * new map file is made with the freed record numbers. RecoverIndex stands apart: it opens an index
 * and passes on what the opening says of a left journal.
 */
#include "data/indexkit/repair.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/byte_order.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/node.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

// Names tried for each file's copy: the plain suffix first, then "-2" up to "-100".
constexpr int kMostBackups = 100;
// Record numbers are given out from 1 up, and each stays in use or freed, so a
// sound index holds none above the count of its records and freed numbers. A few
// may lie above that after commands cut short before the journal; one further
// above than this is damage.
constexpr uint32_t kRecordSlack = 1024;

// Entries by key number and record: one key each.
using EntryKey = std::pair<int, uint32_t>;

// Gathers entries from the old index bytes. Run must come before Complete, which judges what Run
// found; ReadableBlocks needs neither and changes nothing.
class Salvage {
 public:
  // The shape is copied, because the node count in it is replaced by the number of whole blocks
  // the bytes hold, whatever the old map file says. A last block cut short is left out, and blocks
  // past 65535 are too, since a node number has 16 bits.
  Salvage(const std::string& index, const MapHeader& shape, RepairReport* report)
      : index_(index), report_(report), header_(shape) {
    blocks_ = static_cast<int>(std::min<size_t>(index.size() / kNodeSize, UINT16_MAX));
    header_.node_count = static_cast<uint16_t>(std::max(blocks_, 1));
    in_tree_.assign(static_cast<size_t>(blocks_) + 1, false);
  }

  // The tree's entries first, then those of every other block that reads as a node.
  void Run(uint16_t root) {
    // The order decides which key wins: Take keeps the first key it meets for a key number and
    // record, so an old copy in a stray block cannot replace what the tree says.
    Visit(root, 1);
    for (int number = 1; number <= blocks_; ++number) {
      if (!in_tree_[static_cast<size_t>(number)] && Readable(static_cast<uint16_t>(number))) {
        Take(static_cast<uint16_t>(number), false);
      }
    }
  }

  // How many blocks of the index file read as nodes of the shape, of how many.
  int ReadableBlocks() const {
    int readable = 0;
    for (int number = 1; number <= blocks_; ++number) {
      if (Readable(static_cast<uint16_t>(number))) ++readable;
    }
    return readable;
  }
  int blocks() const { return blocks_; }

  // The records with every key, and the lost ones; none numbered above what the
  // records and the freed numbers listed can account for.
  std::map<EntryKey, std::string> Complete(size_t listed) {
    // Counts the different key numbers found for each record; found_ holds one entry per key
    // number and record, so a key met twice counts once.
    std::map<uint32_t, int> keys_of;
    for (const auto& [at, key] : found_) ++keys_of[at.second];
    // With 10 different records found and 5 freed numbers listed the bound is 10 + 5 + 1024 =
    // 1039, so record 1040 is reported as misnumbered and its keys are dropped.
    uint64_t most = keys_of.size() + listed + kRecordSlack;
    std::map<EntryKey, std::string> kept;
    for (const auto& [at, key] : found_) {
      if (at.second > most) continue;
      // A record is kept with its full set of keys or not at all: with three keys per record, one
      // found under two key numbers goes to lost_records.
      if (keys_of[at.second] == header_.key_count) {
        kept.emplace(at, key);
        if (outside_.count(at)) ++report_->outside_tree;
      }
    }
    for (const auto& [record, keys] : keys_of) {
      if (record > most) {
        ++report_->misnumbered_records;
      } else if (keys != header_.key_count) {
        report_->lost_records.push_back(record);
      }
    }
    return kept;
  }

 private:
  // Node numbers start at 1, so block 1 lies at offset 0 and block 3 at 2 x kNodeSize. The number
  // must be from 1 to blocks_, which nothing here checks; the pointer leads into index_.
  const uint8_t* Block(uint16_t number) const {
    return reinterpret_cast<const uint8_t*>(index_.data()) + (number - 1) * kNodeSize;
  }

  bool Readable(uint16_t number) const { return ValidateNode(Block(number), number, header_).ok(); }

  // Walks down from a node, taking its entries before those of its children. A child number that
  // is 0, out of range, too deep or of an unreadable block adds one to unreadable_nodes, and the
  // walk goes on with the next child.
  void Visit(uint16_t number, int depth) {
    // A node reached a second time is passed over without being counted as unreadable.
    if (number >= 1 && number <= blocks_ && in_tree_[number]) return;
    if (number < 1 || number > blocks_ || depth > kMaxDepth || !Readable(number)) {
      ++report_->unreadable_nodes;
      return;
    }
    // Marked before the children are visited, so a child number that leads back up ends there and
    // not in a loop. A node refused for its depth stays unmarked, and Run then takes it as a stray
    // block if it reads as a node.
    in_tree_[number] = true;
    Take(number, true);
    uint8_t bytes[kNodeBufferSize] = {};
    std::copy(Block(number), Block(number) + kNodeSize, bytes);
    Node node(bytes, header_.entry_size());
    if (node.is_leaf()) return;
    // A node with n entries has n + 1 children, hence the bound is inclusive.
    for (int i = 0; i <= node.count(); ++i) Visit(node.child(i), depth + 1);
  }

  // Adds a node's entries to found_. The block must have passed Readable, since the entry count in
  // its first byte is used here without a check.
  void Take(uint16_t number, bool in_tree) {
    const uint8_t* bytes = Block(number);
    for (int i = 0; i < bytes[0]; ++i) {
      const uint8_t* entry = bytes + kNodePrefix + i * header_.entry_size();
      uint32_t record = EntryRecord(entry, header_.key_length);
      if (entry[0] > header_.key_count || record == 0) continue;  // the end marker
      std::string key(reinterpret_cast<const char*>(entry + 1),
                      static_cast<size_t>(header_.key_length));
      // An entry already there stays as it is. The same key again is passed over in silence; a
      // different key for the same key number and record is counted as dropped.
      auto [at, added] = found_.emplace(EntryKey{entry[0], record}, key);
      if (added && !in_tree) outside_.insert(at->first);
      if (!added && at->second != key) ++report_->dropped_entries;
    }
  }

  // Held by reference, so the old index bytes must outlive this object.
  const std::string& index_;
  RepairReport* report_;
  MapHeader header_;
  int blocks_ = 0;
  // By node number; slot 0 is unused.
  std::vector<bool> in_tree_;
  std::map<EntryKey, std::string> found_;
  // The entries in found_ that were first met in a block the tree does not reach.
  std::set<EntryKey> outside_;
};

// The freed record numbers: those up to highest that no kept record holds, the ones
// the old list holds (in its order) last.
std::vector<uint32_t> FreedRecords(const std::string& old_map, size_t listed, uint32_t highest,
                                   const std::set<uint32_t>& used) {
  // With highest 6, records 1 and 4 used and an old list of 5, 2, 9, 5, the old list gives 5 and 2
  // (9 is too high, the second 5 a repeat) and the result is 3, 6, 5, 2. The map must hold at
  // least listed numbers past its header.
  std::vector<uint32_t> old_list;
  std::set<uint32_t> taken;
  for (size_t i = 0; i < listed; ++i) {
    uint32_t record = base::GetLittle32(old_map, kMapHeaderSize + 4 * i);
    if (record >= 1 && record <= highest && !used.count(record) && taken.insert(record).second) {
      old_list.push_back(record);
    }
  }
  std::vector<uint32_t> freed;
  for (uint32_t record = 1; record <= highest; ++record) {
    if (!used.count(record) && !taken.count(record)) freed.push_back(record);
  }
  freed.insert(freed.end(), old_list.begin(), old_list.end());
  return freed;
}

// Builds the tree bottom up: each level is a run of children and entries
// (C0 E0 C1 ... En-1 Cn, children 0 in the leaves), cut into nodes of H to 2 x H
// entries with one entry between two nodes going up to the next level.
class TreeBuilder {
 public:
  // Keeps a reference to the header, which must outlive the builder; RebuildIndexBytes passes the
  // same header to Build to be filled in.
  explicit TreeBuilder(const MapHeader& header) : header_(header) {}

  // The entries must come sorted, since they are cut up in the order given. The nodes are moved
  // out at the end, so a builder serves for one tree. On failure *index is left as it was.
  platform::Status Build(std::vector<std::string> entries, std::string* index, MapHeader* header) {
    // Each level needs one child more than it has entries; the leaves get zeros.
    std::vector<uint16_t> children(entries.size() + 1, 0);
    int depth = 1;
    for (;; ++depth) {
      std::vector<std::string> up_entries;
      std::vector<uint16_t> up_children;
      platform::Status level = Level(entries, children, &up_entries, &up_children);
      if (!level.ok()) return level;
      // A level of one node is the root. It is the last node made, so its number equals the node
      // count.
      if (up_children.size() == 1) {
        header->root = up_children[0];
        break;
      }
      entries = std::move(up_entries);
      children = std::move(up_children);
    }
    if (depth > kMaxDepth) {
      return platform::Status::Error("the entries need a tree deeper than 7 levels");
    }
    header->node_count = static_cast<uint16_t>(nodes_.size() / kNodeSize);
    header->first_free = 0;
    depth_ = depth;
    *index = std::move(nodes_);
    return platform::Status::Ok();
  }

  int depth() const { return depth_; }

 private:
  // Cuts one level into the fewest nodes that hold it, as evenly as can be. With at most 4 entries
  // a node and 12 entries, m is (13 + 4) / 5 = 3, two entries go up and 10 stay, in nodes of 4, 3
  // and 3; the entries at 4 and 8 are the ones that go up.
  platform::Status Level(const std::vector<std::string>& entries,
                         const std::vector<uint16_t>& children,
                         std::vector<std::string>* up_entries, std::vector<uint16_t>* up_children) {
    size_t n = entries.size();
    size_t per_node = static_cast<size_t>(header_.max_entries()) + 1;
    size_t m = (n + 1 + per_node - 1) / per_node;
    size_t in_nodes = n - (m - 1);
    size_t next = 0;
    for (size_t j = 0; j < m; ++j) {
      size_t count = in_nodes / m + (j < in_nodes % m ? 1 : 0);
      // Checked before the number is made: node 65536 would wrap round to 0, which stands for no
      // child in the leaves.
      if (nodes_.size() / kNodeSize >= UINT16_MAX) {
        return platform::Status::Error("the entries need more nodes than an index can number");
      }
      uint16_t number = static_cast<uint16_t>(nodes_.size() / kNodeSize + 1);
      uint8_t bytes[kNodeBufferSize] = {};
      Node node(bytes, header_.entry_size());
      node.set_number(number);
      // One index serves both runs, as child i stands just before entry i.
      node.set_child(0, children[next]);
      for (size_t i = 0; i < count; ++i, ++next) {
        std::copy(entries[next].begin(), entries[next].end(), node.entry(static_cast<int>(i)));
        node.set_count(static_cast<int>(i) + 1);
        node.set_child(static_cast<int>(i) + 1, children[next + 1]);
      }
      nodes_.append(reinterpret_cast<const char*>(bytes), kNodeSize);
      up_children->push_back(number);
      // The entry skipped here separates this node from the next, which then starts with the child
      // to the right of it. The last node sends none up, so the level above again has one child
      // more than entries.
      if (j + 1 < m) up_entries->push_back(entries[next++]);
    }
    return platform::Status::Ok();
  }

  const MapHeader& header_;
  std::string nodes_;
  int depth_ = 0;
};

}  // namespace

namespace {

// The shape the map file says, each field 0 where it cannot say it.
IndexShape StatedShape(const std::string& map) {
  IndexShape stated;
  if (map.size() < kMapFieldsSize) return stated;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(map.data());
  // The byte holds the key length plus one: 11 means keys of 10 bytes. A 0 gives -1, which is
  // passed to CheckIndexShape like any other value.
  stated.key_length = bytes[0] - 1;
  stated.key_count = bytes[12];
  stated.key_type = static_cast<char>(bytes[14]);
  return stated;
}

}  // namespace

// On failure *shape is left as it was.
platform::Status ShapeOfMapFile(const std::string& map_bytes, IndexShape* shape) {
  MapHeader header;
  platform::Status decoded = DecodeMapFields(reinterpret_cast<const uint8_t*>(map_bytes.data()),
                                             map_bytes.size(), &header);
  if (!decoded.ok()) return decoded;
  *shape = {header.key_length, header.key_count, header.key_type};
  return platform::Status::Ok();
}

platform::Status RebuildIndexBytes(const std::string& old_index, const std::string& old_map,
                                   std::string* new_index, std::string* new_map,
                                   RepairReport* report, const IndexShape& given) {
  *report = RepairReport{};
  IndexShape stated = StatedShape(old_map);
  // Each field given wins over the map file's own; 0 means not given.
  IndexShape shape = {given.key_length != 0 ? given.key_length : stated.key_length,
                      given.key_count != 0 ? given.key_count : stated.key_count,
                      given.key_type != 0 ? given.key_type : stated.key_type};
  platform::Status shape_fault = CheckIndexShape(shape.key_length, shape.key_count, shape.key_type);
  // A map too short for its fields will do if the whole shape is given.
  if (old_map.size() < kMapFieldsSize &&
      (given.key_length == 0 || given.key_count == 0 || given.key_type == 0)) {
    shape_fault = platform::Status::Damaged("the map file is shorter than its header");
  }
  if (!shape_fault.ok()) {
    return platform::Status::Damaged("the map file no longer says the shape of the index (" +
                                     shape_fault.message() + ")");
  }
  MapHeader header = NewMapHeader(shape.key_length, shape.key_count, shape.key_type);
  if (old_map.size() < kMapHeaderSize) {
    std::string padded = old_map;
    padded.resize(kMapHeaderSize, '\0');
    // Runs once more with zeros for the bytes the map lacks, and goes no deeper, since the padded
    // map has its full header. The shape settled above is passed as given, so there the key length
    // is no longer weighed against H, but at least one block must fit it.
    return RebuildIndexBytes(old_index, padded, new_index, new_map, report, shape);
  }
  const uint8_t* map_bytes = reinterpret_cast<const uint8_t*>(old_map.data());
  size_t listed = old_map.size() > kMapHeaderSize ? (old_map.size() - kMapHeaderSize) / 4 : 0;
  // The list is as long as the map's count says, or as the bytes allow if that is less: a count of
  // 7 with 10 bytes past the header gives 2.
  listed = std::min<size_t>(listed, base::GetLittle32(map_bytes + 5));
  Salvage salvage(old_index, header, report);
  // One changed byte of the key length may still read as a key length; then H no
  // longer agrees with it, and the nodes of the index file tell which of the two
  // bytes is right.
  // A shape the administrator gives must fit at least one node.
  int readable = salvage.ReadableBlocks();
  bool doubtful = given.key_length == 0 && map_bytes[11] != header.half;
  bool given_any = given.key_length != 0 || given.key_count != 0 || given.key_type != 0;
  // With key length and H at odds, at least half the blocks must read as nodes: of 10 blocks, 4
  // are refused and 5 go ahead. An index file with no whole block passes both tests.
  if ((doubtful && 2 * readable < salvage.blocks()) ||
      (given_any && salvage.blocks() > 0 && readable == 0)) {
    std::string fault = "no block of the index file reads as a node of " +
                        std::to_string(header.key_length) + "-byte keys, " +
                        std::to_string(header.key_count) + " per record, of type " +
                        header.key_type;
    if (doubtful) fault = "the map file's key length and H do not agree, and " + fault;
    return platform::Status::Damaged(fault);
  }
  salvage.Run(base::GetLittle16(map_bytes + 9));
  std::map<EntryKey, std::string> kept = salvage.Complete(listed);

  std::set<uint32_t> used;
  std::vector<std::string> entries;
  for (const auto& [at, key] : kept) {
    used.insert(at.second);
    std::string entry(static_cast<size_t>(header.entry_size()), '\0');
    entry[0] = static_cast<char>(at.first);
    std::copy(key.begin(), key.end(), entry.begin() + 1);
    // Big-endian inside an entry, unlike the freed numbers in the map file, which are
    // little-endian.
    base::PutBig32(reinterpret_cast<uint8_t*>(entry.data()) + 1 + header.key_length, at.second);
    entries.push_back(std::move(entry));
  }
  // The kept entries come ordered by key number and record, while the tree needs them in the order
  // of their keys.
  std::sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
    return CompareEntries(reinterpret_cast<const uint8_t*>(a.data()),
                          reinterpret_cast<const uint8_t*>(b.data()), header.compare_size()) < 0;
  });
  std::string end_marker(static_cast<size_t>(header.entry_size()), '\0');
  end_marker[0] = static_cast<char>(header.key_count + 1);
  // Added after the sort, as its key number is above that of each kept entry. With it the run is
  // never empty, so an index with no records still gets a root leaf.
  entries.push_back(end_marker);

  // The old highest record number stands when the old list of freed numbers could
  // account for the numbers above the kept records; otherwise it is damage.
  uint32_t most_used = used.empty() ? 0 : *used.rbegin();
  uint32_t old_highest = base::GetLittle32(map_bytes + 1);
  // With 90 the highest kept record and 10 numbers listed, an old highest of 95 stands and one of
  // 120 falls back to 90. The first test keeps the unsigned subtraction from wrapping.
  header.highest_record =
      old_highest >= most_used && old_highest - most_used <= listed ? old_highest : most_used;
  std::vector<uint32_t> freed = FreedRecords(old_map, listed, header.highest_record, used);
  header.freed_count = static_cast<uint32_t>(freed.size());

  TreeBuilder builder(header);
  platform::Status built = builder.Build(std::move(entries), new_index, &header);
  if (!built.ok()) return built;
  new_map->assign(static_cast<size_t>(kMapHeaderSize), '\0');
  // Must follow Build, which fills in the root and the node count.
  EncodeMapFields(header, reinterpret_cast<uint8_t*>(new_map->data()));
  for (uint32_t record : freed) new_map->append(base::Little32(record));

  report->records = static_cast<uint32_t>(used.size());
  report->entries = static_cast<uint32_t>(kept.size());
  report->depth = builder.depth();
  report->nodes = header.node_count;
  report->freed_records = header.freed_count;
  return platform::Status::Ok();
}

// The new bytes are built before any copy is made, and Rewrite is called after both copies are
// synced, so a failure up to then leaves the old files in place.
platform::Status RepairIndex(std::string_view index_path, RepairReport* report,
                             const IndexShape& given) {
  IndexFile file;
  std::string old_index;
  std::string old_map;
  if (file.OpenForRepair(index_path) != kOk || file.ReadWholeFiles(&old_index, &old_map) != kOk) {
    return platform::Status::Error(file.fault());
  }
  LeftJournal journal = file.left_journal();
  std::string new_index;
  std::string new_map;
  platform::Status rebuilt =
      RebuildIndexBytes(old_index, old_map, &new_index, &new_map, report, given);
  // Set after the rebuild, which begins by clearing the whole report.
  report->journal = journal;
  if (!rebuilt.ok()) {
    return platform::Status::OfKind(rebuilt.kind(), "Cannot rebuild " + std::string(index_path) +
                                                        ": " + rebuilt.message() +
                                                        "; nothing was changed");
  }
  platform::Directory directory;
  platform::Status done = directory.OpenAround(file.index_host_path());
  for (const auto& [path, bytes] :
       {std::pair{file.index_host_path(), &old_index}, std::pair{file.map_host_path(), &old_map}}) {
    // A path without a slash gives the whole path, as npos + 1 is 0.
    std::string name = path.substr(path.rfind('/') + 1);
    platform::BlockFile copy;
    // A failure, be it from opening the directory or from the first file's copy, leaves done not
    // ok and so skips what remains.
    for (int n = 1; done.ok(); ++n) {
      std::string backup = name + ".before-repair" + (n == 1 ? "" : "-" + std::to_string(n));
      done = directory.OpenFile(backup, platform::Directory::Make::kNew, &copy);
      if (done.ok()) {
        // Listed before the bytes are written, so a copy that fails halfway is named in the report
        // too.
        report->kept_as.push_back(backup);
        done = copy.WriteAt(0, bytes->data(), bytes->size());
        if (done.ok()) done = copy.Sync();
        break;
      }
      // Only a name already taken sends the copy on to the next name.
      bool taken = false;
      if (n < kMostBackups && directory.Holds(backup, &taken).ok() && taken) done = {};
    }
  }
  // Syncing a file need not put its name on the disk; the directory is synced for that, before the
  // old files are written over.
  if (done.ok()) done = directory.Sync();
  if (!done.ok()) {
    return platform::Status::OfKind(
        done.kind(), "Cannot keep the old files of " + std::string(index_path) + ": " +
                         done.message() + "; the index was not changed");
  }
  if (file.Rewrite(new_index, new_map) != kOk) {
    return platform::Status::Error("Cannot write the rebuilt " + std::string(index_path) + ": " +
                                   file.fault());
  }
  return platform::Status::Ok();
}

platform::Status RecoverIndex(std::string_view index_path, LeftJournal* journal) {
  IndexFile file;
  int status = file.Open(index_path, true);
  *journal = file.left_journal();
  if (status != kOk) return platform::Status::Error(file.fault());
  return platform::Status::Ok();
}

}  // namespace data::indexkit
