// The file manager's send-to entries: the list with its column breaks,
// separator and limits, the link of one instance at a time with the list
// handed over on every change, and a pick that comes back as a record.
#include "core/controller.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/friend_lists.h"
#include "core/instance.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/sendto.h"
#include "core/tray_window.h"
#include "core/ugroups_tab.h"
#include "platform/fake/sendto_fake.h"
#include "testsupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// Numbers from 1, so Names("F", 3) gives F1, F2, F3; a count of 0 gives an empty list, which is
// how a row leaves out friends or groups.
std::vector<std::string> Names(const char* stem, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; i++) out.push_back(stem + std::to_string(i));
    return out;
}

// The indexes of the column breaks and separators.
std::vector<size_t> IndexesOf(const std::vector<std::string>& entries, const std::string& what) {
    std::vector<size_t> out;
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i] == what) out.push_back(i);
    return out;
}

TEST(SendToEntries, BreaksSeparatorAndLimits) {
    struct Row {
        int per_column, friends, ugroups, max_friends;
        // Counts everything in the list, breaks and separator included: 70 friends with two breaks
        // make 72.
        size_t size;
        std::vector<size_t> breaks;
        std::vector<size_t> separators;
    };
    // The row {3, 2, 2, 100} comes out as F1 F2 - -- G1 G2: the separator is the third entry of
    // the first column, so the break follows it at index 3. In the row of 82, index 497 is still
    // below the limit of 498, so one more friend is begun; its break takes 497 and the friend 498,
    // which makes 499 entries.
    const Row rows[] = {
        {30, 70, 0, 100, 72, {30, 61}, {}},
        {9999, 500, 3, 9999, 498, {}, {}},         // full before the user groups
        {9999, 0, 2, 100, 2, {}, {}},              // groups alone: no separator
        {9999, 3, 2, 100, 6, {}, {3}},             // friends, separator, groups
        {9999, 200, 0, 100, 101, {}, {}},          // max_friends_in_menu + 1 friends
        {9999, 495, 5, 9999, 498, {}, {495}},      // room for the separator and two groups
        {9999, 496, 5, 9999, 496, {}, {}},         // 496 stand: no groups
        {2, 5, 0, 100, 7, {2, 5}, {}},             // breaks come n + 1 entries apart
        {3, 2, 2, 100, 6, {3}, {2}},               // the break counts the separator
        {0, 3, 0, 100, 5, {1, 3}, {}},             // a column holds one entry at least
        {82, 600, 0, 9999, 499, {82, 165, 248, 331, 414, 497}, {}},  // begun at 497 with its break: 499
        {100, 600, 0, 9999, 498, {100, 201, 302, 403}, {}},
    };
    for (const Row& r : rows) {
        auto e = SendToEntries(r.per_column, Names("F", r.friends), Names("G", r.ugroups), r.max_friends);
        // Names the row by its four inputs, since a failure inside the loop would not otherwise
        // tell which one it was.
        const std::string what = std::to_string(r.per_column) + "/" + std::to_string(r.friends) + "/" +
                                 std::to_string(r.ugroups) + "/" + std::to_string(r.max_friends);
        EXPECT_EQ(e.size(), r.size) << what;
        EXPECT_EQ(IndexesOf(e, "--"), r.breaks) << what;
        EXPECT_EQ(IndexesOf(e, "-"), r.separators) << what;
    }
    // The order is the lists' order.
    auto e = SendToEntries(9999, {"Bob", "Ann"}, {"team"}, 100);
    EXPECT_EQ(e, (std::vector<std::string>{"Bob", "Ann", "-", "team"}));
}

