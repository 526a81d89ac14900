#include "core/window_menus.h"

#include "core/lang.h"
#include "core/login_state.h"
#include "core/startconfig.h"
#include "core/text.h"

namespace cl::TMain {

std::vector<menu_entry> FileMenuEntries(const std::vector<int>& extra_slots, const file_menu_facts& facts) {
    std::vector<menu_entry> entries;
    for (int slot : extra_slots) entries.push_back({"", "", menu_action::extra, slot});
    if (!entries.empty()) entries.push_back({"-", "", menu_action::separator, 0});
    const char* program = CProgramName();
    entries.push_back({alang_get("&Close Window"), "Alt+F1", menu_action::close_window, 0});
    if (facts.minimized)
        entries.push_back({LangAnsiStringf("&Restore %s", program), "Ctrl+Shift+R", menu_action::restore, 0});
    else
        entries.push_back({LangAnsiStringf("&Minimize %s", program), "Ctrl+Shift+M", menu_action::minimize, 0});
    entries.push_back({"-", "", menu_action::separator, 0});
    if (facts.upgrade_offered) {
        if (facts.logged_in)
            entries.push_back({LangAnsiStringf("&Upgrade to %s %s", program, facts.version.c_str()), "",
                               menu_action::upgrade_logged_in, 0});
        else
            entries.push_back({LangAnsiStringf("&Upgrade to Version %s", facts.version.c_str()), "",
                               menu_action::upgrade_logged_out, 0});
    }
    entries.push_back({alang_get("&Logout"), "Ctrl+L", menu_action::logout, 0});
    entries.push_back({LangAnsiStringf("E&xit %s", program), "Ctrl+Q", menu_action::exit, 0});
    return entries;
}

std::vector<menu_entry> WinMenuEntries(const std::vector<std::string>& captions) {
    std::vector<menu_entry> entries;
    for (std::size_t i = 0; i < captions.size(); i++)
        entries.push_back({captions[i], i < 10 ? "Ctrl+" + std::to_string(i) : "", menu_action::window,
                           static_cast<int>(i)});
    return entries;
}

file_menu_facts CurrentFileMenuFacts() {
    const TLogin::Members& login = TLogin::self();
    return {login.AppMinimized, login.UpgradeOffered, login.LoggedIn, login.NewVersionVer};
}

}  // namespace cl::TMain
