// What a widget test must not leave to the next one: the main window (its
// hooks show the next test's notices and keep its lists), a question box on
// screen (it swallows the next question) and queued notices. Each is reported
// against the test that left it, then cleared, so that it is reported once.
#include "../recorded.h"
#include "core/notices.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMainMenu.h"

namespace cltest {
namespace {
const bool installed = [] {
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::Main_MenuExists()) return "";
        cl::FreeMain_Menu();
        return "the main window";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::Confirm()->isVisible()) return "";
        cl::FreeConfirm();
        return "a question box on screen";
    });
    TestEndChecks().push_back([]() -> std::string {
        using namespace cl::TMain_Menu;
        if (ok_messages1().empty() && ok_messages2().empty() && !showing_ok_message1 && !showing_ok_message2)
            return "";
        ClearNotices();
        return "queued notices";
    });
    return true;
}();
}  // namespace
}  // namespace cltest