// Runs the same list through the probe program, one entry a line, so the arguments and the printed
// form are covered as well as the function.
TEST(SendToEntries, ProbePrintsTheList) {
    struct Row {
        std::vector<std::string> args;
        size_t lines;
        std::vector<size_t> breaks;  // 1-based line numbers
        bool groups;
    };
    const Row rows[] = {
        {{"30", "70", "0"}, 72, {31, 62}, false},
        {{"9999", "500", "3", "9999"}, 498, {}, false},
        {{"9999", "2", "2"}, 5, {}, true},
    };
    for (const Row& r : rows) {
        std::vector<std::string> argv{ktest::bin_path("mivra-probe"), "sendtolist"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        auto res = ktest::run_program(argv);
        ASSERT_EQ(res.status, 0) << res.err;
        std::vector<std::string> lines;
        // Takes only lines that end in a newline; text after the last newline would not be
        // counted.
        for (size_t at = 0, nl; (nl = res.out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(res.out.substr(at, nl - at));
        EXPECT_EQ(lines.size(), r.lines) << r.args[0];
        std::vector<size_t> breaks;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i] == "--") breaks.push_back(i + 1);
        EXPECT_EQ(breaks, r.breaks) << r.args[0];
        EXPECT_EQ(res.out.find("Group ") != std::string::npos, r.groups) << r.args[0];
    }
    // A count that is not a number must make the probe fail rather than print a list.
    EXPECT_NE(ktest::run_program({ktest::bin_path("mivra-probe"), "sendtolist", "30", "x", "0"}).status, 0);
}

// Links against a fake platform and starts each test with no friends, no user groups, default
// preferences and nobody logged in. The state is shared by the whole process, so it is reset both
// before and after.
class SendToLink : public testing::Test {
protected:
    void SetUp() override {
        PrefsReset();
        FriendsState() = friends_state{};
        UGroups().clear();
        TLogin::self() = TLogin::Members{};
        platform::set_sendto(&fake);
        SendToHooks().per_column = [] { return 30; };
        // Records the kind of target, its name and the file instead of opening a window, so a test
        // can compare the picks that got through.
        SendToHooks().send_file = [this](const user& to, const std::string& file) {
            opened.push_back((to.is_user_group ? "ugroup " : "friend ") + to.display + " " + file);
        };
    }
    void TearDown() override {
        // Unlinks first, while the fake is still installed to take the call. The fake is a member
        // of the fixture, so the platform must let go of it before the fixture is destroyed.
        SendDllFree();
        SendToHooks() = send_to_hooks{};
        platform::set_sendto(nullptr);
        FriendsState() = friends_state{};
        UGroups().clear();
        TLogin::self() = TLogin::Members{};
        PrefsReset();
    }
    // Changes the list only. Once linked, a test must call FriendsChanged itself for the new name
    // to be handed over.
    static void AddFriendNamed(const std::string& name, int uid) {
        user u;
        u.hid = 1;
        u.uid = uid;
        u.state = 2;
        u.display = name;
        FriendsState().Friends.push_back(u);
    }
    platform::FakeSendTo fake;
    std::vector<std::string> opened;
};

TEST_F(SendToLink, LinksOnceAndHandsTheListOverOnEveryChange) {
    AddFriendNamed("Bob", 2);
    SendDllInit();
    ASSERT_TRUE(SendLibraryLoaded());
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"link", "list 1"}));
    // Refers into the fake's record of lists, so it is read before a further list is handed over.
    const auto& captions = fake.lists.back().captions;
    EXPECT_EQ(captions[0], "Send using Kestrum");
    EXPECT_EQ(captions[1], "Send using Kestrum to");
    EXPECT_EQ(captions[2], "Send %s using Kestrum");
    EXPECT_EQ(captions[3], "Send %s using Kestrum to %s");
    SendDllInit();  // linked already: nothing
    EXPECT_EQ(fake.calls.size(), 2u);

    // The friends and the user groups change: the list goes again, whole.
    AddFriendNamed("Cy", 3);
    FriendsChanged();
    ugroup g;
    g.hid = 1;
    g.ugid = 7;
    g.name = "team";
    UGroups().push_back(g);
    UGroupsChanged();
    // Two friends, the separator and one group stay below the 30 of a column, so no break appears.
    EXPECT_EQ(fake.lists.back().entries, (std::vector<std::string>{"Bob", "Cy", "-", "team"}));

    // "add_shell_menus2" off: an empty list, still with its captions.
    Prefs().add_shell_menus2 = false;
    // Changing a preference hands nothing over by itself; this call builds the list again while
    // the link stays up.
    CheckDllFriendList();
    EXPECT_TRUE(fake.lists.back().entries.empty());
    EXPECT_EQ(fake.lists.back().captions[0], "Send using Kestrum");

    // "add_shell_menus" off: the next check unlinks.
    Prefs().add_shell_menus = false;
    SendDllCheck();
    EXPECT_FALSE(SendLibraryLoaded());
    EXPECT_EQ(fake.calls.back(), "unlink");
    // Taken after the unlink, so any later call to the platform would show as a difference.
    const size_t calls = fake.calls.size();
    FriendsChanged();
    EXPECT_EQ(fake.calls.size(), calls) << "unlinked: no list";
}

