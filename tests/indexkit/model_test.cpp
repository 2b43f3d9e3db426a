// Thousands of random commands against a simple model of an index (a sorted set of
// entries with the end marker), compared reply by reply, with a full check and a
// comparison of the whole contents every hundred commands.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/indexkit/checker.h"
#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

// The defaulted comparison orders entries by key number, then key bytes, then record, which is the
// order the set keeps and the dump is compared in. std::string compares bytes as unsigned, so an
// integer key 200 (0, 200) sorts after 100 (0, 100).
struct Entry {
  int key_number;
  std::string key;  // stored bytes, filled with zero bytes to the key length
  uint32_t record;
  auto operator<=>(const Entry&) const = default;
};

std::string WithoutZeros(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\0') text.push_back(c);
  }
  return text;
}

struct Shape {
  int key_length;
  int key_count;
  char key_type;
  int commands;
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.key_length << "-byte keys x " << shape.key_count << " (" << shape.key_type << ")";
}

class Model {
 public:
  // The end marker stays in the set for good: its key number is above every real one, so a bound
  // search for a real key number finds an entry to dereference and not end().
  explicit Model(const Shape& shape) : shape_(shape) { entries_.insert(EndMarker()); }

  // Integer text becomes two bytes, most significant first: 258 is stored as 1, 2. Other keys are
  // filled with zero bytes; resize would also cut a longer key, so the test keeps overlong keys
  // away from the model.
  std::string Stored(const std::string& key) const {
    if (shape_.key_type == 'I') {
      int value = std::stoi(key);
      return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    }
    std::string stored = key;
    stored.resize(static_cast<size_t>(shape_.key_length), '\0');
    return stored;
  }

  // Freed record numbers are reused last in, first out: after deleting 4 and then 7, the next
  // inserts get 7, 4 and then the highest number plus one.
  Reply Insert(const std::vector<std::string>& keys) {
    uint32_t record = 0;
    if (!freed_.empty()) {
      record = freed_.back();
      freed_.pop_back();
    } else {
      record = ++highest_;
    }
    for (int k = 0; k < shape_.key_count; ++k) entries_.insert({k + 1, Stored(keys[k]), record});
    records_[record] = keys;
    return {kit::kOk, static_cast<int>(record & 0xFFFF), ""};
  }

  // Every key is looked up before the first is erased, so one wrong key leaves the record's
  // entries all in place.
  Reply Delete(uint32_t record, const std::vector<std::string>& keys) {
    for (int k = 0; k < shape_.key_count; ++k) {
      if (!entries_.count({k + 1, Stored(keys[k]), record}))
        return {kit::kKeyNotFoundOnDelete, 0, ""};
    }
    for (int k = 0; k < shape_.key_count; ++k) entries_.erase({k + 1, Stored(keys[k]), record});
    records_.erase(record);
    freed_.push_back(record);
    return {kit::kOk, static_cast<int>(record & 0xFFFF), ""};
  }

  // The erase doubles as the check that the old entry exists. The record's key list is updated
  // too, because later deletes and replaces take their keys from it.
  Reply Replace(int key_number, uint32_t record, const std::string& old_key,
                const std::string& new_key) {
    if (!entries_.erase({key_number, Stored(old_key), record}))
      return {kit::kKeyNotFoundOnDelete, 0, ""};
    entries_.insert({key_number, Stored(new_key), record});
    records_[record][static_cast<size_t>(key_number - 1)] = new_key;
    return {kit::kOk, static_cast<int>(record & 0xFFFF), ""};
  }

  // With ab and ac as the entries of the key number, a finds ab with kOk, abb gives ac with
  // kNoMatch, aa gives ab with kBeforeFirst and b gives ac with kAfterLast. The prefix is compared
  // with the key as sent, since the zero-filled form would match whole keys only.
  Reply Generic(int key_number, const std::string& key) {
    if (shape_.key_type == 'I') return {kit::kGenericInteger, 0, ""};
    if (Empty()) return Deliver(EndMarker(), kit::kNoRecords);
    auto after = entries_.lower_bound({key_number, Stored(key), 0});
    std::optional<Entry> before = Before(after);
    bool in_key = after->key_number == key_number;
    if (in_key && after->key.compare(0, key.size(), key) == 0) return Deliver(*after, kit::kOk);
    if (!in_key) return LastOf(before, key_number);
    return Deliver(*after,
                   before && before->key_number == key_number ? kit::kNoMatch : kit::kBeforeFirst);
  }

  // The step is strictly past the given key and record, so an entry equal to them is skipped, and
  // they need not be in the index.
  Reply After(int key_number, uint32_t record, const std::string& key) {
    if (Empty()) return Deliver(EndMarker(), kit::kNoRecords);
    return FromStep(entries_.upper_bound({key_number, Stored(key), record}), key_number);
  }

