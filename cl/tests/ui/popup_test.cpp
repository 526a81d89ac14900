// The shared popup menu, its attachment entries and the user popup.
#include "user_calls.h"
#include "../recorded.h"
#include "core/login_state.h"
#include "core/address.h"
#include "core/files.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "forms/popup.h"
#include "net/capabilities.h"
#include "ui/groups/MivraGroupMembers.h"

#include <QTest>
#include <gtest/gtest.h>
#include <ctime>
#include <functional>

#include "lang_env.h"
#include "popup_captions.h"

namespace {

using cl::MMenuItem;

using cltest::Captions;
using cltest::Top;

class Popup : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cl::PrefsReset();
        cltest::ResetUserState();
        cl::TMain::Capabilities() = {};
        cl::TMain::Features() = {};
        cltest::Posts().clear();
        cl::SetPopupScreenHeightForTests(0);
        cl::PopupMenuItemHeightReCalculate();
        cl::PopupClear();
    }
    void TearDown() override {
        cl::TMain::Capabilities() = {};
        cl::PopupFree();
        cl::SetPopupScreenHeightForTests(0);
        cl::PopupMenuItemHeightReCalculate();
        LangTest::TearDown();
    }
};

TEST_F(Popup, SeparatorsNeverFollowEachOther) {
    MMenuItem* first = cl::PopupAddOption("-", nullptr);  // first entry of a parent: added
    cl::PopupAddOption("a", nullptr);
    MMenuItem* s1 = cl::PopupAddOption("-", nullptr);
    MMenuItem* s2 = cl::PopupAddOption("-", nullptr);
    EXPECT_EQ(s1, s2);
    EXPECT_TRUE(first->isSeparator());
    // A plain line, not a heading reading "-".
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(first->IsSeparator());
    MMenuItem* parent = cl::PopupAddOption("p", nullptr);
    cl::PopupAddSubOption(parent, "-", nullptr);
    cl::PopupAddSubOption(parent, "-", nullptr);
    EXPECT_EQ(Top(), (std::vector<std::string>{"-", "a", "-", "p>", "-", "<"}));
}

TEST_F(Popup, ColumnsBreakAfterEachFullColumnWithTenAtLeast) {
    int h = cl::PopupMenuItemHeight();
    cl::SetPopupScreenHeightForTests(30 * h + 2);
    ASSERT_EQ(cl::GetPopupMenuItemsPerColumn(false), 30);
    std::vector<MMenuItem*> items;
    for (int i = 1; i <= 62; i++) items.push_back(cl::PopupAddOption("e" + std::to_string(i), nullptr));
    for (int i = 1; i <= 62; i++) EXPECT_EQ(items[i - 1]->BarBreak, i == 31 || i == 61) << i;
    // A screen too small for ten entries still gives ten a column.
    cl::SetPopupScreenHeightForTests(3 * h);
    EXPECT_EQ(cl::GetPopupMenuItemsPerColumn(false), 10);
    EXPECT_EQ(cl::GetPopupMenuItemsPerColumn(true), 10);
    EXPECT_GE(cl::PopupMenuItemHeight(), 10);
    EXPECT_GE(cl::DefaultPopupMenuItemHeight(), 10);
}

TEST_F(Popup, PreferenceCheckEntryTogglesItsFlag) {
    std::uint8_t& flag = cl::Prefs().show_talk_feature;
    flag = 0;
    MMenuItem* m = cl::PopupAddPrefCheckOption("Talk", &flag);
    EXPECT_TRUE(m->isCheckable());
    EXPECT_FALSE(m->isChecked());
    m->trigger();
    EXPECT_EQ(flag, 0) << "nobody logged in";
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;  // the toggle acts for a logged-in user
    m->trigger();
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = false;
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(cltest::Posts().size(), 1u);  // saved to the server
    // With a handler of its own, that one runs instead.
    flag = 1;
    int calls = 0;
    MMenuItem* own = cl::PopupAddPrefCheckOption("Own", &flag, [&](MMenuItem*) { calls++; });
    EXPECT_TRUE(own->isChecked());
    own->trigger();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(flag, 1);
}

