// The login window's account list and saved options, on its fields.
#include "core/command_line.h"
#include "core/login_accounts.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "saved_users_env.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

// The tests share the one TLogin object and the SavedUsers list, so SetUp resets both the saved
// accounts and the server before each test. A test that moves to another server with UseServer
// sees only that server's accounts until it moves back.
class LoginAccountsTest : public testing::Test {
protected:
    void SetUp() override { ResetSavedUsersState("a.example:8132"); }
    // Saves the accounts of the list, oldest first, on their servers.
    void Save(const std::vector<std::pair<std::string, std::string>>& host_and_name) {
        for (const auto& [host, name] : host_and_name) {
            UseServer(host);
            // Only "ann" is recorded with the save choice off, so a list holding her and somebody
            // else covers both an account with a kept password and one without.
            SetUser(name, name + "-pw", name != "ann");
        }
        // The loop may end on another server, as it does after {"b.example:8132", "carl"}; going
        // back here makes the test look at a.example's list again.
        UseServer("a.example:8132");
        ASSERT_TRUE(TLogin::SaveUsers());
    }
    static std::string Items() {
        std::string s;
        for (const auto& n : TLogin::self().Controls.c_username_items) s += (s.empty() ? "" : ",") + n;
        return s;
    }
    // The window's fields after the options of its name were fetched.
    static void ExpectOptions(const char* password, bool save, int state, const char* message, int support) {
        const auto& f = TLogin::self();
        EXPECT_EQ(f.Controls.t_password, password);
        EXPECT_EQ(f.Controls.SavePassword, save);
        EXPECT_EQ(f.LoginState, state);
        EXPECT_EQ(f.LoginOnlineMessage, message);
        EXPECT_EQ(f.AvailableForOnlineSupport, support);
        EXPECT_FALSE(f.PasswordOptionsBusy);
    }
    // The inode shows whether the file was replaced: putting a new file in the old one's place
    // changes the number, while writing into the same file would not. 0 stands for no file.
    static ino_t Inode() {
        struct stat st{};
        return stat(GetSavedUsersFile().c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

}  // namespace

TEST_F(LoginAccountsTest, ListsTheCurrentServersAccountsMostRecentFirst) {
    Save({{"a.example:8132", "ann"}, {"b.example:8132", "carl"}, {"a.example:8132", "Bob"}});
    TLogin::LoadUsers(true);
    auto& f = TLogin::self();
    EXPECT_EQ(Items(), "Bob,ann");
    EXPECT_EQ(f.Controls.c_username, "Bob");
    EXPECT_EQ(f.Controls.t_password, "Bob-pw");  // fetched: the refill sets the fetch flag
    EXPECT_TRUE(f.Controls.SavePassword);
}

TEST_F(LoginAccountsTest, CommandLineNameShowsOnceWhenAnAccountIsSaved) {
    SetLoginAsUser("dora");
    TLogin::LoadUsers(true);  // nothing saved: the box stays empty, the name waits
    EXPECT_EQ(TLogin::self().Controls.c_username, "");
    Save({{"b.example:8132", "carl"}});  // any server counts
    // The account of b.example is enough to release the waiting name, although a.example itself
    // still lists nobody. Showing "dora" uses it up, so the next refill falls back to the most
    // recent account, Bob.
    TLogin::SetUserList(false);
    EXPECT_EQ(TLogin::self().Controls.c_username, "dora");
    Save({{"a.example:8132", "Bob"}});
    TLogin::SetUserList(false);
    EXPECT_EQ(TLogin::self().Controls.c_username, "Bob");
}

TEST_F(LoginAccountsTest, TypedNameFetchesTheAccountWithoutLetterCase) {
    SetUser("Bob", "secret", true);
    SavedUsers()[0].prefs.online_state = 2;
    SavedUsers()[0].prefs.online_message = "away";
    SavedUsers()[0].prefs.support_available = 1;
    // The account set last moves to the front: from here on SavedUsers()[0] is ann, no longer Bob,
    // and the online state 3 given further down is hers.
    SetUser("ann", "", false);
    auto& f = TLogin::self();
    f.Controls.c_username = "BOB";
    TLogin::c_usernameChange();
    ExpectOptions("secret", true, 2, "away", 1);
    // No kept password: only the login fields.
    f.Controls.c_username = "ann";
    SavedUsers()[0].prefs.online_state = 3;
    TLogin::c_usernameChange();
    ExpectOptions("", false, 3, "", -1);
    // Unknown here (Bob of another server does not count).
    UseServer("b.example:8132");
    f.Controls.c_username = "Bob";
    // Text left in the password field must not survive an unknown name: it is put here so that the
    // empty field expected afterwards proves it was wiped.
    f.Controls.t_password = "typed";
    TLogin::c_usernameChange();
    ExpectOptions("", false, 0, "", -1);
    EXPECT_EQ(TLogin::GetUserOptionsFor("bob"), "");
    UseServer("a.example:8132");
    EXPECT_EQ(TLogin::GetUserOptionsFor("bob"), "secret");
}

TEST_F(LoginAccountsTest, RecordingTheCurrentUserSavesOnlyChanges) {
    Save({{"a.example:8132", "Bob"}});
    auto& f = TLogin::self();
    // Fills the fields from Bob's account, so that SetCurrentUser finds nothing that differs from
    // what is saved.
    TLogin::LoadUsers(true);
    ino_t before = Inode();
    // Without a file both inodes would be 0 and the next comparison would pass for no reason.
    ASSERT_NE(before, 0u);
    TLogin::SetCurrentUser();  // same name, password and choice, first account
    EXPECT_EQ(Inode(), before);

    // Unticking Save Password and logging in clears the kept password.
    f.Controls.SavePassword = false;
    TLogin::SetCurrentUser();
    EXPECT_NE(Inode(), before);
    // Reads the file itself back, not the list in memory, to show that the cleared password also
    // left the disk.
    auto on_disk = ReadSavedUsers(ktest::read_file(GetSavedUsersFile()), UserDefaults().prefs);
    ASSERT_EQ(on_disk.size(), 1u);
    EXPECT_FALSE(on_disk[0].save_password);
    EXPECT_EQ(on_disk[0].password, "");
    EXPECT_EQ(Items(), "Bob");
}

TEST_F(LoginAccountsTest, HostSpecifiedOnlyOnceAServerIsGiven) {
    EXPECT_FALSE(TLogin::HostSpecified());
    main_host().host = "kestrum.example.org";
    EXPECT_TRUE(TLogin::HostSpecified());
}

TEST_F(LoginAccountsTest, UserOptionIsHandedOutOnce) {
    const char* with[] = {"MivraClient", "-user", "dora", "-elog"};
    TakeCommandLine(ParseCommandLine(4, with));
    EXPECT_EQ(GetLoginAsUser(), "dora");
    EXPECT_EQ(GetLoginAsUser(), "");
    // "-user" as the last argument has no value after it: the name stays empty, and nothing is
    // read past the two entries of the array.
    const char* last[] = {"MivraClient", "-user"};
    TakeCommandLine(ParseCommandLine(2, last));
    EXPECT_EQ(GetLoginAsUser(), "");
}
