/*
 * Turns stored records of the totals files and the category file into structs and back. Each
 * layout has one codec constant holding both directions, and every public read or write goes
 * through it. The single-record functions and SaveTotals work on a file the caller has opened,
 * while the two Load functions take a path and hand a list of record numbers to a shared reader,
 * which calls back once per record with its place in the list.
 */
#include "data/sales_totals.h"

#include <algorithm>

#include "base/item_record.h"
#include "data/record_codec.h"

namespace data {
namespace {

// The one reader and the one writer of each layout in sales_totals.h.
// The values lie at fixed places, 8 bytes each, so each is read on its own and a
// damaged one is kept beside the others instead of ending the record.
platform::Status DecodeTotals(std::string_view bytes, TotalsRecord* totals) {
  constexpr size_t kSize = base::BcdReal::kByteSize;
  // Too short for twelve values: the item reader's own status is returned and *totals stays as it
  // was.
  if (bytes.size() < kSize * 12) {
    base::ItemReader in(bytes);
    for (int v = 0; v < 12; ++v) in.Real();
    return in.status();
  }
  TotalsRecord read;
  for (size_t v = 0; v < read.values.size(); ++v) {
    std::string_view stored = bytes.substr(v * kSize, kSize);
    // Value v occupies bytes 8v to 8v+7, so v = 8 is read from 64 to 71. A failed decode keeps
    // those bytes, and their being nonempty is what marks the value as damaged.
    if (!base::BcdReal::FromBytes(stored, &read.values[v]).ok()) read.damaged[v] = stored;
  }
  *totals = std::move(read);
  return platform::Status::Ok();
}

platform::Status EncodeTotals(const TotalsRecord& totals, int record_length, std::string* bytes) {
  base::ItemWriter out(record_length);
  for (size_t v = 0; v < totals.values.size(); ++v) {
    // Tested first because values[v] holds no number from the disk here; writing it would destroy
    // the stored bytes.
    if (totals.Damaged(v)) {
      out.AddStoredReal(totals.damaged[v]);
    } else {
      out.AddReal(totals.values[v]);
    }
  }
  return out.Finish(bytes);
}

constexpr RecordCodec<TotalsRecord> kTotals(DecodeTotals, EncodeTotals);

// The category layout in sales_totals.h, walked by the one reader and the one writer.
constexpr auto kCategoryFields = [](auto& items, auto& category) {
  // The order of these four calls is the layout on disk. Reading and writing both walk it, so a
  // changed order still round-trips but misreads existing files.
  items.Text(category.item1);
  items.Text(category.name);
  items.Integer(category.item3);
  items.Real(category.item4);
};

constexpr RecordCodec<CategoryRecord> kCategories = FieldCodec<CategoryRecord>(kCategoryFields);

}  // namespace

std::array<int, kCategoryCount> DepartmentSalesRecords(int department) {
  std::array<int, kCategoryCount> records;
  // Department 3 gives records 21 to 30, at indexes 0 to 9.
  for (int c = 1; c <= kCategoryCount; ++c) records[c - 1] = SalesRecordNumber(department, c);
  return records;
}

std::array<int, kCategoryCount> TicketCountRecords() {
  std::array<int, kCategoryCount> records;
  for (int d = 1; d <= kCategoryCount; ++d) records[d - 1] = TicketCountRecordNumber(d);
  return records;
}

platform::Status ReadTotals(const platform::RandomFile& file, int record, TotalsRecord* totals) {
  return kTotals.Read(file, record, totals);
}

platform::Status WriteTotals(platform::RandomFile& file, int record, const TotalsRecord& totals) {
  return kTotals.Write(file, record, totals);
}

platform::Status SaveTotals(platform::RandomFile& file, std::span<const int> numbers,
                            std::span<const TotalsRecord> totals) {
  // Cut to the shorter list so that index stays inside totals; numbers without a record are not
  // written.
  return SaveRecordList(file, numbers.first(std::min(numbers.size(), totals.size())),
                        [&](size_t index, int record_length, std::string* bytes) {
                          return kTotals.Encode(totals[index], record_length, bytes);
                        });
}

platform::Status LoadTotals(const FileLocation& totals_file, std::span<const int> records,
                            std::vector<TotalsRecord>* totals) {
  // Sized before the read, because the callback decodes straight into (*totals)[index]; the
  // caller's earlier contents are gone even when the read fails.
  totals->assign(records.size(), TotalsRecord{});
  return ReadRecordsOnce(totals_file.data_path, totals_file.record_length, records,
                         [&](size_t index, std::string_view bytes) {
                           return kTotals.Decode(bytes, &(*totals)[index]);
                         });
}

std::string CategoryFilePath(std::string_view price_list_data_path) {
  return std::string(price_list_data_path.substr(0, 2)) + std::string(kCategoryFileName);
}

platform::Status ReadCategory(const platform::RandomFile& file, int record,
                              CategoryRecord* category) {
  return kCategories.Read(file, record, category);
}

platform::Status WriteCategory(platform::RandomFile& file, int record,
                               const CategoryRecord& category) {
  return kCategories.Write(file, record, category);
}

platform::Status LoadCategoryNames(const std::string& category_path, int department,
                                   std::array<std::string, kCategoryCount>* names) {
  // Cleared first, so names of a department loaded earlier cannot remain after a failed read.
  names->fill("");
  return ReadRecordsOnce(category_path, kCategoryRecordLength, DepartmentSalesRecords(department),
                         [&](size_t index, std::string_view bytes) {
                           CategoryRecord category;
                           platform::Status status = kCategories.Decode(bytes, &category);
                           (*names)[index] = category.name;
                           return status;
                         });
}

}  // namespace data