TEST_F(Popup, TagsShowingAndFreeing) {
    QWidget w;
    w.setProperty("Tag", 7);
    MMenuItem* m = cl::PopupAddOption("x", nullptr);
    m->Tag = 12;
    EXPECT_EQ(cl::GetMenuTag(m), 12);
    EXPECT_EQ(cl::ComponentTag(m), 12);
    EXPECT_EQ(cl::GetMenuTag(&w), -1);
    EXPECT_EQ(cl::ComponentTag(&w), 7);
    QWidget untagged;
    EXPECT_EQ(cl::ComponentTag(&untagged), 0);
    EXPECT_EQ(cl::GetMenuTag(nullptr), -1);
    EXPECT_EQ(cl::ComponentTag(nullptr), -1);

    cl::PopupClear();
    cl::PopupShow(&w, 0, 0);  // empty: nothing shows
    EXPECT_FALSE(cl::SharedPopupMenu()->isVisible());
    cl::PopupAddOption("y", nullptr);
    cl::PopupShow(&w, 5, 5);
    EXPECT_TRUE(cl::SharedPopupMenu()->isVisible());
    cl::SharedPopupMenu()->hide();

    // The core's UtilitiesFree frees the menu; the next PopupClear makes a new one.
    cl::UtilitiesFree();
    EXPECT_EQ(cl::SharedPopupMenu(), nullptr);
    cl::PopupClear();
    EXPECT_NE(cl::SharedPopupMenu(), nullptr);
    EXPECT_TRUE(cl::MenuItems(cl::SharedPopupMenu()).empty());
}

// ---- Attachments

cl::message ThreeAttachments() {
    cl::message m;
    for (const char* n : {"a.txt", "b.jpg", "c.doc"}) m.attachments.push_back({n, "", false, 0});
    return m;
}

TEST_F(Popup, AttachmentEntriesAndTheirTags) {
    std::vector<std::pair<int, int>> clicks;  // index, action
    cl::message m = ThreeAttachments();
    cl::ClickHandler handler = [&](MMenuItem* sender) {
        int index = cl::PopupAttachmentTag(m, sender);
        clicks.push_back({index, cl::ComponentTag(sender)});
    };
    cl::PopupAddMultiAttachmentOptions(m, handler);
    auto top = cl::MenuItems(cl::SharedPopupMenu());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0]->Caption(), "Save All Attachments");
    EXPECT_EQ(top[3]->Caption(), "Attachment - c.doc");
    auto third = top[3]->Items();
    ASSERT_EQ(third.size(), 10u);
    EXPECT_EQ(third[1]->Caption(), std::string("View c.doc using ") + cl::CProgramName());
    EXPECT_EQ(third[1]->Tag, 24);
    third[1]->trigger();
    top[0]->trigger();
    EXPECT_EQ(top[0]->Tag, -2);  // kept
    // A stale popup: the message lost its attachments since.
    m.attachments.resize(1);
    third[0]->trigger();
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 4}, {-2, -2}, {-1, 0}}));
    EXPECT_EQ(cl::PopupAttachmentTag(nullptr), -1);
}