  // Without a position the walk starts at key number 1. At the last entry of a key number it stays
  // put and answers kAfterLast, so it does not run on into the next key number.
  Reply Next() {
    if (Empty()) return Deliver(EndMarker(), kit::kNoRecords);
    if (!cursor_) return FromStep(entries_.lower_bound({1, "", 0}), 1);
    Entry current = *cursor_;
    if (current.key_number > shape_.key_count) return Deliver(current, kit::kAfterLast);
    auto after = entries_.upper_bound(current);
    if (after->key_number == current.key_number) return Deliver(*after, kit::kOk);
    return Deliver(current, kit::kAfterLast);
  }

  Reply First(int key_number) {
    if (Empty()) return Deliver(EndMarker(), kit::kNoRecords);
    return FromStep(entries_.lower_bound({key_number, "", 0}), key_number);
  }

  // The empty key sorts before all stored keys, so the bound is the first entry past this key
  // number, and the one before it is the last wanted.
  Reply Last(int key_number) {
    if (Empty()) return Deliver(EndMarker(), kit::kNoRecords);
    auto after = entries_.lower_bound({key_number + 1, "", 0});
    std::optional<Entry> before = Before(after);
    if (before && before->key_number == key_number) return Deliver(*before, kit::kOk);
    return Deliver(EndMarker(), kit::kAfterLast);
  }

  void Reopened() { cursor_.reset(); }
  const std::set<Entry>& entries() const { return entries_; }
  const std::map<uint32_t, std::vector<std::string>>& records() const { return records_; }
  uint32_t highest() const { return highest_; }

 private:
  Entry EndMarker() const {
    return {shape_.key_count + 1, std::string(static_cast<size_t>(shape_.key_length), '\0'), 0};
  }
  bool Empty() const { return entries_.size() == 1; }
  std::optional<Entry> Before(std::set<Entry>::iterator at) const {
    if (at == entries_.begin()) return std::nullopt;
    return *std::prev(at);
  }
  // Each delivered entry becomes the position for Next, also when the status is not kOk, such as
  // the neighbour given with kNoMatch.
  Reply Deliver(const Entry& entry, int status) {
    cursor_ = entry;
    return {status, static_cast<int>(entry.record & 0xFFFF), WithoutZeros(entry.key)};
  }
  // The entry found by a step forward, or the last of its key number and 15.
  Reply FromStep(std::set<Entry>::iterator after, int key_number) {
    if (after->key_number == key_number) return Deliver(*after, kit::kOk);
    return LastOf(Before(after), key_number);
  }
  // The last entry of the key number before a step that left it (the end marker
  // when the key number holds none), with 15.
  Reply LastOf(const std::optional<Entry>& before, int key_number) {
    return Deliver(before && before->key_number == key_number ? *before : EndMarker(),
                   kit::kAfterLast);
  }

  Shape shape_;
  std::set<Entry> entries_;
  std::map<uint32_t, std::vector<std::string>> records_;
  std::vector<uint32_t> freed_;
  uint32_t highest_ = 0;
  // A copy and not an iterator, so the position outlives the deletion of its entry and Next still
  // finds what follows it.
  std::optional<Entry> cursor_;
};

class ModelTest : public KitTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // Short keys from the letters a to c make duplicates and shared beginnings common; about one in
  // ten has the full length. Integers up to 300 cross 256, where the high byte changes.
  std::string RandomKey(int most) {
    if (GetParam().key_type == 'I') return std::to_string(Pick(0, 300));
    int length = Pick(0, 9) == 0 ? most : Pick(1, std::min(most, 5));
    std::string key;
    for (int i = 0; i < length; ++i) key.push_back(static_cast<char>('a' + Pick(0, 2)));
    return key;
  }
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Both sides are walked in order. The dump lacks the end marker, hence the minus one, and gives
  // integer keys as decimal text, so the expected bytes are turned back into a number first.
  void ExpectSameContents(const Model& model) {
    data::indexkit::CheckReport report;
    data::indexkit::CheckIndex("TEST.IDX", &report);
    ASSERT_TRUE(report.ok()) << report.faults.front();
    std::vector<data::indexkit::DumpEntry> dumped;
    platform::Status listing = data::indexkit::DumpIndex("TEST.IDX", &dumped);
    ASSERT_TRUE(listing.ok()) << listing.message();
    ASSERT_EQ(dumped.size(), model.entries().size() - 1);
    auto expected = model.entries().begin();
    for (const data::indexkit::DumpEntry& entry : dumped) {
      std::string key = GetParam().key_type == 'I'
                            ? std::to_string((static_cast<uint8_t>(expected->key[0]) << 8) |
                                             static_cast<uint8_t>(expected->key[1]))
                            : WithoutZeros(expected->key);
      ASSERT_EQ(std::tie(entry.key_number, entry.key, entry.record),
                std::tie(expected->key_number, key, expected->record));
      ++expected;
    }
  }

  std::mt19937 random_{20240611};
};

