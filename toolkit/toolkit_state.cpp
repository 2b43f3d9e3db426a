#include "toolkit/toolkit_state.h"

namespace toolkit {
namespace {

// The state in use; null until the first use, which takes the process's own.
ToolkitState* g_current = nullptr;

}  // namespace

ToolkitState& Toolkit() {
  if (g_current == nullptr) {
    static ToolkitState own;
    g_current = &own;
  }
  return *g_current;
}

UseToolkit::UseToolkit(ToolkitState& state) : before_(&Toolkit()) {
  g_current = &state;
}

UseToolkit::~UseToolkit() {
  g_current = before_;
}

}  // namespace toolkit