TEST_F(Popup, OneAttachmentAndTopLevelEntries) {
    cl::message m;
    m.attachments.push_back({"50%s.txt", "", false, 0});  // a name is never a format
    cl::PopupAddMultiAttachmentOptions(m, nullptr);
    std::string p = std::string("View 50%s.txt using ") + cl::CProgramName();
    EXPECT_EQ(Top(), (std::vector<std::string>{
                         "Attachment - 50%s.txt>", "Save 50%s.txt", p, "-",
                         "Open/View 50%s.txt using default application", "Open 50%s.txt with...", "-",
                         "View 50%s.txt as text", "View 50%s.txt using default text viewing application", "-",
                         "Delete 50%s.txt from server", "<"}));
    cl::PopupClear();
    cl::PopupAddAttachmentOptions("n", nullptr);
    auto top = cl::MenuItems(cl::SharedPopupMenu());
    std::vector<int> tags;
    for (auto* e : top) tags.push_back(e->isSeparator() ? -9 : e->Tag);
    EXPECT_EQ(tags, (std::vector<int>{0, 4, -9, 1, 2, -9, 5, 3}));
}

// ---- Users

cl::user Account(const char* name, int hid = 1, int uid = 5) {
    cl::user u;
    u.hid = hid;
    u.uid = uid;
    u.display = name;
    u.state = 2;
    return u;
}

using Strings = std::vector<std::string>;

TEST_F(Popup, UserEntriesByWhatTheUserIs) {
    const std::string bob = cl::CombineDisplayAndEmail("Bob", "bob@x.org");
    struct Row {
        const char* what;
        std::function<cl::user()> setup;
        bool added;
        Strings captions;
    };
    Strings plain = {"Message to Ann", "Chat with Ann", "View user details for Ann", "-",
                     "View most recent message from Ann", "View most recent message to Ann",
                     "View message history with Ann", "-", "Add Ann to friends list", "Ignore Ann"};
    std::vector<Row> rows = {
        {"host id 0", [] { return Account("Ann", 0, 5); }, false, {}},
        {"user id 0", [] { return Account("Ann", 1, 0); }, false, {}},
        {"account", [] { return Account("Ann"); }, true, plain},
        {"e-mail recipient",
         [] {
             cl::user u = Account("Bob", 1, cl::kEmailUid);
             u.email = "bob@x.org";
             return u;
         },
         true,
         {"Message to " + bob, "Chat with " + bob, "-", "View most recent message from " + bob,
          "View most recent message to " + bob, "View message history with " + bob, "-",
          "Add " + bob + " to friends list", "Ignore " + bob}},
        {"user group",
         [] {
             cl::user u = Account("Team");
             u.is_user_group = true;
             return u;
         },
         true, {"Message to Team", "View members of Team"}},
        {"group",
         [] {
             cl::user u = Account("Lobby");
             u.is_group = true;
             return u;
         },
         true, {"Message to Lobby", "Go to Lobby"}},
        {"messaging off, administrator",
         [] {
             cl::TMain::Features().im = false;
             cl::TMain::Capabilities().is_root = true;
             return Account("Ann");
         },
         true, {"View user details for Ann", "Modify user details for Ann"}},
        {"messaging off, no administrator",
         [] {
             cl::TMain::Features().im = false;
             return Account("Ann");
         },
         false, {}},
        {"ignored",
         [] {
             cl::TMain_Menu::IgnoreList().push_back(Account("Ann"));
             return Account("Ann");
         },
         true, Strings(plain.begin(), plain.end() - 1)},
        {"ignore lists off on the server",
         [] {
             cl::TMain::SetIgnoreUsersEnabled(false);
             return Account("Ann");
         },
         true, Strings(plain.begin(), plain.end() - 1)},
        {"friend with talk",
         [] {
             cl::Prefs().show_talk_feature = 1;
             cl::user f = Account("Ann");
             f.tell_online = true;
             f.contacted = 3;
             cl::TMain_Menu::Friends().push_back(f);
             return Account("Ann");
         },
         true,
         {"Message to Ann", "Chat with Ann", "View user details for Ann", "-", "Talk privately with Ann", "-",
          "View most recent message from Ann", "View most recent message to Ann", "View message history with Ann",
          "-", "Tell me when Ann comes online [x]", "Tell me when Ann goes offline", "Recently contacted>",
          "Set as not recently contacted", "Set as contacted now", "Flag as always recently contacted [x]",
          "Flag as never recently contacted", "<", "-", "Ignore Ann", "Hot Key for Ann", "Rename Ann",
          "Remove Ann from friends list"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        cl::PrefsReset();
        cltest::ResetUserState();
        cl::TMain::Capabilities() = {};
        cl::TMain::Features() = {};
        cl::user u = r.setup();
        cl::PopupClear();
        EXPECT_EQ(cl::PopupAddUserOptions(u, nullptr), r.added);
        Strings got = Top();
        if (r.what == std::string("ignored")) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), "Ignore Ann [x]");
            got.pop_back();
        }
        EXPECT_EQ(got, r.captions);
    }
}

