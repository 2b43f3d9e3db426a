// Writes the seed inputs of one fuzz target into a directory:
//   command_text, commands     a few command texts of every kind, one per line
//   node_reader, damaged_index, repair
//                              small real indexes made by the kit (index_input.h),
//                              with records "a", "b", ... under one or two key
//                              numbers, some deleted again, several key lengths,
//                              one to eight nodes
//   file_table, company_file, key_file, station_file
//                              the configuration files of new and demo stores (the
//                              station file after its connection byte)
//   item_record                records of texts, integers and decimal reals
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/item_record.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "data/store_format.h"
#include "tests/fuzz/fuzz_store.h"
#include "tests/fuzz/index_input.h"
#include "tests/support/kit_status.h"
#include "tools/setup/store_setup.h"

namespace kit = data::indexkit;

namespace {

using testing_support::KitStatus;

std::vector<std::string> IndexSeeds() {
  std::vector<std::string> seeds;
  for (int key_length : {1, 8, 60, 120}) {
    for (int key_count : {1, 2}) {
      for (int records : {0, 3, 12, 20}) {
        kit::ResetKit();
        if (!kit::CreateIndex("C:SEED.IDX", key_length, key_count, 'A').ok()) return {};
        if (KitStatus("O\\C:SEED.IDX\\1") != kit::kOk) return {};
        auto keys = [key_count](int i) {
          std::string key(1, static_cast<char>('a' + i));
          return key_count == 1 ? key : key + "\\" + key;
        };
        for (int i = 0; i < records; ++i) KitStatus("I\\1\\" + keys(i));
        for (int i = 4; i < records; i += 5) {
          KitStatus("D\\" + std::to_string(i + 1) + "\\Y\\1\\" + keys(i));
        }
        kit::ResetKit();
        std::string index = fuzz::ReadFile(fuzz::InScratch("SEED.IDX"));
        if (index.size() > fuzz::kMostNodes * static_cast<size_t>(kit::kNodeSize)) continue;
        seeds.push_back(fuzz::EncodeIndexInput(fuzz::ReadFile(fuzz::InScratch("SEED.MAP")), index));
      }
    }
  }
  return seeds;
}

std::vector<std::string> CommandSeeds() {
  return {"\x04I\\1\\SMITH\\555-0101\nI\\1\\JONES\\555-0102\nG\\1\\1\\J\nN\\1\nL\\2\\1",
          "\x08I\\1\\a\\b\nI\\1\\c\\d\nD\\1\\Y\\1\\a\\b\nI\\1\\e\\f\nF\\1\\1\nA\\1\\2\\1\\c",
          "\x02I\\1\\x\\y\nR\\1\\1\\1\\x\\z\nG\\1\\1\\z\nK\\1\nY\\2\nN\\1",
          "G\\1\\1\\ 12\nD\\ 7\\N\\1\\k1\\k2\nB\\1\\-5\\+65535"};
}

// The configuration files of new stores: a plain one and a demo one per station
// count. A demo store keeps its data in its own directory, so the scratch
// directory's drive setting is left out while they are made.
std::vector<std::string> StoreFiles(const std::string& name, bool with_connection) {
  std::string drive = fuzz::ScratchDirectory();
  unsetenv("ZEB_DRIVE_C");
  std::vector<std::string> seeds;
  int made = 0;
  for (int stations : {1, 3, 8}) {
    for (bool demo : {false, true}) {
      tools::setup::StoreOptions options;
      options.demo = demo;
      options.stations = stations;
      options.customers = demo ? 20 : 0;
      options.manager_password = "BOSS";
      options.comptroller_password = "COUNT";
      std::string directory = fuzz::InScratch("store" + std::to_string(++made));
      platform::Status created = tools::setup::CreateStore(directory, options);
      if (!created.ok()) {
        std::fprintf(stderr, "fuzz_seed: %s\n", created.message().c_str());
        return {};
      }
      std::string bytes = fuzz::ReadFile(directory + "/" + name);
      seeds.push_back(with_connection ? std::string(1, static_cast<char>(stations)) + bytes
                                      : bytes);
    }
  }
  setenv("ZEB_DRIVE_C", drive.c_str(), 1);
  return seeds;
}

std::vector<std::string> ItemSeeds() {
  using base::ItemKind;
  struct Record {
    std::vector<ItemKind> kinds;
    std::vector<base::Item> items;
  };
  const std::vector<Record> records = {
      {{ItemKind::kText, ItemKind::kInteger, ItemKind::kReal},
       {std::string("Shirts"), int16_t{12}, base::BcdReal::Parse("18.75")}},
      {{ItemKind::kReal, ItemKind::kReal, ItemKind::kText, ItemKind::kInteger},
       {base::BcdReal::Parse("-1234.5"), base::BcdReal(), std::string(""), int16_t{-1}}},
      {{ItemKind::kText, ItemKind::kText}, {std::string("12/22/26"), std::string("MANAGER")}},
  };
  std::vector<std::string> seeds;
  for (const Record& record : records) {
    std::string bytes;
    if (!base::WriteItems(record.items, 64, &bytes).ok()) return {};
    std::string seed(1, static_cast<char>(record.kinds.size()));
    for (ItemKind kind : record.kinds) seed.push_back(static_cast<char>(kind));
    seeds.push_back(seed + bytes);
  }
  return seeds;
}

std::vector<std::string> SeedsOf(const std::string& target) {
  if (target == "command_text" || target == "commands") return CommandSeeds();
  if (target == "node_reader" || target == "damaged_index" || target == "repair") {
    return IndexSeeds();
  }
  if (target == "file_table") return StoreFiles(data::store::kFileTableFile, false);
  if (target == "station_file") return StoreFiles(data::store::kStationFile, true);
  if (target == "company_file") return StoreFiles(data::store::kCompanyFile, false);
  if (target == "key_file") return StoreFiles(data::store::kKeyFile, false);
  if (target == "item_record") return ItemSeeds();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seed TARGET DIRECTORY\n");
    return 2;
  }
  std::string directory = argv[2];
  fuzz::ScratchDirectory();  // the indexes and stores made for the seeds go there
  std::vector<std::string> seeds = SeedsOf(argv[1]);
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_seed: no seeds for %s\n", argv[1]);
    return 1;
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    fuzz::WriteFile(directory + "/seed" + std::to_string(i + 1), seeds[i]);
  }
  std::printf("%zu seeds for %s\n", seeds.size(), argv[1]);
  return 0;
}
