// What a widget test must not leave to the next one: the main window (its
// hooks show the next test's notices and keep its lists), a question box on
// screen or the modal state (the next question is turned away), queued
// notices, the login state logged in (the next test's notices wait in the
// queue instead of being asked), a login's message cache user (the next
// test's downloads come from its cache), the messages a login listed (the
// next test's list and tray commands start on them), the ids the list took
// (the next test's message or draft of the same id is turned away) and a font
// choice: the preferences' boxes, the installation's defaults, a name or size
// applied to the forms, another application font (the next test's forms are
// drawn larger or in another face). Each is reported against the test that
// left it, then cleared, so that it is reported once.
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/fonts.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "forms/fonts.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <algorithm>
#include <iterator>

namespace cltest {
namespace {
const bool installed = [] {
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::Main_MenuExists()) return "";
        cl::FreeMain_Menu();
        return "the main window";
    });
    TestEndChecks().push_back([]() -> std::string {
        // A test without widgets has no application, and the box is made on first ask.
        if (!QApplication::instance() || !cl::Confirm()->isVisible()) return "";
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
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::TLogin::self().LoggedIn) return "";
        cl::TLogin::self().LoggedIn = false;
        return "the login state logged in";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::showing_modal) return "";
        cl::showing_modal = false;
        return "the modal state on";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (cl::MessageCacheUser().empty()) return "";
        cl::MessageCacheClear();
        return "a message cache user";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::messages_len) return "";
        cl::MessagesClear();
        return "messages in the list";
    });
    TestEndChecks().push_back([]() -> std::string {
        const auto& counts = cl::TMain_Menu::ArrivalState().got_mid_counts;
        if (std::all_of(std::begin(counts), std::end(counts), [](int n) { return n == 0; })) return "";
        cl::TMain_Menu::GotMIDClear();
        return "message ids taken";
    });
    TestEndChecks().push_back([]() -> std::string {
        const cl::PreferencesFontsType& p = cl::PreferencesFonts();
        if (p.name.empty() && p.name2.empty() && p.size == 0 && p.size2 == 0) return "";
        cl::PreferencesFonts() = {};
        return "a font choice in the preferences' boxes";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (cl::GetDefaultFont().empty() && cl::GetDefaultFont2().empty() && cl::GetDefaultFontSize() == 0 &&
            cl::GetDefaultFontSize2() == 0)
            return "";
        cl::FontDefaultsReset();
        return "the installation's default fonts";
    });
    TestEndChecks().push_back([]() -> std::string {
        if (!cl::CustomFontsEnabled()) return "";
        cl::FontsReset();
        return "a font name or size applied to the forms";
    });
    TestEndChecks().push_back([]() -> std::string {
        const std::optional<QFont>& start = TestAppStartFont();
        if (!start || QApplication::font() == *start) return "";
        QApplication::setFont(*start);
        return "another application font";
    });
    return true;
}();
}  // namespace
}  // namespace cltest