TEST_F(Popup, EntriesCarryTheUsersIndexAndHandler) {
    cl::TMain_Menu::IgnoreList().push_back(Account("Ann"));
    cl::PopupAddUserOptions(Account("Ann"), nullptr);
    auto top = cl::MenuItems(cl::SharedPopupMenu());
    top.front()->trigger();
    top.back()->trigger();  // an ignored user's entry stops ignoring
    EXPECT_EQ(cltest::UserCalls(), (Strings{"SelectUsernameClick(0)", "DeleteIgnoreExecute(0)"}));
    // A chat room's own ignore handler keeps the entry with messaging off,
    // and its ban handler adds the ban entry.
    cl::TMain::Features().im = false;
    cl::TMain::Capabilities().is_root = true;
    cl::TMain_Menu::IgnoreList().clear();
    int ignores = 0, bans = 0;
    cl::ClickHandler ignore = [&](MMenuItem*) { ignores++; }, ban = [&](MMenuItem*) { bans++; };
    cl::PopupClear();
    cl::PopupAddUserOptions2(Account("Ann"), 0, nullptr, nullptr, &ignore, &ignore, &ban);
    EXPECT_EQ(Top(), (Strings{"View user details for Ann", "Modify user details for Ann", "Ignore Ann", "-",
                              "Ban Ann from chat room"}));
    top = cl::MenuItems(cl::SharedPopupMenu());
    top[2]->trigger();
    top[4]->trigger();
    EXPECT_EQ(ignores, 1);
    EXPECT_EQ(bans, 1);
}

TEST_F(Popup, IdleAgeOnlyWhenNotOnline) {
    cl::user off = Account("Ann");
    off.state = 0;
    off.idle = 3600;
    off.state_time = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    off.status = "away";
    std::string age = cl::lib_time_approx3(3660);
    cl::PopupAddUserOptions(off, nullptr);
    EXPECT_EQ(Top().front(), "Message to Ann (away) - " + age + " ago");
    EXPECT_EQ(Top()[1], "Chat with Ann");  // the age is in the first entry only
    cl::user on = off;
    on.state = 2;
    cl::PopupClear();
    cl::PopupAddUserOptions(on, nullptr);
    EXPECT_EQ(Top().front(), "Message to Ann (away)");
}

TEST_F(Popup, SeveralUsersGoInSubmenus) {
    QWidget bar;
    std::vector<cl::user> three = {Account("Ann", 1, 5), Account("Ben", 1, 6), Account("Cy", 1, 7)};
    cl::PopupAddMultiUsersOptions(three, &bar, false);
    auto top = cl::MenuItems(cl::SharedPopupMenu());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->Items().front()->Caption(), "Message to Ann");
    EXPECT_TRUE(top[1]->Items().front()->isSeparator());
    EXPECT_TRUE(top[2]->Items().front()->isSeparator());
    EXPECT_EQ(cl::TMain_Menu::PopupUsers().size(), 3u);
    EXPECT_EQ(cl::TMain_Menu::PopupStatusBar(), &bar);
    // The clicked entry's tag picks the user the action works on.
    top[1]->Items()[1]->trigger();
    EXPECT_EQ(cltest::UserCalls().back(), "SelectUsernameClick(1)");
    EXPECT_EQ(cl::TMain_Menu::PopupUser().display, "Ben");

    cl::PopupClear();
    cl::PopupAddMultiUsersOptions({three[0]}, nullptr, false);
    EXPECT_EQ(Top().front(), "Message to Ann");
    cl::PopupClear();
    cl::PopupAddMultiUsersOptions({three[0]}, nullptr, true);
    EXPECT_EQ(Top().front(), "Ann>");
}