TEST_F(SendToLink, AnotherLinkedInstanceOrInstantMessagesOffLeaveItUnlinked) {
    fake.other_linked = true;
    SendDllInit();
    EXPECT_FALSE(SendLibraryLoaded());
    // The link was tried and refused, and no list followed it.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"link"}));
    // The next check tries again.
    fake.other_linked = false;
    SendDllCheck();
    EXPECT_TRUE(SendLibraryLoaded());
    SendDllFree();

    // Starts from an unlinked state and an empty record, so the empty record below proves that
    // with instant messages off a link is not even tried.
    fake.calls.clear();
    TMain::Features().im = false;
    SendDllCheck();
    EXPECT_FALSE(SendLibraryLoaded());
    EXPECT_TRUE(fake.calls.empty());
    // TearDown does not restore this switch, so it is put back here for the tests that follow.
    TMain::Features().im = true;
}

TEST_F(SendToLink, APickOpensAMessageWindowOnlyWhileLinkedAndLoggedIn) {
    AddFriendNamed("Bob", 2);
    ugroup g;
    g.hid = 1;
    g.ugid = 7;
    g.name = "team";
    UGroups().push_back(g);
    // The space in the path checks that the file and the name are still told apart when the record
    // is read.
    const std::string to_bob = TLogin::SendFile2Data("/tmp/a b.txt", "Bob");
    TLogin::self().LoggedIn = true;
    EXPECT_EQ(TrayWindowRecord(platform::kSendFile2Record, to_bob), 0) << "not linked: a late pick";
    SendDllInit();
    TLogin::self().LoggedIn = false;
    EXPECT_EQ(TrayWindowRecord(platform::kSendFile2Record, to_bob), 0) << "nobody logged in";
    TLogin::self().LoggedIn = true;
    EXPECT_EQ(TrayWindowRecord(platform::kSendFile2Record, to_bob), 1);
    EXPECT_EQ(TrayWindowRecord(platform::kSendFile2Record, TLogin::SendFile2Data("/tmp/c", "team")), 1);
    // In turn: a name that is neither friend nor group, a record without a name part, an empty
    // file and an empty name.
    for (const std::string& bad : {TLogin::SendFile2Data("/tmp/c", "Nobody"), std::string("/tmp/c"),
                                   TLogin::SendFile2Data("", "Bob"), TLogin::SendFile2Data("/tmp/c", "")})
        EXPECT_EQ(TrayWindowRecord(platform::kSendFile2Record, bad), 0) << bad;
    // Exactly the two accepted picks, so the refused records opened nothing, whatever they
    // returned.
    EXPECT_EQ(opened, (std::vector<std::string>{"friend Bob /tmp/a b.txt", "ugroup team /tmp/c"}));
}

TEST_F(SendToLink, NoLibraryIsMovedInBesideTheProgram) {
    // A replacement waiting beside the program and in the data folder stays where it is.
    ktest::TempDir program;
    const std::string waiting = program.file("Quenfold.tmp");
    ktest::write_file(waiting, "not a library");
    // The data folder has to exist before the file is written into it.
    platform::make_private_folder(GetPath());
    const std::string data_copy = GetPath() + "Quenfold.tmp";
    ktest::write_file(data_copy, "not a library");
    // The check reports success even though it leaves the waiting file alone, as the lines below
    // confirm.
    EXPECT_TRUE(DllUpgradeCheck(waiting, program.file("Quenfold.dll")));
    SendDllInit();
    struct stat st {};
    // A result of 0 means the file is still there. The last two checks expect a failure, which
    // shows that no library appeared under the final name in either folder.
    EXPECT_EQ(stat(waiting.c_str(), &st), 0);
    EXPECT_EQ(stat(data_copy.c_str(), &st), 0);
    EXPECT_NE(stat(program.file("Quenfold.dll").c_str(), &st), 0);
    EXPECT_NE(stat((GetPath() + "Quenfold.dll").c_str(), &st), 0);
}

}  // namespace
