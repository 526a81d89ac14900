// What a core test starts without: notices an earlier test queued. Logins'
// ends (a tip, once a run) and friends' changes queue them as they should,
// and a test counting the notices of its own steps counted those too.
#include "../recorded.h"
#include "core/notices.h"

namespace cltest {
namespace {
const bool installed = [] {
    TestStartResets().push_back([] { cl::TMain_Menu::ClearNotices(); });
    return true;
}();
}  // namespace
}  // namespace cltest
