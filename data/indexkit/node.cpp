/*
 * Searches within one node and checks a node's raw bytes before its entries and children are
 * relied on. ValidateNode tests the entry count first, because its later loops walk as many
 * entries as the node claims. LooksInUse turns the same check round: a block that passes it is
 * taken for a live node.
 */
#include "data/indexkit/node.h"

namespace data::indexkit {

int Node::Find(const uint8_t* probe, int compare_size, bool strictly, bool* exact) const {
  int low = 0;
  int high = count();
  while (low < high) {
    int middle = (low + high) / 2;
    int order = CompareEntries(entry(middle), probe, compare_size);
    if (order < 0 || (strictly && order == 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // An equal entry sits at low, or just before it when strictly. With entries 10, 20, 30 and probe
  // 20 the result is 1, or 2 when strictly, and entry 1 is the one compared in both cases.
  int same = strictly ? low - 1 : low;
  *exact = same >= 0 && same < count() && CompareEntries(entry(same), probe, compare_size) == 0;
  return low;
}

namespace {

platform::Status NodeFault(uint16_t number, const std::string& fault) {
  return platform::Status::Damaged("node " + std::to_string(number) + ": " + fault);
}

}  // namespace

platform::Status ValidateNode(const uint8_t* bytes, uint16_t number, const MapHeader& header) {
  Node node(const_cast<uint8_t*>(bytes), header.entry_size());
  // At most 2 x H entries also keeps the reads below inside the block: 5 + 2 x H x entry size
  // never exceeds 1023.
  if (node.count() < 1 || node.count() > header.max_entries()) {
    return NodeFault(number, "holds " + std::to_string(node.count()) + " entries, outside 1 to " +
                                 std::to_string(header.max_entries()));
  }
  if (node.number() != number) {
    return NodeFault(number, "carries the number " + std::to_string(node.number()));
  }
  bool leaf = node.is_leaf();
  for (int i = 0; i <= node.count(); ++i) {
    uint16_t child = node.child(i);
    if (leaf ? child != 0 : (child == 0 || child > header.node_count || child == number)) {
      return NodeFault(number, "child " + std::to_string(i) + " is " + std::to_string(child) +
                                   (leaf ? " in a leaf" : ", not another node of the index"));
    }
  }
  for (int i = 0; i < node.count(); ++i) {
    int key_number = node.entry(i)[0];
    // One above key_count is allowed for the end marker.
    if (key_number < 1 || key_number > header.key_count + 1) {
      return NodeFault(number, "entry " + std::to_string(i + 1) + " has key number " +
                                   std::to_string(key_number));
    }
    // Equal neighbours are refused too, since the record number is part of the comparison.
    if (i > 0 && CompareEntries(node.entry(i - 1), node.entry(i), header.compare_size()) >= 0) {
      return NodeFault(number, "entry " + std::to_string(i + 1) + " is out of order");
    }
  }
  return platform::Status::Ok();
}

uint16_t NextFreeNode(const uint8_t* bytes) {
  return base::GetLittle16(bytes);
}

bool LooksInUse(const uint8_t* bytes, uint16_t number, const MapHeader& header) {
  return ValidateNode(bytes, number, header).ok();
}

}  // namespace data::indexkit
