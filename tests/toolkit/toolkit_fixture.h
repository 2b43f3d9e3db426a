// A fixture for the toolkit's screen tests: a headless display and a toolkit state
// of its own and the default
// key file of a new store loaded, so every test starts as a program does after its
// start steps.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/store_format.h"
#include "platform/terminal/headless.h"
#include "tests/support/temp_store.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_state.h"

namespace testing_support {

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Write(data::store::kKeyFile, data::store::DefaultKeyFileText());
    toolkit::LoadKeyTables(data::store::kKeyFile);
    toolkit::SetColor(toolkit::Color::kNormal);
  }

  // Queues keys; "\0" followed by a character is the extended key of that scan
  // code ("\0H" Up, "\0P" Down, "\0I" PgUp, "\0Q" PgDn, "\0K" Left, "\0M" Right).
  void Type(const std::string& keys) { keys_->Type(keys); }

  TempStore store_;
  platform::HeadlessDisplay display_;
  toolkit::ScopedToolkit toolkit_;
  platform::HeadlessBackend* keys_ = &display_.keys();
};

}  // namespace testing_support
