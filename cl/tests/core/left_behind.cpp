// What a core test must not leave to the next one: queued notices (the next
// test counts them as its own). Reported against the test that left them,
// then cleared, so that it is reported once.
#include "../recorded.h"
#include "core/notices.h"

namespace cltest {
namespace {
const bool installed = [] {
    TestEndChecks().push_back([]() -> std::string {
        using namespace cl::TMain_Menu;
        if (ok_messages1().empty() && ok_messages2().empty() && !showing_ok_message1 && !showing_ok_message2)
            return "";
        const auto& queued = !ok_messages1().empty() ? ok_messages1() : ok_messages2();
        std::string left = "queued notices";
        if (!queued.empty()) left += " (\"" + queued.front().caption + "\": \"" + queued.front().text + "\")";
        ClearNotices();
        return left;
    });
    return true;
}();
}  // namespace
}  // namespace cltest
