/*
 * Moves preferences between the main window, the per-user local block and the server-stored
 * preferences. LoadPrefs reads the block into LocalPrefs, keeps a second copy in StoredPrefs and
 * applies it to the window; SavePrefs goes the other way and writes the block only if it differs
 * from StoredPrefs. The dock's place and some tool window defaults travel with the server
 * preferences instead. Reloads send a command through TMain::Get and parse the reply in a
 * callback. The form's hook methods connect these functions to the login, server and tick code,
 * and must be cleared before the form goes away, since the shared block pointer leads into it.
 */
#include "ui/main/MivraMainPrefs.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/saved_users.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/window_kit.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/ticks.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"

#include <QWidget>
#include <algorithm>

namespace cl::TMain {

void SaveWinInfo(const QWidget* form, window_placement& p) {
    Qt::WindowStates s = form->windowState();
    bool normal = !(s & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // A maximised or minimised window leaves the last normal geometry in the record. A window of
    // 900 x 700 that is then maximised is stored as 900 x 700 with state 2, so it can return to
    // that size later.
    if (normal && form->width() > 100 && form->height() > 100) {
        p.width = form->width();
        p.height = form->height();
        p.left = std::max(form->x(), 0);
        p.top = std::max(form->y(), 0);
    }
    // While minimised, the state from the previous save is kept. Full screen is stored as 0, the
    // same as normal.
    if (!(s & Qt::WindowMinimized)) p.state = (s & Qt::WindowMaximized) ? 2 : 0;
    LogDebug("SaveWinInfo(%s,%d,%d,%d,%d,%d)", form->objectName().toUtf8().constData(), p.left, p.top, p.width,
             p.height, p.state);
}

}  // namespace cl::TMain

namespace cl::TMain_Menu {

namespace {

ui::TMain_MenuForm* Window() { return Main_Menu(); }

// These numbers are stored in `main_tab` and read back by TabOf, so the two must stay in step. A
// page that is none of the three tested counts as 1, the groups tab.
int ActiveTab(const ui::TMain_MenuForm* m) {
    ITabSheet* page = m->Tabs->ActivePage();
    if (page == m->MessagesTab) return 2;
    if (page == m->FriendsTab) return 0;
    if (page == m->UserGroupsTab) return 3;
    return 1;
}

// An unknown stored number falls back to the messages tab, as does 2 itself.
ITabSheet* TabOf(const ui::TMain_MenuForm* m, int tab) {
    switch (tab) {
        case 0: return m->FriendsTab;
        case 1: return m->GroupsTab;
        case 3: return m->UserGroupsTab;
        default: return m->MessagesTab;
    }
}

// A dock with any other alignment gives kDockNone, which SaveDockPlace takes as nothing to store.
int Edge(TAlign a) {
    switch (a) {
        case alLeft: return kDockLeft;
        case alRight: return kDockRight;
        case alTop: return kDockTop;
        case alBottom: return kDockBottom;
        default: return kDockNone;
    }
}

void PreferencesReloadCallback(void*, const std::string& header, const std::string& body) {
    PreferencesReloadParse(header, body, nullptr);
}

}  // namespace

void LoadPrefs() {
    CL_FN_HERE();
    ui::TMain_MenuForm* m = Window();
    const std::string& name = OwnUser().user_name;
    LogDebug("LoadingPrefs for %s", name.c_str());
    m->LocalPrefs = GetPrefs(name);
    // StoredPrefs is what SavePrefs compares against, so it has to start out equal to what was
    // loaded.
    m->StoredPrefs = m->LocalPrefs;
    // Other code gets a pointer to the form's own member, not a copy; PrefsHooksClear takes it
    // back.
    SetLocalPrefsBlock(&m->LocalPrefs);
    AssignPrefs(m->LocalPrefs);
}

void AssignPrefs(const local_prefs& block) {
    CL_FN_HERE();
    ui::TMain_MenuForm* m = Window();
    const window_placement& w = block.main_window;
    LogDebug("Prefs are %d,%d,%d,%d,%d", w.left, w.top, w.width, w.height, block.message_from_height);
    // Raised for as long as the window is being set from the block. It is a counter, so nested
    // calls work, but every way out of this function must lower it again.
    m->PrefsAssigning++;
    LogDebug("loaded width %d", w.width);
    m->resize(w.width, w.height);
    m->move(w.left, w.top);
    FitToDesktop2(m);
    LogDebug("Set initial ws=%d,%d", w.state, static_cast<int>(m->windowState()));
    // Size and position are set first, so a maximised window has the saved geometry to return to.
    m->setWindowState(w.state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    m->Tabs->SetActivePage(TabOf(m, block.main_tab));
    // The sound values stay in the block, where the sound code and the
    // preferences window read them. This computer's save-to-disk choice and
    // fonts go into the preferences, so they are in force after a restart.
    TPreferences& p = Prefs();
    // Values outside 0 to 2 become 0, which means no choice on this computer:
    // `save_messages_to_disk` then keeps the value it has. A 1 turns it on and a 2 turns it off.
    p.save_messages_to_disk_choice = block.message_cache >= 0 && block.message_cache <= 2 ? block.message_cache : 0;
    if (p.save_messages_to_disk_choice != 0) p.save_messages_to_disk = p.save_messages_to_disk_choice == 1;
    // Both fonts, an empty name (the system's) and a size 0 (its own) included.
    PreferencesFontsType& fonts = PreferencesFonts();
    fonts.name = block.font_name;
    fonts.size = block.font_size;
    fonts.name2 = block.fixed_font_name;
    CheckFixedWidthFontName(fonts.name2);
    fonts.size2 = block.fixed_font_size;
    // The folder index waits for the login's folder names; the two widths
    // only when they make sense together.
    if (block.message_header1 > 0 && block.message_header1 + block.message_header2 < 500 &&
        m->MessageHeaderWidths->Sections.size() >= 2) {
        m->MessageHeaderWidths->Sections[0].width = block.message_header1;
        m->MessageHeaderWidths->Sections[1].width = block.message_header2;
        m->MessageHeaderWidths->update();
    }
    // A stored height of 0 leaves the pane's present height alone.
    if (block.message_from_height > 0) m->SetMessagesPaneHeight(block.message_from_height);
    LogDebug("set messages_height=%d", block.message_from_height);
    m->ResizeFriends();
    m->PrefsAssigning--;
}

// Only collects the window's present state into LocalPrefs; the block is written to storage by
// SavePrefs. The dock, however, may be sent to the server from here.
void SaveMainMenuPrefs() {
    CL_FN_HERE();
    ui::TMain_MenuForm* m = Window();
    local_prefs& p = m->LocalPrefs;
    LogDebug("MainMenu saveprefs %d,%d state %d split=%d", m->width(), m->height(),
             static_cast<int>(m->windowState()), m->MessagesSplitter->y());
    TMain::SaveWinInfo(m, p.main_window);
    p.main_tab = ActiveTab(m);
    p.message_from_height = m->MessagesPaneHeight();
    p.message_list_type = m->MessageListType->currentIndex();
    if (m->MessageHeaderWidths->Sections.size() >= 2) {
        p.message_header1 = m->MessageHeaderWidths->Sections[0].width;
        p.message_header2 = m->MessageHeaderWidths->Sections[1].width;
    }
    SaveDockPrefs();
}

// Only the dimension across the docked edge is stored: docking left updates the width and leaves
// the height for a later dock at top or bottom. A width of 30 becomes 50 and one of 1200 becomes
// 999. With kDockNone nothing changes and the result is false.
bool SaveDockPlace(int edge, int width, int height) {
    TPreferences& prefs = Prefs();
    const std::int32_t was_width = prefs.chat_dock_width, was_height = prefs.chat_dock_height,
                       was_position = prefs.chat_dock_position;
    if (edge == kDockLeft || edge == kDockRight) {
        prefs.chat_dock_position = edge;
        prefs.chat_dock_width = std::clamp(width, 50, 999);
    } else if (edge == kDockTop || edge == kDockBottom) {
        prefs.chat_dock_position = edge;
        prefs.chat_dock_height = std::clamp(height, 50, 999);
    }
    // Compared after clamping, so a dock 1200 wide with 999 already stored does not cause another
    // send.
    if (prefs.chat_dock_width == was_width && prefs.chat_dock_height == was_height &&
        prefs.chat_dock_position == was_position)
        return false;
    LogDebug("Saving %d,%d,%d", prefs.chat_dock_position, prefs.chat_dock_width, prefs.chat_dock_height);
    prefs.ServerSavePrefs();
    return true;
}

void SaveDockPrefs() {
    CL_FN_HERE();
    QWidget* dock = Window()->DockPages;
    SaveDockPlace(Edge(Align(dock)), dock->width(), dock->height());
}

void SavePrefs() {
    CL_FN_HERE();
    if (!Main_MenuExists()) return;
    ui::TMain_MenuForm* m = Window();
    LogDebug("SavPrefs h=%d w=%d", m->height(), m->width());
    SaveMainMenuPrefs();
    TPreferences& prefs = Prefs();
    // The values from the server preferences go into a copy, so LocalPrefs keeps only what the
    // window and the block gave it.
    local_prefs copy = m->LocalPrefs;
    copy.no_popups = prefs.flashing_alert;
    copy.talk_beeps = prefs.talk_beeps;
    copy.unused_77[1] = prefs.lost_connections;  // byte 78
    // Skipped until the server preferences have arrived, and also while `tool_show` is still 2,
    // not chosen.
    if (prefs.prefs_received && copy.tool_show != 2) {
        LogDebug("received prefs so saving tool prefs (%d,%d)", copy.tool_show, copy.tool_on_top);
        bool changed = false;
        // Compared as the preference would become, so a byte still 2 (not
        // chosen) does not send the preferences again on every save.
        for (auto [byte, pref] : {std::pair{copy.tool_show, &prefs.default_show_quick_message_window},
                                  {copy.tool_on_top, &prefs.default_quick_message_on_top},
                                  {copy.tool_dock_desktop, &prefs.default_tool_dock_desktop}}) {
            std::uint8_t value = byte != 0 ? 1 : 0;
            if (*pref != value) {
                *pref = value;
                changed = true;
            }
        }
        // One send covers changes to any of the three preferences.
        if (changed) prefs.ServerSavePrefs();
    }
    // The blocks are compared in their written form, so a difference that would not reach storage
    // does not count as a change.
    if (WriteLocalPrefs(copy) == WriteLocalPrefs(m->StoredPrefs)) {
        LogDebug("prefs haven't changed - not saving");
        return;
    }
    LogDebug("prefs have changed - saving");
    // Makes this the new basis for comparison; otherwise the next save would write the same block
    // again.
    m->StoredPrefs = copy;
    SetPrefs(OwnUser().user_name, copy);
    LogDebug("SavPrefs4(%d)", copy.main_window.state);
}

void MainMenuPrefsLoaded() {
    IPageControl* dock = Window()->DockPages;
    dock->DockWidth = Prefs().chat_dock_width;
    dock->DockHeight = Prefs().chat_dock_height;
}

// Only sends the request. The reply arrives later in PreferencesReloadCallback, which parses it
// without a status bar.
void MainMenuReloadPrefs() {
    CL_FN_HERE();
    std::string args;
    AddArgs(args, "cmd", "reload_prefs");
    TMain::Get(args, nullptr, PreferencesReloadCallback, nullptr);
}

// Applies a reply of name and value lines one at a time. A failed reply returns false before any
// preference is touched.
bool PreferencesReloadParse(const std::string& header, const std::string& body, StatusBar* bar) {
    CL_FN_HERE();
    if (!Success3(header, body, bar)) return false;
    TPreferences& prefs = Prefs();
    login_items_state& items = LoginItemsState();
    std::string rest = body, name, raw;
    while (UtilNextLine(rest, name, raw, false)) {
        // The value of `prefs` is passed on still encoded; other values are decoded here.
        std::string value = name == "prefs" ? raw : TplUnencode(raw);
        if (name == "online_tellme") {
            // Only the exact text "true" turns the setting on; anything else turns it off.
            items.online_tellme = value == "true";
        } else if (name == "offline_tellme") {
            items.offline_tellme = value == "true";
        } else {
            prefs.CheckValue(name, value);
        }
    }
    // Called once after the last line, so listeners see the whole set of new values. The hook may
    // be empty.
    if (LoginItemsChangedHook()) LoginItemsChangedHook()();
    return true;
}

void MainMenuReloadUserData() {
    CL_FN_HERE();
    std::string args;
    AddArgs(args, "cmd", "user_setup_data");
    TMain::Get(args, nullptr, UserSetupDataCallback, nullptr);
}

void UserSetupDataCallback(void*, const std::string& header, const std::string& body) {
    CL_FN_HERE();
    if (!Success3(header, body, nullptr)) return;
    // If the preferences window has been made, it parses the details itself; otherwise they are
    // parsed without creating the window.
    if (ui::TPreferencesForm* prefs = ui::PreferencesWindowIfMade())
        prefs->ParseUserDetails(body);
    else
        ui::PreferencesParseUserDetails(body);
    LogDebug("user details reloaded (%d bytes)", static_cast<int>(body.size()));
}

void ReconnectExecute() {
    CL_FN_HERE();
    // Cleared on each manual reconnect, so the relogin notice can be given again.
    ScheduledNotices().relogin_notice_given = false;
    MivraConsManager* m = cons_manager();
    if (Connected()) {
        if (m) m->MessageItemsNow();
    } else if (ui::Main()) {
        // The connection manager names the main host when it exists; TMain::GetMainHid is the
        // fallback.
        ui::Main()->ReconnectOn(m ? m->GetMainHid() : TMain::GetMainHid());
    }
}

}  // namespace cl::TMain_Menu

namespace cl::ui {

// The counterpart of PrefsHooksClear: a hook added here must be cleared there too.
void TMain_MenuForm::PrefsHooksSet() {
    TMain_Menu::PrefsLoadedHook() = [] { TMain_Menu::MainMenuPrefsLoaded(); };
    TMain_Menu::ReloadPrefsHook() = [] { TMain_Menu::MainMenuReloadPrefs(); };
    TMain_Menu::ReloadUserDataHook() = [] { TMain_Menu::MainMenuReloadUserData(); };
    tick_hooks().SavePrefs = [] { TMain_Menu::SavePrefs(); };
}

void TMain_MenuForm::PrefsHooksClear() {
    TMain_Menu::PrefsLoadedHook() = nullptr;
    TMain_Menu::ReloadPrefsHook() = nullptr;
    TMain_Menu::ReloadUserDataHook() = nullptr;
    tick_hooks().SavePrefs = nullptr;
    // The pointer is reset only if it still leads to this form's block, so a block set by someone
    // else stays in force. Without the reset it would outlive the member it points to.
    if (TMain_Menu::LocalPrefsBlock() == &LocalPrefs) TMain_Menu::SetLocalPrefsBlock(nullptr);
}

}  // namespace cl::ui