TEST_P(ModelTest, RandomCommandsAgreeWithTheModel) {
  const Shape shape = GetParam();
  OpenNew(shape.key_length, shape.key_count, shape.key_type);
  Model model(shape);
  const int most = shape.key_type == 'I' ? 2 : shape.key_length;

  for (int step = 1; step <= shape.commands; ++step) {
    int choice = Pick(0, 99);
    // The index grows for half the run, then mostly shrinks, then grows again, so
    // that merges, a shrinking root and the reuse of freed nodes all happen.
    bool draining = step > shape.commands / 2 && step <= shape.commands * 17 / 20;
    // Choices 5 to 29 turn into 30 to 44, for example 17 into 32, so inserts fall from 30 to 5 in
    // a hundred and deletes rise from 15 to 40.
    if (draining && choice >= 5 && choice < 30) choice = 30 + choice % 15;
    std::string command;
    Reply expected;
    auto keys_text = [](const std::vector<std::string>& keys) {
      std::string text;
      for (const std::string& key : keys) text += "\\" + key;
      return text;
    };
    const auto& records = model.records();
    // Needs at least one record, or the range for Pick would end at -1; the branches using it
    // check that first. With no records their choices fall through to the G search.
    auto some_record = [&]() {
      auto it = records.begin();
      std::advance(it, Pick(0, static_cast<int>(records.size()) - 1));
      return it;
    };
    if (choice < 30) {
      std::vector<std::string> keys;
      for (int k = 0; k < shape.key_count; ++k) keys.push_back(RandomKey(most));
      // Inserts due to be refused are not passed to the model, as they must change nothing; the
      // next comparison of contents would show a leftover entry.
      int odd = Pick(0, 49);
      if (odd == 0 && shape.key_type == 'A') {
        keys[0] = std::string(static_cast<size_t>(most) + 1, 'z');
        expected = {kit::kKeyTooLarge, 0, ""};
      } else if (odd == 1) {
        keys.push_back("extra");
        expected = {kit::kWrongKeyCount, 0, ""};
      } else {
        expected = model.Insert(keys);
      }
      command = "I\\1" + keys_text(keys);
    } else if (choice < 45 && !records.empty()) {
      // A copy of the pair, because Delete erases the map element and the record number is still
      // needed for the command text.
      auto [record, keys] = *some_record();
      std::vector<std::string> sent = keys;
      if (Pick(0, 4) == 0)
        sent[static_cast<size_t>(Pick(0, shape.key_count - 1))] = RandomKey(most);
      expected = model.Delete(record, sent);
      command = "D\\" + std::to_string(record) + "\\Y\\1" + keys_text(sent);
    } else if (choice < 55 && !records.empty()) {
      auto [record, keys] = *some_record();
      int key_number = Pick(1, shape.key_count);
      std::string old_key = Pick(0, 9) == 0 ? RandomKey(most) : keys[key_number - 1];
      std::string new_key = RandomKey(most);
      expected = model.Replace(key_number, record, old_key, new_key);
      command = "R\\" + std::to_string(key_number) + "\\" + std::to_string(record) + "\\1\\" +
                old_key + "\\" + new_key;
    } else if (choice < 70) {
      int key_number = Pick(1, shape.key_count);
      std::string key = RandomKey(std::min(most, 3));
      expected = model.Generic(key_number, key);
      command = "G\\" + std::to_string(key_number) + "\\1\\" + key;
    } else if (choice < 80) {
      int key_number = Pick(1, shape.key_count);
      uint32_t record = static_cast<uint32_t>(Pick(0, static_cast<int>(model.highest()) + 1));
      std::string key = RandomKey(most);
      expected = model.After(key_number, record, key);
      command = "A\\" + std::to_string(key_number) + "\\" + std::to_string(record) + "\\1\\" + key;
    } else if (choice < 90) {
      expected = model.Next();
      command = "N\\1";
    } else if (choice < 98) {
      int key_number = Pick(1, shape.key_count);
      bool last = choice >= 94;
      expected = last ? model.Last(key_number) : model.First(key_number);
      command = std::string(last ? "L\\" : "F\\") + std::to_string(key_number) + "\\1";
    } else {
      // Close and reopen, switching between one station and network mode.
      ASSERT_EQ(Send("K\\1").status, kit::kOk);
      ASSERT_EQ(Send(Pick(0, 1) ? "Y\\2" : "Y\\0").status, kit::kOk);
      ASSERT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk);
      model.Reopened();
      continue;
    }
    ASSERT_EQ(Send(command), expected)
        << "command " << step << ": " << command << " (" << data::indexkit::KitFault() << ")";
    if (step % 100 == 0) {
      ExpectSameContents(model);
      // A failed ASSERT in the helper returns from the helper only, so the loop has to be stopped
      // here.
      if (HasFatalFailure()) return;
    }
  }
  ExpectSameContents(model);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ModelTest,
                         ::testing::Values(Shape{3, 1, 'A', 12000}, Shape{20, 2, 'A', 10000},
                                           Shape{120, 3, 'A', 8000}, Shape{2, 1, 'I', 4000}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           // Test names may hold only letters, digits and underscores, which gives
                           // names such as Key20x2A.
                           return "Key" + std::to_string(info.param.key_length) + "x" +
                                  std::to_string(info.param.key_count) + info.param.key_type;
                         });

}  // namespace
}  // namespace indexkit_test
