/*
 * Finds, adds and removes entries in the balanced tree of an open index. Each operation walks down
 * from the root and records in a Path the nodes it passed, the child taken in each and the entries
 * that bound them. Changes begin at the deepest step and climb back along that Path, splitting
 * nodes that grew too full or refilling those left too empty. An existing node goes through
 * file_.Change before its bytes are altered. A failure can come after some nodes were altered, so
 * the command may be committed only on kOk.
 */
#include "data/indexkit/btree.h"

#include <cstring>

#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

std::string NodeName(uint16_t number) {
  return "node " + std::to_string(number);
}

}  // namespace

// Reads the node at the end of a step down and checks that it belongs there.
int Tree::Enter(uint16_t number, const uint8_t* lower, const uint8_t* upper, Path* path) {
  // Without this test the store at the end would run past steps, which has room for kMaxDepth
  // nodes.
  if (path->size == kMaxDepth) {
    return file_.Fail(kReadError, "the tree is deeper than 7 levels below " +
                                      NodeName(path->back().node.number()));
  }
  for (int i = 0; i < path->size; ++i) {
    if (path->steps[i].node.number() == number) {
      return file_.Fail(kReadError, NodeName(path->back().node.number()) + " leads back to " +
                                        NodeName(number) + " above it");
    }
  }
  Node node(nullptr, 0);
  int status = file_.Read(number, &node);
  if (status != kOk) return status;
  // The bounds are exclusive: between 10 and 20 a node holding 12 to 19 passes, one holding 10 to
  // 19 does not. A null bound leaves that side open, as for the root.
  if ((lower != nullptr && CompareEntries(node.entry(0), lower, compare_size()) <= 0) ||
      (upper != nullptr &&
       CompareEntries(node.entry(node.count() - 1), upper, compare_size()) >= 0)) {
    return file_.Fail(kReadError,
                      NodeName(number) + " holds entries outside the range its parent gives it");
  }
  path->steps[path->size++] = Step{node, number, 0, lower, upper};
  return kOk;
}

// If nothing stops it, the descent ends at a leaf whose index is the place where probe belongs.
// Without stop_at_equal it goes on below an equal entry, because that entry's predecessor lies
// further down.
int Tree::Descend(const uint8_t* probe, bool strictly, bool stop_at_equal, Path* path,
                  bool* found) {
  *found = false;
  path->size = 0;
  int status = Enter(file_.header().root, nullptr, nullptr, path);
  while (status == kOk) {
    Step& step = path->back();
    bool exact = false;
    step.index = step.node.Find(probe, compare_size(), strictly, &exact);
    if (exact && stop_at_equal) {
      *found = true;
      return kOk;
    }
    if (step.node.is_leaf()) return kOk;
    int i = step.index;
    // A child lies between the entries on either side of it, and an outermost child inherits the
    // node's own bound. With entries 10, 20 and 30, child 1 lies between 10 and 20, child 3
    // between 30 and step.upper.
    status = Enter(step.node.child(i), i > 0 ? step.node.entry(i - 1) : step.lower,
                   i < step.node.count() ? step.node.entry(i) : step.upper, path);
  }
  return status;
}

int Tree::Around(const uint8_t* probe, bool strictly, Neighbours* found) {
  Path path;
  bool unused = false;
  int status = Descend(probe, strictly, false, &path, &unused);
  if (status != kOk) return status;
  // Each level down narrows the range, so the deepest candidates are the nearest.
  const uint8_t* before = nullptr;
  const uint8_t* after = nullptr;
  // For probe 17, a root with 10, 20 and 30 gives before 10 and after 20. A leaf below it with 12
  // and 15 then improves before to 15, and after stays 20 because the leaf has nothing above 17.
  for (int level = 0; level < path.size; ++level) {
    const Step& step = path.steps[level];
    if (step.index < step.node.count()) after = step.node.entry(step.index);
    if (step.index > 0) before = step.node.entry(step.index - 1);
  }
  found->has_before = before != nullptr;
  found->has_after = after != nullptr;
  // The entries are copied out because the pointers lead into node bytes. Where a flag is false,
  // its array is left as it was.
  if (before != nullptr) std::memcpy(found->before, before, static_cast<size_t>(compare_size()));
  if (after != nullptr) std::memcpy(found->after, after, static_cast<size_t>(compare_size()));
  return kOk;
}

int Tree::ReadWhetherEmpty(bool* empty) {
  Node root(nullptr, 0);
  int status = file_.Read(file_.header().root, &root);
  // The end marker is itself an entry, so an index without keys has a count of 1, not 0.
  if (status == kOk) *empty = root.is_leaf() && root.count() == 1;
  return status;
}

