// The widget tests' part of the one reset (reset.h): questions go to real
// dialogs again, not to the hook of a fixture that is gone.
#include "../reset.h"
#include "forms/modal.h"

namespace cltest {
namespace {
const bool installed = [] {
    ClientResets().push_back([] { cl::SetModalHook(nullptr); });
    return true;
}();
}  // namespace
}  // namespace cltest
