/*
 * Builds the menus that list friends, user groups and discussion groups, either in a popup passed
 * in or, when that pointer is null, in the shared one. AddFriendsPopupEntries picks the sections
 * from the held modifier keys, the preferences and the handlers given, and one helper fills each
 * section. An entry carries its record's position in Friends(), UGroups() or Groups() as its tag,
 * so a click handler finds the record by index, and that index only fits while the list keeps its
 * order. Preferences are read each time a menu is built, so a changed setting shows in the next
 * menu.
 */
#include "ui/main/FriendMenus.h"

#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/user_action.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/tray/ToolWindow.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"

namespace cl::TMain_Menu {

namespace {

// The quick message window's options come from that window.
void ToolWindowAddOptions(MMenuItem* parent) {
    // Existence is asked first; without the window the parent entry simply gets no options.
    if (ui::DToolWindowExists()) ui::DToolWindow()->ToolWindowAddOptions(parent);
}
void CheckPrefsFetch() {
    if (ui::DToolWindowExists()) ui::DToolWindow()->CheckPrefsFetch();
}

// A held modifier narrows the menu to friends, so the callers drop all the other sections when one
// is set.
bool AnyModifier(bool recent_only, bool online_only, bool hot_key_only) {
    return recent_only || online_only || hot_key_only;
}

// Walks Friends() once and drops each friend at the first test it fails. The tests add up: with
// recent_only and online_only both set, a friend must pass both.
void AddFriendSection(QMenu* popup, MMenuItem* parent, bool recent_only, bool online_only, bool hot_key_only,
                      const ClickHandler& on_friend, bool local_only, const std::string& prefix) {
    const std::vector<user>& friends = Friends();
    std::int64_t now = ClientNow();
    int limit = Prefs().max_friends_in_menu;
    int listed = 0, trimmed = 0;
    for (size_t i = 0; i < friends.size(); i++) {
        const user& f = friends[i];
        if (FriendHide(f)) continue;
        // Counted before the tests below, so trimmed holds every friend the preference filter took
        // out, whatever the modifier keys would have said.
        if (MenuFriendTrim(f)) {
            trimmed++;
            continue;
        }
        if (local_only && f.uid < 1) continue;
        if (hot_key_only && f.hot_key == 0) continue;
        // States 1 and 5 are the ones treated as not online; away and busy friends stay in the
        // menu.
        if (online_only && (f.state == 1 || f.state == 5)) continue;
        if (recent_only && !RecentFriendMatch(f, now)) continue;
        // The count before this one may reach the limit: limit + 1 entries.
        if (listed++ > limit) continue;
        // The tag must be the position in Friends(), not the count of entries shown, because
        // skipped friends leave gaps.
        AddOneFriendMenu(popup, parent, static_cast<int>(i), prefix, on_friend);
    }
    // Here only FriendHide and the limit apply, which brings the trimmed friends back within
    // reach.
    if (trimmed > 0 && Prefs().show_all_friends_sub_menu) {
        MMenuItem* all = GeneralPopupAddOption(popup, parent, prefix + alang_get("All Friends"), nullptr);
        int shown = 0;
        for (size_t i = 0; i < friends.size(); i++) {
            if (FriendHide(friends[i])) continue;
            // With a limit of 2 the old values 0, 1 and 2 pass, which gives three entries.
            if (shown++ > limit) continue;
            AddOneFriendMenu(popup, all, static_cast<int>(i), "", on_friend);
        }
        GeneralPopupAddOption(popup, all, "-", nullptr);
        GeneralPopupAddOption(popup, all, alang_get("Show all friends in parent menu"), TLogin::TrayChangeFilterPref)
            ->Tag = 0;
    }
    // Runs even when no friend passed, so the user can still change a filter that emptied the
    // menu.
    GeneralAddFilterOptions(prefix, popup, parent);
}

void AddUGroupSection(QMenu* popup, MMenuItem* parent, const ClickHandler& on_ugroup, bool with_add_friend,
                      const std::string& prefix) {
    // The address of the preference is handed on, and the same one must go to the Begin and the
    // End call.
    std::uint8_t* merged = &Prefs().menu_merge_ugroups;
    // Entries merged into the parent menu are set off by a dash under their heading; in a submenu
    // they need no mark.
    std::string indent = *merged ? prefix + "  -  " : "";
    MMenuItem* section = GeneralBeginExpandOption(popup, parent, prefix + alang_get("User Group"), merged);
    const std::vector<ugroup>& groups = UGroups();
    for (size_t i = 0; i < groups.size(); i++)
        GeneralPopupAddOption(popup, section, indent + groups[i].name, on_ugroup)->Tag = static_cast<int>(i);
    if (with_add_friend)
        GeneralPopupAddOption(popup, section, indent + alang_get("Find User Group"), FindUGroupButtonClick());
    // A section equal to parent means no submenu was made, and End is told so by a null.
    GeneralEndExpandOption(popup, section == parent ? nullptr : section, merged);
}

// Takes one of two shapes: a submenu with its own handlers, where on_find_user stays unused, or
// flat entries in the parent menu that use it.
void AddAddFriendSection(QMenu* popup, MMenuItem* parent, const ClickHandler& on_find_user, bool with_add_friend,
                         const std::string& prefix) {
    // The local string keeps the characters behind name.c_str() alive during the formatting calls.
    std::string name = CProgramName();
    if (with_add_friend) {
        MMenuItem* sub = GeneralPopupAddOption(popup, parent, prefix + alang_get("Add Friend"), nullptr);
        GeneralPopupAddOption(popup, sub, alang_get("By finding user"), FindUserButtonClick());
        GeneralPopupAddOption(popup, sub, alang_get("By specifying user name or email address"),
                              [](MMenuItem* s) { AddFriendClick(s); });
        if (CanInviteUsers())
            GeneralPopupAddOption(popup, sub, LangAnsiStringf("By inviting user to join %s", name.c_str()),
                                  InviteFriendClick());
        return;
    }
    GeneralPopupAddOption(popup, parent, prefix + alang_get("Find User"), on_find_user);
    if (CanInviteUsers())
        GeneralPopupAddOption(popup, parent, prefix + LangAnsiStringf("Invite user to join %s", name.c_str()),
                              InviteFriendClick());
}

// The heading and its expanding section exist only with instant messaging on; otherwise the groups
// go straight under parent.
void AddGroupSection(QMenu* popup, MMenuItem* parent, const ClickHandler& on_group, const std::string& prefix) {
    bool im = Prefs().UseIM();
    std::uint8_t* merged = &Prefs().menu_merge_groups;
    std::string indent = im && *merged ? prefix + "  -  " : "";
    MMenuItem* section =
        im ? GeneralBeginExpandOption(popup, parent, prefix + alang_get("Discussion Group"), merged) : parent;
    const std::vector<group>& groups = Groups();
    // Chat rooms are skipped but still counted: with a chat room at 0 and a discussion at 1, the
    // discussion's tag is 1.
    for (size_t i = 0; i < groups.size(); i++)
        if (!groups[i].is_chat)
            GeneralPopupAddOption(popup, section, indent + groups[i].title, on_group)->Tag = static_cast<int>(i);
    // End belongs to the Begin above and is left out under the same condition.
    if (im) GeneralEndExpandOption(popup, section == parent ? nullptr : section, merged);
}

}  // namespace

void SetFriendMenuImageIndex(MMenuItem* item, int state) {
    // Drawn menus take the large pictures, 20 places on in the same list.
    if (Prefs().custom_drawn_menus) {
        // State 3, for example, takes picture 23.
        item->ImageIndex = state + 20;
        return;
    }
    // A state without a case here, such as 1, keeps the picture the entry was created with.
    if (state == 2 || state == 4) item->ImageIndex = 6;
    else if (state == 3) item->ImageIndex = 7;
}

void AddFriendsPopupEntries(QMenu* popup, MMenuItem* parent, bool recent_only, bool online_only, bool hot_key_only,
                            const ClickHandler& on_friend, const ClickHandler* on_ugroup,
                            const ClickHandler* on_group, const ClickHandler* on_find_user, bool with_type_name,
                            bool with_add_friend, bool local_only, const std::string& prefix) {
    CL_FN("TMain_Menu::AddFriendsPopupEntries");
    bool modifier = AnyModifier(recent_only, online_only, hot_key_only);
    bool im = Prefs().UseIM();
    // The friend handler also serves this entry, so it must test for -1 before using the tag as an
    // index.
    if (!modifier && with_type_name)
        GeneralPopupAddOption(popup, parent, prefix + alang_get("Type User Name"), on_friend)->Tag = -1;
    if (im) AddFriendSection(popup, parent, recent_only, online_only, hot_key_only, on_friend, local_only, prefix);
    if (Prefs().UseUGroups() && !UGroups().empty() && !modifier && on_ugroup && Prefs().show_user_group_sub_menu)
        AddUGroupSection(popup, parent, *on_ugroup, with_add_friend, prefix);
    if (im && !modifier && on_find_user && Prefs().show_add_friends_sub_menu)
        AddAddFriendSection(popup, parent, *on_find_user, with_add_friend, prefix);
    // Asking for a subscribed discussion first avoids a heading with nothing under it.
    if (Prefs().UseDisc() && IsAnySubscribedDiscussions() && !modifier && on_group &&
        Prefs().show_discussion_group_sub_menu)
        AddGroupSection(popup, parent, *on_group, prefix);
}

// The index is not checked, so it must be a valid position in Friends().
MMenuItem* AddOneFriendMenu(QMenu* popup, MMenuItem* parent, int index, const std::string& prefix,
                            const ClickHandler& on_friend) {
    const user& f = Friends()[static_cast<size_t>(index)];
    std::string caption = f.display;
    if (Prefs().menu_show_status_messages && !f.state_message.empty()) caption += " (" + f.state_message + ")";
    if (Prefs().menu_show_offline_times && f.online_ago > 0 && f.state != 2) {
        // A report of 600 seconds that came in 120 seconds ago gives 720.
        long long age = f.online_ago + (ClientNow() - f.received_time);
        caption += " - " + LangAnsiStringf("%s ago", lib_time_approx2(age));
    }
    MMenuItem* m = GeneralPopupAddOption(popup, parent, prefix + caption, on_friend);
    m->Tag = index;
    SetFriendMenuImageIndex(m, f.state);
    return m;
}

bool IsAnySubscribedDiscussions() {
    for (const group& g : Groups())
        if (!g.is_chat) return true;
    return false;
}

void FriendPopup(QWidget* button, Qt::MouseButton mouse_button, Qt::KeyboardModifiers shift, int x, int y,
                 bool clear_first, bool with_quick_options) {
    CL_FN("TMain_Menu::FriendPopup");
    // Discussion groups alone do not open the menu.
    if (Friends().empty() && UGroups().empty()) return;
    if (mouse_button == Qt::LeftButton) return;
    bool recent_only = shift & Qt::ShiftModifier;
    bool online_only = shift & Qt::ControlModifier;
    bool hot_key_only = shift & Qt::AltModifier;
    // Without the clearing, entries the caller has already put in the shared popup stay above
    // these.
    if (clear_first) PopupClear();
    static const ClickHandler on_friend = [](MMenuItem* s) { TLogin::TrayMessage(s); },
                              on_ugroup = TLogin::TrayUGroupMessage, on_group = TLogin::TrayGroupMessage;
    AddFriendsPopupEntries(nullptr, nullptr, recent_only, online_only, hot_key_only, on_friend, &on_ugroup, &on_group,
                           &FindUserButtonClick(), false, false, false, "");
    if (with_quick_options) ToolWindowAddOptions(PopupAddOption(alang_get("Quick Message Window Options"), nullptr));
    PopupShow(button, x, y);
}

void AddRecentFriendOptions(QMenu* popup, MMenuItem* parent) {
    // In minutes: 1440 is a day, 10080 a week, 40320 four weeks and 144000 a hundred days.
    static const int minutes[] = {1, 5, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 5760, 10080, 20160, 40320, 144000};
    static const ClickHandler change = [](MMenuItem* sender) { RecentFriendsChange(sender); };
    for (int m : minutes) {
        MMenuItem* e = GeneralPopupAddOption(popup, parent, TimeCaption(m), change);
        e->Tag = m;
        e->setCheckable(true);
        // A stored time that is not in the table leaves every entry unchecked.
        e->setChecked(m == Prefs().recent_friends_time);
    }
}

// Only fills the shared popup; showing it is left to the caller.
void PopupSetRecentFriendsOptions() {
    PopupClear();
    AddRecentFriendOptions(nullptr, nullptr);
}

void RecentFriendsChange(MMenuItem* sender) {
    if (!sender) return;
    // The new time is stored before the save and the refill of the lists, so both run with it in
    // place.
    if (sender->Tag > 0) {
        Prefs().recent_friends_time = sender->Tag;
        Prefs().ServerSavePrefs();
        PutFriendsInListsNow();
    }
    CheckPrefsFetch();
}

// ---- What the menus read of the friend lists and the controller.
bool FriendHide(const user& u) { return FriendHide(u, ClientNow()); }
bool CanInviteUsers() { return Controller().ser.invitations; }

}  // namespace cl::TMain_Menu