int Tree::Insert(const uint8_t* entry) {
  Path path;
  bool found = false;
  int status = Descend(entry, false, true, &path, &found);
  if (status != kOk) return status;
  // The comparison includes the record number, so different records may share a key; only the same
  // key number, key and record collide.
  if (found) {
    return file_.Fail(kReadError,
                      "record " + std::to_string(EntryRecord(entry, file_.header().key_length)) +
                          " already has this entry: its number is in use twice");
  }
  Node leaf(nullptr, 0);
  status = file_.Change(path.back().node.number(), &leaf);
  if (status != kOk) return status;
  // The caller passes compare bytes only; the zeroed rest leaves the child number behind them at
  // 0, as a leaf entry needs.
  uint8_t stored[kMaxEntrySize] = {};
  std::memcpy(stored, entry, static_cast<size_t>(compare_size()));
  // The leaf may now hold one entry too many until Split has run. Split reads the count through
  // the path, so the path's Node and leaf must view the same bytes.
  leaf.InsertEntry(path.back().index, stored);
  return Split(&path, path.size - 1);
}

// Splits the overfull nodes from the given level of the path upward.
int Tree::Split(Path* path, int level) {
  const int half = file_.header().half;
  for (;; --level) {
    Node node = path->steps[level].node;
    if (node.count() <= file_.header().max_entries()) return kOk;
    // Splitting the root adds a level, which a path of kMaxDepth steps could no longer follow.
    if (level == 0 && path->size >= kMaxDepth) {
      return file_.Fail(kKeySpaceFull, "the index would need more than 7 levels");
    }
    Node right(nullptr, 0);
    int status = file_.Allocate(&right);
    if (status != kOk) return status;
    uint8_t middle[kMaxEntrySize];
    // With H = 4 an overfull node has 9 entries: 0 to 3 stay, 4 goes up and 5 to 8 move right, so
    // both halves keep H.
    std::memcpy(middle, node.entry(half), static_cast<size_t>(entry_size()));
    int moved = node.count() - half - 1;
    // The child behind the middle entry holds what follows it, so it becomes the first child of
    // right. It must be read before right's own number replaces it in middle.
    right.set_child(0, base::GetLittle16(middle + entry_size() - 2));
    std::memcpy(right.entry(0), node.entry(half + 1), static_cast<size_t>(moved * entry_size()));
    right.set_count(moved);
    std::memset(node.entry(half), 0, static_cast<size_t>((moved + 1) * entry_size()));
    node.set_count(half);
    base::PutLittle16(middle + entry_size() - 2, right.number());

    if (level == 0) {
      Node root(nullptr, 0);
      status = file_.Allocate(&root);
      if (status != kOk) return status;
      root.set_child(0, node.number());
      root.InsertEntry(0, middle);
      file_.header().root = root.number();
      return kOk;
    }
    Step& parent_step = path->steps[level - 1];
    Node parent(nullptr, 0);
    status = file_.Change(parent_step.node.number(), &parent);
    if (status != kOk) return status;
    // The split node stays the child at this index, and middle brings right in as the next one.
    // The parent may now be overfull itself, so the loop goes on with it.
    parent.InsertEntry(parent_step.index, middle);
  }
}

int Tree::Erase(const uint8_t* entry, bool* found) {
  Path path;
  int status = Descend(entry, false, true, &path, found);
  if (status != kOk || !*found) return status;
  Step& at = path.back();
  int j = at.index;
  Node holder(nullptr, 0);
  status = file_.Change(at.node.number(), &holder);
  if (status != kOk) return status;
  if (holder.is_leaf()) {
    holder.RemoveEntry(j);
    return Rebalance(&path);
  }
  // An entry of an inner node gives way to its predecessor, the last entry of the
  // rightmost leaf below child j.
  status = Enter(holder.child(j), j > 0 ? holder.entry(j - 1) : at.lower, holder.entry(j), &path);
  while (status == kOk) {
    Step& step = path.back();
    step.index = step.node.count();
    if (step.node.is_leaf()) break;
    status = Enter(step.node.child(step.index), step.node.entry(step.index - 1), step.upper, &path);
  }
  if (status != kOk) return status;
  Node leaf(nullptr, 0);
  status = file_.Change(path.back().node.number(), &leaf);
  if (status != kOk) return status;
  // Only the compare bytes are replaced; the child number behind them must go on leading to child
  // j + 1.
  std::memcpy(holder.entry(j), leaf.entry(leaf.count() - 1), static_cast<size_t>(compare_size()));
  leaf.RemoveEntry(leaf.count() - 1);
  return Rebalance(&path);
}

