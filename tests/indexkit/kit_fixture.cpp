/*
 * Creates an index and then opens it in slot 1 by command; a failed step returns from the helper
 * only, not the test.
 */
#include "tests/indexkit/kit_fixture.h"

#include "data/indexkit/create.h"

namespace indexkit_test {

void KitTest::OpenNew(int key_length, int key_count, char key_type, const std::string& path) {
  platform::Status created = data::indexkit::CreateIndex(path, key_length, key_count, key_type);
  ASSERT_TRUE(created.ok()) << created.message();
  ASSERT_EQ(Send("O\\" + path + "\\1").status, kit::kOk) << data::indexkit::KitFault();
}

}  // namespace indexkit_test
