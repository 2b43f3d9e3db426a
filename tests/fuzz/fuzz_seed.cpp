// Writes seed inputs for the node reader's fuzz target into a directory: small real
// indexes made by the kit, with records "a", "b", ... under one or two key numbers,
// some of them deleted again, several key lengths, one to eight nodes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/fuzz/fuzz_store.h"
#include "tests/fuzz/index_input.h"

namespace kit = data::indexkit;

namespace {

int Send(const std::string& command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand(command, status, record, offset);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed DIRECTORY\n");
    return 2;
  }
  std::string directory = argv[1];
  fuzz::EnterScratchDirectory();
  int written = 0;
  for (int key_length : {1, 8, 60, 120}) {
    for (int key_count : {1, 2}) {
      for (int records : {0, 3, 12, 20}) {
        kit::ResetKit();
        if (!kit::CreateIndex("C:SEED.IDX", key_length, key_count, 'A').ok()) return 1;
        if (Send("O\\C:SEED.IDX\\1") != kit::kOk) return 1;
        for (int i = 0; i < records; ++i) {
          std::string key(1, static_cast<char>('a' + i));
          Send("I\\1\\" + (key_count == 1 ? key : key + "\\" + key));
        }
        for (int i = 4; i < records; i += 5) {
          std::string key(1, static_cast<char>('a' + i));
          Send("D\\" + std::to_string(i + 1) + "\\Y\\1\\" +
               (key_count == 1 ? key : key + "\\" + key));
        }
        kit::ResetKit();
        std::string index = fuzz::ReadFile("SEED.IDX");
        if (index.size() > fuzz::kMostNodes * static_cast<size_t>(kit::kNodeSize)) continue;
        fuzz::WriteFile(directory + "/seed" + std::to_string(++written),
                        fuzz::EncodeIndexInput(fuzz::ReadFile("SEED.MAP"), index));
      }
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}