// Reads the neighbour a rebalancing at this level of the path would use, and checks
// that it is a node of the same level lying where its parent says.
int Tree::CheckSibling(const Path& path, int level, uint16_t sibling, Node* node) {
  for (int i = 0; i < path.size; ++i) {
    if (path.steps[i].number == sibling) {
      return file_.Fail(kReadError, NodeName(sibling) + " is reached twice");
    }
  }
  const Step& parent = path.steps[level - 1];
  int i = parent.index;
  bool left = i > 0;
  // The range is worked out as in Descend, but for the neighbour. With parent index 3 it is child
  // 2, between entries 1 and 2; with index 0 it is child 1, above entry 0.
  const uint8_t* lower =
      left ? (i > 1 ? parent.node.entry(i - 2) : parent.lower) : parent.node.entry(i);
  const uint8_t* upper =
      left ? parent.node.entry(i - 1)
           : (i + 1 < parent.node.count() ? parent.node.entry(i + 1) : parent.upper);
  int status = file_.Read(sibling, node);
  if (status != kOk) return status;
  if ((lower != nullptr && CompareEntries(node->entry(0), lower, compare_size()) <= 0) ||
      (upper != nullptr &&
       CompareEntries(node->entry(node->count() - 1), upper, compare_size()) >= 0)) {
    return file_.Fail(kReadError,
                      NodeName(sibling) + " holds entries outside the range its parent gives it");
  }
  if (node->is_leaf() != path.steps[level].node.is_leaf()) {
    return file_.Fail(kReadError,
                      "the leaves of the tree lie at different depths near " + NodeName(sibling));
  }
  return kOk;
}

// Climbs from the deepest step and stops at the first node that still has H entries, since nothing
// above it has changed in count. The root is exempt from the minimum and is handled last.
int Tree::Rebalance(Path* path) {
  const int half = file_.header().half;
  const int size = entry_size();
  for (int level = path->size - 1; level > 0; --level) {
    Node node = path->steps[level].node;
    if (node.count() >= half) break;
    Step& parent_step = path->steps[level - 1];
    Node parent = parent_step.node;
    int i = parent_step.index;
    bool from_left = i > 0;
    int k = from_left ? i - 1 : i;  // the parent entry between the two nodes
    Node sibling(nullptr, 0);
    int status = CheckSibling(*path, level, parent.child(from_left ? i - 1 : i + 1), &sibling);
    if (status == kOk) status = file_.Change(parent.number(), &parent);
    if (status == kOk) status = file_.Change(node.number(), &node);
    if (status == kOk) status = file_.Change(sibling.number(), &sibling);
    if (status != kOk) return status;
    Node left = from_left ? sibling : node;
    Node right = from_left ? node : sibling;
    uint8_t moving[kMaxEntrySize];
    std::memcpy(moving, parent.entry(k), static_cast<size_t>(compare_size()));

    // With H = 4, a node of 3 and a neighbour of 4 merge, with the parent entry, into 8. A
    // neighbour of 5 would make 9, so it gives one entry away instead and keeps at least H.
    if (left.count() + right.count() + 1 <= file_.header().max_entries()) {
      base::PutLittle16(moving + size - 2, right.child(0));
      left.InsertEntry(left.count(), moving);
      std::memcpy(left.entry(left.count()), right.entry(0),
                  static_cast<size_t>(right.count() * size));
      left.set_count(left.count() + right.count());
      // Removing entry k also removes the child behind it, which is right. The parent is one entry
      // shorter, so the loop checks it next.
      parent.RemoveEntry(k);
      file_.Free(right.number());
      continue;
    }
    if (from_left) {
      // The entries turn through the parent: its entry k comes down to the front of node, and
      // left's last entry takes its place. Left's last child moves along and must be read before
      // RemoveEntry drops it.
      base::PutLittle16(moving + size - 2, node.child(0));
      node.InsertEntry(0, moving);
      node.set_child(0, left.child(left.count()));
      std::memcpy(parent.entry(k), left.entry(left.count() - 1),
                  static_cast<size_t>(compare_size()));
      left.RemoveEntry(left.count() - 1);
    } else {
      base::PutLittle16(moving + size - 2, right.child(0));
      node.InsertEntry(node.count(), moving);
      std::memcpy(parent.entry(k), right.entry(0), static_cast<size_t>(compare_size()));
      // RemoveEntry(0) drops child 1 together with the entry, so that child is first saved as
      // child 0.
      right.set_child(0, right.child(1));
      right.RemoveEntry(0);
    }
    break;
  }
  Node root = path->steps[0].node;
  // A merge just below the root can take its last entry. Its one remaining child then becomes the
  // root, and the tree loses a level.
  if (root.count() == 0 && !root.is_leaf()) {
    file_.header().root = root.child(0);
    file_.Free(root.number());
  }
  return kOk;
}

}  // namespace data::indexkit