TEST_F(Popup, UserPopupWithGroupMemberEditor) {
    cl::TGroupMembers editor;
    editor.title = "Team";
    cl::TMain::Features().im = false;  // only the editor's entry remains
    cl::UserPopupNoPopup(Account("Ann"), nullptr, nullptr, 0, 0, &editor);
    EXPECT_EQ(Top(), (Strings{"Add Ann to Team"}));
    cl::MenuItems(cl::SharedPopupMenu()).front()->trigger();
    EXPECT_TRUE(editor.IsMember(Account("Ann"))) << "the entry adds the user";
    cl::UserPopupNoPopup(Account("Ann"), nullptr, nullptr, 0, 0, &editor);
    EXPECT_EQ(Top(), (Strings{"Delete Ann from Team"}));
    cl::MenuItems(cl::SharedPopupMenu()).front()->trigger();
    EXPECT_FALSE(editor.IsMember(Account("Ann"))) << "and this one removes her";
    // Neither an account nor a recipient: an empty popup that shows nothing.
    QWidget w;
    cl::UserPopup(Account("X", 0, 0), nullptr, &w, 0, 0);
    EXPECT_TRUE(cl::MenuItems(cl::SharedPopupMenu()).empty());
    EXPECT_FALSE(cl::SharedPopupMenu()->isVisible());
}

}  // namespace

namespace {

// An entry whose tag names no user of the last popup (a stale or foreign
// entry) leaves the chosen user as it was, and says so.
TEST_F(Popup, SelectedUserOnlyFromAValidTag) {
    cl::PopupAddMultiUsersOptions({Account("Ann"), Account("Bob")}, nullptr, false);
    struct {
        int tag;
        bool valid;
        const char* chosen;
    } rows[] = {{1, true, "Bob"}, {0, true, "Ann"}, {2, false, "Ann"}, {-1, false, "Ann"}, {99, false, "Ann"}};
    for (const auto& r : rows) {
        MMenuItem entry(nullptr);
        entry.Tag = r.tag;
        EXPECT_EQ(cl::TMain_Menu::GetSelectedUser(&entry), r.valid) << r.tag;
        EXPECT_EQ(cl::TMain_Menu::PopupUser().display, r.chosen) << r.tag;
    }
    QObject other;
    EXPECT_FALSE(cl::TMain_Menu::GetSelectedUser(&other));
    EXPECT_FALSE(cl::TMain_Menu::GetSelectedUser(nullptr));
    EXPECT_EQ(cl::TMain_Menu::PopupUser().display, "Ann");
}

// A window's own handler serves the entries built after it was assigned,
// until the recorders are put back.
TEST_F(Popup, AssignedHandlerServesTheEntries) {
    int chosen = 0;
    cl::TMain_Menu::SelectUsernameClick() = [&](MMenuItem* s) {
        if (cl::TMain_Menu::GetSelectedUser(s)) chosen++;
    };
    cl::PopupAddUserOptions(Account("Ann"), nullptr);
    cl::MenuItems(cl::SharedPopupMenu()).front()->trigger();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(cltest::UserCalls().empty());
    cl::TMain_Menu::RestorePopupRecorders();
    cl::PopupClear();
    cl::PopupAddUserOptions(Account("Ann"), nullptr);
    cl::MenuItems(cl::SharedPopupMenu()).front()->trigger();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(cltest::UserCalls(), (Strings{"SelectUsernameClick(0)"}));
}

}  // namespace
