// The decoders every command runs: the map header and each node it reads. A sound
// header or node must cost no allocation (they run on every command of every
// station); a fault is damage, in the words the check and the stations show.
// This program counts allocations by replacing operator new, which the thread
// sanitizer keeps for itself: it is one of its own, apart from the index kit's other
// tests, which the thread sanitizer build runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "data/indexkit/create.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/node.h"

namespace {

// The allocations made by this thread. The sanitizer build keeps its own operator
// new, which this must not replace; there the count is not taken.
thread_local long allocations = 0;

}  // namespace

#ifndef __SANITIZE_ADDRESS__
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace {

namespace kit = data::indexkit;
using platform::Status;

struct Index {
  std::string map = kit::NewMapFileBytes(20, 2, 'A');
  std::string node = kit::NewIndexFileBytes(20, 2, 'A');
  const uint8_t* map_bytes() const { return reinterpret_cast<const uint8_t*>(map.data()); }
  const uint8_t* node_bytes() const { return reinterpret_cast<const uint8_t*>(node.data()); }
};

TEST(Decoders, SoundHeadersAndNodesCostNoAllocation) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer keeps its own operator new";
#endif
  Index index;
  kit::MapHeader header;
  const long before = allocations;
  Status decoded = kit::DecodeMapFields(index.map_bytes(), index.map.size(), &header);
  Status sound = kit::ValidateNode(index.node_bytes(), 1, header);
  Status shape = kit::CheckIndexShape(2, 1, 'I');
  const long made = allocations - before;
  EXPECT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_TRUE(sound.ok()) << sound.message();
  EXPECT_TRUE(shape.ok()) << shape.message();
  EXPECT_EQ(made, 0);
}

TEST(Decoders, FaultsAreDamageInTheirOwnWords) {
  struct Case {
    const char* what;
    int byte;       // of the map header, -1 for none
    int value;      // given to it
    size_t length;  // of the header read
    const char* message;
  };
  const Case cases[] = {
      {"short", -1, 0, 19, "the map file is shorter than its header"},
      {"key length", 0, 0, 128, "map header: The key length must be from 1 to 120"},
      {"H", 11, 5, 128, "map header: H is 5 instead of 18"},
      {"root", 9, 2, 128, "map header: root node 2 lies outside the 1 nodes"},
      {"freed", 5, 1, 128, "map header: 1 freed record numbers but the highest record is 0"},
  };
  for (const Case& c : cases) {
    Index index;
    if (c.byte >= 0) index.map[static_cast<size_t>(c.byte)] = static_cast<char>(c.value);
    kit::MapHeader header;
    kit::MapHeader untouched = header;
    Status decoded = kit::DecodeMapFields(index.map_bytes(), c.length, &header);
    EXPECT_EQ(decoded.kind(), Status::Kind::kDamaged) << c.what;
    EXPECT_EQ(decoded.message(), c.message) << c.what;
    EXPECT_EQ(header, untouched) << c.what;
  }

  Index index;
  kit::MapHeader header;
  ASSERT_TRUE(kit::DecodeMapFields(index.map_bytes(), index.map.size(), &header).ok());
  Status sound = kit::ValidateNode(index.node_bytes(), 2, header);
  EXPECT_EQ(sound.kind(), Status::Kind::kDamaged);
  EXPECT_EQ(sound.message(), "node 2: carries the number 1");
  EXPECT_FALSE(kit::LooksInUse(index.node_bytes(), 2, header));
}

}  // namespace
