// The tray menu's State section and the commands behind it: the own state,
// the online and offline messages with their entry boxes, and online support.
#include "core/idle.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/shell_pages.h"
#include "core/controller.h"
#include "core/trace.h"
#include "core/tray_status.h"
#include "core/tray_window.h"
#include "forms/user_action.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"

#include <algorithm>

namespace cl::TLogin {

namespace {

// The guard for handlers that read Tag themselves; those that go through TraySelectedMenuTag get
// -1 instead when a command may not run.
bool Ready() { return self().LoggedIn && self().TrayCommandsEnabled; }

// Adds a checkable entry whose tag the click handler reads back as its argument. The image index
// is set only while the menus are custom drawn.
MMenuItem* Entry(MMenuItem* parent, const std::string& caption, const ClickHandler& handler, int tag, bool ticked,
                 int image) {
    MMenuItem* e = TrayPopupAddSubOption(parent, caption, handler);
    e->Tag = tag;
    e->setCheckable(true);
    e->setChecked(ticked);
    if (Prefs().custom_drawn_menus) e->ImageIndex = image;
    return e;
}

// This computer's copies live in the main window's local settings, saved at once.
const bool local_copies_kept = [] {
    // This initializer runs once at program start, so both hooks are set before any menu is built.
    // Each hook does nothing while there is no main window, as the local settings belong to it.
    TrayStatusHooks().keep_online_message = [](const std::string& text) {
        if (ui::TMain_MenuForm* w = cl::Main_MenuExists() ? cl::Main_Menu() : nullptr) {
            w->LocalPrefs.online_message = text;
            TMain_Menu::SavePrefs();
        }
    };
    TrayStatusHooks().keep_support_available = [](int value) {
        if (ui::TMain_MenuForm* w = cl::Main_MenuExists() ? cl::Main_Menu() : nullptr) {
            w->LocalPrefs.support_available = value;
            TMain_Menu::SavePrefs();
        }
    };
    return true;
}();

}  // namespace

void AddTrayState() {
    CL_FN("TLogin::AddTrayState");
    TPreferences& p = Prefs();
    const int s = TMain_Menu::IdleState().chosen_state;
    std::uint8_t* m = &p.menu_merge_state;
    const std::string in = SpaceIndent(m);
    MMenuItem* state = BeginExpandOption(nullptr, TrayStateCaption(), m);
    Entry(state, in + StateTypeName(0), TrayStateSet, 0, s == 0, 116);
    Entry(state, in + alang_get("Idle"), TrayStateSet, 2, s == 2, 117);
    // The "until you move the mouse" entries reuse the tag of the lasting state, here 2, and
    // differ only by their handler. They are never ticked, even while such a state is in force.
    Entry(state, in + alang_get("Idle until you move the mouse"), TrayStateSet2, 2, false, 117);
    // Plain Offline is ticked only without a message. With one set, the tick belongs to the
    // "Offline With Message" section below.
    Entry(state, in + alang_get("Offline"), TrayStateSet, 3, s == 3 && p.offline_msg.empty(), 118);
    Entry(state, in + alang_get("Offline until you move the mouse"), TrayStateSet2, 3, false, 118);

    std::uint8_t* o = &p.menu_merge_state_offline_message;
    MMenuItem* offline = BeginExpandOption(state, in + alang_get("Offline With Message"), o);
    // Only an unmerged section has an entry of its own to tick. When merged, BeginExpandOption
    // returned state itself, and the tick would land on the wrong entry.
    if (!*o && s == 3 && !p.offline_msg.empty()) {
        offline->setCheckable(true);
        offline->setChecked(true);
    }
    const std::vector<std::string> off = OfflineStatusMessageOptions(true);
    for (size_t i = 0; i < off.size(); i++) {
        MMenuItem* e = TrayPopupAddSubOption(offline, SpaceIndent2(m, o) + off[i], OfflineMessageMenuClick);
        // Offline tags start at 1, so tag 1 picks list[0] in OfflineMessageMenuClick. Tag 0 is
        // left free there for clearing the message.
        e->Tag = static_cast<int>(i) + 1;
        if (*o && s == 3) {
            e->setCheckable(true);
            e->setChecked(off[i] == p.offline_msg);
        }
    }
    EndExpandOption(offline, o);

    std::uint8_t* n = &p.menu_merge_state_online_message;
    std::string online_caption = in + alang_get("Online Message");
    if (!p.online_msg.empty()) online_caption += " (" + p.online_msg + ")";
    MMenuItem* online = BeginExpandOption(state, online_caption, n);
    const std::string in2 = SpaceIndent2(m, n);
    const std::vector<std::string> on = OnlineStatusMessageOptions(true);
    for (size_t i = 0; i < on.size(); i++) {
        MMenuItem* e = TrayPopupAddSubOption(online, in2 + on[i], OnlineMessageMenuClick);
        // Online tags start at 0: the first entry clears the message and is ticked while none is
        // set, and tag 2 picks list[1] in OnlineMessageMenuClick. Shifting these tags would select
        // a neighbouring message.
        e->Tag = static_cast<int>(i);
        e->setCheckable(true);
        e->setChecked((i == 0 && p.online_msg.empty()) || on[i] == p.online_msg);
    }
    TrayPopupAddSubOption(online, "-", nullptr);
    MMenuItem* wide = TrayPopupAddSubOption(
        online, in2 + alang_get("Maintain online status message when connecting from different locations"),
        TrayChangePref());
    wide->setCheckable(true);
    wide->setChecked(p.client_wide_online_msg != 0);
    // The toggle handler finds the preference to flip through PrefFlag, so an entry with
    // TrayChangePref needs it set.
    wide->PrefFlag = &p.client_wide_online_msg;
    EndExpandOption(online, n);

    if (OnlineSupportOffered()) {
        std::uint8_t* q = &p.menu_merge_state_online_support;
        MMenuItem* support = BeginExpandOption(state, in + alang_get("Online support"), q);
        const std::string in3 = SpaceIndent2(m, q);
        const int v = SupportAvailableThisComputer();
        const bool all = p.available_for_online_support != 0;
        // A value of -1 means this computer has no choice of its own. With v at -1 and all true
        // the indexes are 216 and 118; with v at 0 and all false they are 318 and 316.
        const int ind1 = v == -1 ? (all ? 216 : 316) : (all ? 218 : 318);
        const int ind2 = v == -1 ? 118 : (v != 0 ? 216 : 316);
        LogStep("ind1=%d", ind1);
        LogStep("ind2=%d", ind2);
        Entry(support, in3 + alang_get("I am available when using any computer"),
              [](MMenuItem*) { TraySupportAvailableAllComputers(); }, 0, all, ind1);
        Entry(support, in3 + alang_get("I am available when using this computer"),
              [](MMenuItem*) { TraySupportAvailableThisComputer(); }, 0, SupportThisComputerTicked(), ind2);
        TrayPopupAddSubOption(support, in3 + alang_get("Online support setup"), TrayOnlineSupportSetup);
        EndExpandOption(support, q);
    }
    // The outer section is closed last, so its merge entry comes after all the inner sections.
    EndExpandOption(state, m);
}

void TrayStateSet(MMenuItem* sender) {
    CL_FN("TLogin::TrayStateSet");
    if (!Ready() || !sender) return;
    TMain_Menu::idle_state& idle = TMain_Menu::IdleState();
    // Both forced-until times are cleared before the state is set, so a state picked here lasts
    // and no earlier "until" choice can end it.
    idle.idle_forced_until = idle.offline_forced_until = 0;
    // The clamp keeps the tag within the four states 0 to 3, so a tag of 7 would be taken as 3.
    TrayStateSetInd(std::clamp(sender->Tag, 0, 3));
}

void TrayStateSet2(MMenuItem* sender) {
    CL_FN("TLogin::TrayStateSet2");
    if (!Ready() || !sender) return;
    TrayStateSetInd2(sender->Tag);
}

void OfflineMessageMenuClick(MMenuItem* sender) {
    CL_FN("TLogin::OfflineMessageMenuClick");
    const std::vector<std::string> list = OfflineStatusMessageOptions(false);
    // A click refused by the guard gives -1, which matches none of the branches below, so nothing
    // changes. The bound against list.size() covers a list of fewer than three saved messages.
    const int t = TraySelectedMenuTag(sender);
    if (t == 0)
        SetOfflineMessage("");
    else if (t >= 1 && t <= 3 && static_cast<size_t>(t) <= list.size())
        SetOfflineMessage(list[static_cast<size_t>(t) - 1]);
    else if (t == 4)
        TrayChooseOfflineMessage();
}

void OnlineMessageMenuClick(MMenuItem* sender) {
    CL_FN("TLogin::OnlineMessageMenuClick");
    const std::vector<std::string> list = OnlineStatusMessageOptions(false);
    const int t = TraySelectedMenuTag(sender);
    if (t == 0) {
        SetOnlineMessage("");
    } else if (t >= 1 && t <= 3 && static_cast<size_t>(t) <= list.size()) {
        SetOnlineMessage(list[static_cast<size_t>(t) - 1]);
    } else if (t == 4) {
        // The message is set by the callback with the text the user entered, not by this call. The
        // earlier messages are offered as the choices.
        TMain::ComboWindow(TMain::MainWindow(), alang_get("Online Message"),
                           alang_get("Enter a small message to be displayed after your name while you are online"),
                           list, [](int, const std::string& text) { SetOnlineMessage(text); }, 0);
    }
}

// Reached from tag 4 of the offline entries, whose handler has applied the guard already; this
// function does not check it again.
void TrayChooseOfflineMessage(MMenuItem*) {
    CL_FN("TLogin::TrayChooseOfflineMessage");
    TMain::ComboWindow(
        TMain::MainWindow(), alang_get("Offline message"),
        alang_get("Enter a message to be displayed to other users until you switch your state to online again"),
        OfflineStatusMessageOptions(false), [](int, const std::string& text) { SetOfflineMessage(text); }, 0);
}

void TrayOnlineSupportSetup(MMenuItem*) {
    CL_FN("TLogin::TrayOnlineSupportSetup");
    // The connection's own scheme and port: a secure login is not sent to the plain port.
    const std::string base = CurrentServerAddress() ? CurrentServerAddress()() : "";
    const std::string address = OnlineSupportSetupAddress(base, OwnUser().uid);
    // An empty address leaves a log line and opens no page. The base is empty when no address
    // function is set.
    if (address.empty()) {
        LogDebug("no main server address for the online support setup");
        return;
    }
    TMain::ShowWebPage(address);
}

}  // namespace cl::TLogin
