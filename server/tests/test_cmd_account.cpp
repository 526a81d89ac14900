// Account commands against a real kestrumsvr: creating accounts from the
// form, saving and refusing forms, the desktop client's field lines and
// deleting accounts.
#include <gtest/gtest.h>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "auth_fixture.h"
#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Account : public testing::Test {
protected:
    ktest::ServerRun s;

    void start(const std::string& extra = "") {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", extra));
    }
    std::string post(const std::string& body, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"-d", body, s.url("/kestrum")});
        return ktest::run_program(argv).out;
    }
    // The session token of a desktop-client login; empty when it failed.
    std::string client_login(const std::string& user) const {
        std::smatch m;
        const std::string r = post("v1=2.5a&r_login=1&user=" + user + "&pass=" + user + "pw");
        if (!std::regex_search(r, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"))) return "";
        return m[1];
    }
    std::string users_dat() const { return ktest::read_file(s.dir.file("users.dat")); }
    std::string queue() const { return ktest::read_file(s.dir.file("work/email.que")); }
};

TEST_F(Account, BrowserCreatesAccountAndIsLoggedIn) {
    start();
    std::string form = post("cmd=cmd_newuser");
    EXPECT_TRUE(has(form, "name=\"cmd\" value=\"r_newuser\"")) << form;
    EXPECT_TRUE(has(form, "name=\"user\"")) << form;
    EXPECT_TRUE(has(form, "name=\"pass2\"")) << form;
    std::string r = post("cmd=r_newuser&user=Dave&pass=davepw&pass2=davepw&display=Dave%20D&email=dave%40example.org");
    EXPECT_TRUE(has(r, "Kestrum - Dave D")) << r;
    EXPECT_TRUE(has(users_dat(), "|0:dave|")) << users_dat();
    // The stored password is a hash, and it logs in.
    EXPECT_FALSE(has(users_dat(), "davepw"));
    EXPECT_TRUE(has(post("v1=2.5a&r_login=1&user=dave&pass=davepw"), "user_data ")) ;

    // A name taken is never changed by the creation form, not even by an administrator's.
    const std::string before = users_dat();
    r = post("cmd=r_newuser&user=bob&pass=other1&pass2=other1&display=Robber");
    EXPECT_TRUE(has(r, "Sorry, that username already exists, please choose another one")) << r;
    EXPECT_EQ(users_dat(), before);
}

TEST_F(Account, CreationFormErrorsRepeatTheForm) {
    start("guest_logins 5\n");
    const std::string group = post("v1=2.5a&auth_user=admin&auth_pass=adminpw&cmd=r_newgroup&gid=&title=Garden&days=30"
                                   "&defaultpost=on&usenet=garden&isnntp=on");
    ASSERT_TRUE(has(group, "Create new group succeeded")) << group;
    struct row {
        const char* form;
        const char* error;
    } rows[] = {
        {"user=carol&pass=&pass2=&display=Carol", "Enter a password"},
        {"user=carol&pass=abcd&pass2=abce&display=Carol", "Your password confirmation does not match your password"},
        {"user=carol&pass=ab&pass2=ab&display=Carol", "Your password must contain at least 3 characters"},
        {"user=carol&pass=abcd&pass2=abcd&display=", "You must specify a value for"},
        {"user=car%20ol&pass=abcd&pass2=abcd&display=Carol", "Invalid user name"},
        // Names that belong to guests and to newsreaders' groups; names that would break a mail header.
        {"user=guest7&pass=abcd&pass2=abcd&display=Carol", "Invalid user name (guest7)"},
        {"user=garden&pass=abcd&pass2=abcd&display=Carol",
         "Invalid user name (garden), that is already the name of a discussion group"},
        {"user=carol&pass=abcd&pass2=abcd&display=Ca%0D%0Arol", "Invalid display name ("},
        {"user=carol&pass=abcd&pass2=abcd&display=Ca%09rol", "Invalid display name ("},
        {"user=ca%0Arol&pass=abcd&pass2=abcd&display=Carol", "Invalid user name ("},
    };
    for (const row& t : rows) {
        const std::string r = post(std::string("cmd=r_newuser&") + t.form);
        EXPECT_TRUE(has(r, t.error)) << t.form << "\n" << r;
        // The form comes back with what was typed, never the password.
        EXPECT_TRUE(has(r, "name=\"cmd\" value=\"r_newuser\"")) << r;
        EXPECT_FALSE(has(r, "value=\"abcd\"")) << r;
    }
    EXPECT_FALSE(has(users_dat(), "|0:carol|"));
    EXPECT_FALSE(has(users_dat(), "|0:car ol|"));
    EXPECT_FALSE(has(users_dat(), "|0:guest7|"));
    EXPECT_FALSE(has(users_dat(), "|0:garden|"));
}

TEST_F(Account, OnlyTheFirstAccountNeedsNoAdministrator) {
    ASSERT_TRUE(s.start("user_accounts false\n"));
    // An empty server takes its first account from loopback although user_accounts is off.
    std::string r = post("cmd=r_newuser&user=root1&pass=rootpw&pass2=rootpw&display=Root", {"--interface", "127.0.0.2"});
    EXPECT_TRUE(has(r, "Administrator commands can't be performed from your ip address [127.0.0.2]")) << r;
    r = post("cmd=r_newuser&user=root1&pass=rootpw&pass2=rootpw&display=Root");
    EXPECT_TRUE(has(r, "Kestrum - Root")) << r;
    r = post("cmd=cmd_newuser");
    EXPECT_TRUE(has(r, "You must be an administrator to create accounts")) << r;
    r = post("cmd=r_newuser&user=eve&pass=evepw&pass2=evepw&display=Eve");
    EXPECT_TRUE(has(r, "You must be an administrator to create accounts")) << r;
    EXPECT_FALSE(has(users_dat(), "|0:eve|"));
}

TEST_F(Account, SavingOwnAndOtherForms) {
    start();
    const std::string tok = client_login("alice");
    ASSERT_FALSE(tok.empty());
    // Both password boxes empty: the password stays and the save succeeds.
    std::string r = post("v1=2.5a&tok=" + tok + "&cmd=r_setuser&user=alice&pass=&pass2=&display=Alice%20A");
    EXPECT_TRUE(has(r, "User Details Modified Successfully")) << r;
    EXPECT_TRUE(has(r, "giving_back_user_details true")) << r;
    // A user cannot save another user's form, nor one of a name that does not exist.
    r = post("v1=2.5a&tok=" + tok + "&cmd=r_setuser&user=bob&pass=&pass2=&display=Bobby");
    EXPECT_TRUE(has(r, "Sorry you cannot modify another users settings, nice try though")) << r;
    r = post("v1=2.5a&tok=" + tok + "&cmd=r_setuser&user=zed&pass=zedpw&pass2=zedpw&display=Zed");
    EXPECT_TRUE(has(r, "result failure")) << r;
    EXPECT_FALSE(has(users_dat(), "Bobby"));
    EXPECT_FALSE(has(users_dat(), "|0:zed|"));
    // An administrator outside admin_from may not save another user's form.
    const std::string admin = client_login("admin");
    ASSERT_FALSE(admin.empty());
    r = post("v1=2.5a&tok=" + admin + "&cmd=r_setuser&user=bob&pass=&pass2=&display=Bobby",
             {"--interface", "127.0.0.2"});
    EXPECT_TRUE(has(r, "You can't modify another users settings from your ip address")) << r;
    r = post("v1=2.5a&tok=" + admin + "&cmd=r_setuser&user=bob&pass=&pass2=&display=Bobby");
    EXPECT_TRUE(has(r, "User Details Modified Successfully")) << r;
    EXPECT_TRUE(has(users_dat(), "Bobby"));
    // Saving with both password boxes empty kept alice's password.
    EXPECT_FALSE(client_login("alice").empty());
}

// A refused save of bob's form shows nothing of bob, whoever is refused.
TEST_F(Account, ARefusedSaveShowsNothingOfTheOtherUser) {
    start();
    const std::string own = post("auth_user=bob&auth_pass=bobpw&cmd=r_setuser&user=bob&pass=&pass2=&display=Bob"
                                 "&email=bob.hidden%40example.org&name=Robert+Hiddenname&city=Secretville"
                                 "&phone=555-0199&details_visible=");
    ASSERT_TRUE(has(own, "User Details Modified Successfully")) << own;
    ASSERT_TRUE(has(users_dat(), "Secretville")) << users_dat();
    const std::string before = users_dat();
    const struct {
        const char* who;
        std::string login;
        std::vector<std::string> curl;
        const char* refusal;
    } callers[] = {
        {"alice", "auth_user=alice&auth_pass=alicepw&", {}, "Sorry you cannot modify another users settings"},
        {"nobody", "", {}, "The request could not be handled. You may need to log in again."},
        {"admin elsewhere", "auth_user=admin&auth_pass=adminpw&", {"--interface", "127.0.0.2"},
         "You can't modify another users settings from your ip address"},
    };
    for (const auto& c : callers) {
        const std::string r = post(c.login + "cmd=r_setuser&user=bob&pass=&pass2=&display=Bobby", c.curl);
        EXPECT_TRUE(has(r, c.refusal)) << c.who << "\n" << r;
        for (const char* secret : {"bob.hidden@example.org", "bob.hidden%40example.org", "Hiddenname", "Secretville",
                                   "555-0199"})
            EXPECT_FALSE(has(r, secret)) << c.who << ": " << secret << "\n" << r;
    }
    EXPECT_EQ(users_dat(), before);
}

TEST_F(Account, ClientFieldLines) {
    start();
    const std::string tok = client_login("alice");
    ASSERT_FALSE(tok.empty());
    const std::string r = post("v1=2.5a&tok=" + tok + "&cmd=user_setup_data");
    EXPECT_EQ(r.rfind("result success\r\n", 0), 0u) << r;
    EXPECT_TRUE(has(r, "uf_start 1:1\r\n")) << r;
    // The login name cannot be changed; the password box is empty and not required for an existing account.
    EXPECT_TRUE(std::regex_search(r, std::regex("uf user:[^:\\r\\n]*:t:[^:\\r\\n]*:1:1::alice:\r\n"))) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("uf pass:[^:\\r\\n]*:p:[^:\\r\\n]*:0:0:::\r\n"))) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("uf pass2:[^:\\r\\n]*:p:"))) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("uf display:[^:\\r\\n]*:t:[^:\\r\\n]*:0:1::"))) << r;
    // The administrator section is not listed, nor any internal field.
    EXPECT_FALSE(has(r, "uf permissions:")) << r;
    EXPECT_FALSE(has(r, "uf last_ip:")) << r;
    EXPECT_FALSE(has(r, "uf ugroups:")) << r;
    // Every line ends with its eight items.
    const std::regex uf_line("uf [^\\r\\n]*\r\n");
    for (std::sregex_iterator it(r.begin(), r.end(), uf_line), end; it != end; ++it) {
        const std::string line = it->str();
        EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 8) << line;
    }
}

TEST_F(Account, DeletingAccounts) {
    start("users_delete_accounts false\n");
    const std::string alice = client_login("alice");
    ASSERT_FALSE(alice.empty());
    std::string r = post("v1=2.5a&tok=" + alice + "&cmd=r_delete_user&hid=1&uid=3");
    EXPECT_TRUE(has(r, "You aren't allowed to delete users")) << r;
    r = post("v1=2.5a&tok=" + alice + "&cmd=r_delete_user&hid=1&uid=2");
    EXPECT_TRUE(has(r, "You aren't allowed to delete users")) << r;
    const std::string admin = client_login("admin");
    r = post("v1=2.5a&tok=" + admin + "&cmd=r_delete_user&hid=2&uid=3");
    EXPECT_TRUE(has(r, "You aren't allowed to delete non-")) << r;
    r = post("v1=2.5a&tok=" + admin + "&cmd=r_delete_user&hid=1&uid=3");
    EXPECT_TRUE(has(r, "User 1\\c3\\cBob deleted")) << r;
    EXPECT_TRUE(post("v1=2.5a&r_login=1&user=bob&pass=bobpw").find("user_data ") == std::string::npos);
}

TEST_F(Account, UsersMayDeleteThemselvesWhenAllowed) {
    start();
    const std::string alice = client_login("alice");
    ASSERT_FALSE(alice.empty());
    std::string r = post("v1=2.5a&tok=" + alice + "&cmd=r_delete_user&hid=1&uid=3");
    EXPECT_TRUE(has(r, "You aren't allowed to delete that user")) << r;
    r = post("v1=2.5a&tok=" + alice + "&cmd=r_delete_user&hid=1&uid=2");
    EXPECT_TRUE(has(r, "User 1\\c2\\cAlice deleted")) << r;
}

TEST_F(Account, MailedPasswordIsALinkNeverThePassword) {
    start("user_accounts true\nemail_password true\nsmtp_host 127.0.0.1:1\n");
    const std::string r =
        post("cmd=r_newuser&user=erin&pass=&pass2=&display=Erin&email=erin%40example.org");
    EXPECT_TRUE(has(r, "A link to set your password has been emailed to")) << r;
    const std::string q = queue();
    EXPECT_TRUE(has(q, "erin@example.org")) << q;
    EXPECT_TRUE(std::regex_search(q, std::regex("cmd=cmd_set_password&uid=\\d+&pass_token=[0-9a-f]{32}\n"))) << q;
    EXPECT_TRUE(has(users_dat(), "|0:erin|"));
}

TEST_F(Account, DesktopClientCreatesAndUpdatesItsAccount) {
    start();
    std::string r = post("v1=2.5a&cmd=cmd_newuser");
    EXPECT_EQ(r.rfind("result success", 0), 0u) << r;
    EXPECT_TRUE(has(r, "newuser true")) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("uf user:[^:\\r\\n]*:t:[^:\\r\\n]*:0:1::"))) << r;
    // A heading before the user's rows and one before the administrator's, which the
    // client puts on a page of their own.
    const size_t first = r.find("heading\r\n"), second = r.find("heading\r\n", first + 1);
    ASSERT_NE(second, std::string::npos) << r;
    EXPECT_LT(first, r.find("uf user:")) << r;
    EXPECT_LT(r.find("uf display:"), second) << r;
    EXPECT_GT(r.find("uf quota:"), second) << r;
    EXPECT_GT(r.find("uf f_root:"), second) << r;
    EXPECT_GT(r.find("uf f_banned:"), second) << r;
    r = post("v1=0.5e&cmd=cmd_newuser");
    EXPECT_TRUE(has(r, "is too old to create a new user")) << r;
    r = post("v1=2.5a&cmd=r_newuser&user=carol&pass=carolpw&pass2=carolpw&display=Carol");
    EXPECT_TRUE(has(r, "You can login now")) << r;
    const std::string tok = client_login("carol");
    ASSERT_FALSE(tok.empty());
    r = post("v1=2.5a&tok=" + tok + "&cmd=update_details&user=carol&pass=&pass2=&display=Caroline&set_im=1");
    EXPECT_TRUE(has(r, "User Details Modified Successfully")) << r;
    EXPECT_TRUE(has(r, "uf_start ")) << r;
    EXPECT_TRUE(has(r, "uf display:")) << r;
    EXPECT_TRUE(has(users_dat(), "Caroline"));
}

// A display name is counted in bytes: 50 are kept whole, a longer one is refused
// with its length and the limit, on a new account and on a change, and nothing is stored.
TEST_F(Account, DisplayNameLimitIsFiftyBytes) {
    start();
    const std::string e2 = "%C3%A9"; // two bytes each
    auto times = [](const std::string& part, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += part;
        return out;
    };
    const std::string fifty_ascii(50, 'd'), fifty_one(51, 'd');
    struct row {
        std::string user, display, error;
    } rows[] = {
        {"carol", fifty_one, "Display name is too long (51 bytes). Maximum allowed is 50 bytes"},
        {"carol", times(e2, 26), "Display name is too long (52 bytes). Maximum allowed is 50 bytes"},
        {"carol", "C" + times(e2, 25), "Display name is too long (51 bytes). Maximum allowed is 50 bytes"},
    };
    for (const row& t : rows) {
        const std::string r =
            post("v1=2.5a&cmd=r_newuser&user=" + t.user + "&pass=carolpw&pass2=carolpw&display=" + t.display);
        EXPECT_TRUE(has(r, "result failure")) << t.display << "\n" << r;
        EXPECT_TRUE(has(r, t.error)) << t.display << "\n" << r;
    }
    EXPECT_FALSE(has(users_dat(), "|0:carol|"));
    std::string r = post("v1=2.5a&cmd=r_newuser&user=carol&pass=carolpw&pass2=carolpw&display=" + fifty_ascii);
    EXPECT_TRUE(has(r, "You can login now")) << r;
    EXPECT_TRUE(has(users_dat(), fifty_ascii));

    const std::string tok = client_login("alice");
    ASSERT_FALSE(tok.empty());
    for (const row& t : rows) {
        r = post("v1=2.5a&tok=" + tok + "&cmd=update_details&user=alice&pass=&pass2=&display=" + t.display);
        EXPECT_TRUE(has(r, "result failure")) << t.display << "\n" << r;
        EXPECT_TRUE(has(r, t.error)) << t.display << "\n" << r;
        EXPECT_FALSE(has(r, "Modified Successfully")) << r;
    }
    // 25 two-byte letters are 50 bytes: kept whole, never cut inside a letter.
    r = post("v1=2.5a&tok=" + tok + "&cmd=update_details&user=alice&pass=&pass2=&display=" + times(e2, 25));
    EXPECT_TRUE(has(r, "User Details Modified Successfully")) << r;
    EXPECT_TRUE(has(users_dat(), times("\xC3\xA9", 25)));
    // A password too long is refused too, and the old one still logs in.
    r = post("v1=2.5a&tok=" + tok + "&cmd=update_details&user=alice&pass=" + fifty_one + "&pass2=" + fifty_one +
             "&display=Alice");
    EXPECT_TRUE(has(r, "is too long (51 bytes). Maximum allowed is 50 bytes")) << r;
    EXPECT_FALSE(client_login("alice").empty());
}

TEST_F(Account, NamesOnTheFormAreEncoded) {
    // A permission group named with markup, chosen on an administrator's form.
    ktest::write_file(s.dir.file("permission_groups.dat"), "100\nv:4|h:1|u:1|4:<i>Staff</i>|g:2|s:1|\n");
    start();
    const std::string admin = client_login("admin");
    ASSERT_FALSE(admin.empty());
    std::string r = post("v1=2.5a&tok=" + admin + "&cmd=r_setuser&user=bob&pass=&pass2=&display=%3Cb%3EBob%3C%2Fb%3E");
    EXPECT_TRUE(has(r, "Invalid display name")) << r;
    // The administrator's browser form of bob lists the group by its encoded name.
    r = post("tok=" + admin + "&cmd=u_modify&hid=1&uid=3");
    EXPECT_TRUE(has(r, "<option value=\"1\">&lt;i&gt;Staff&lt;/i&gt;</option>")) << r;
    EXPECT_FALSE(has(r, "<i>Staff</i>")) << r;
}

// With an outside authentication the name is looked up there first; the
// request is answered from the lookup's answer.
TEST_F(Account, OutsideLookupDecidesNewNames) {
    ktest::TempDir d;
    const std::string helper = authtest::script(
        d, "auth.sh",
        "while read cmd name rest; do\n"
        "  case \"$cmd $name\" in\n"
        "    \"lookup taken\"*) echo \"+OK $name config 1000 x\" ;;\n"
        "    lookup*) echo \"-ERR $name not found\" ;;\n"
        "    *) echo \"+OK $name done\" ;;\n"
        "  esac\n"
        "done\n");
    start("authent_process " + helper + "\nauthent_process_num 1\nexternal_authent_create_accounts true\n");
    std::string r = post("v1=2.5a&cmd=r_newuser&user=taken&pass=takenpw&pass2=takenpw&display=Taken");
    EXPECT_TRUE(has(r, "An account with that name already exists in the external database")) << r;
    r = post("v1=2.5a&cmd=r_newuser&user=two%20words&pass=abcd&pass2=abcd&display=Two");
    EXPECT_TRUE(has(r, "User name can not contain spaces")) << r;
    r = post("v1=2.5a&cmd=r_newuser&user=fresh&pass=freshpw&pass2=freshpw&display=Fresh");
    EXPECT_TRUE(has(r, "You can login now")) << r;
    EXPECT_TRUE(has(users_dat(), "|0:fresh|"));
    EXPECT_FALSE(has(users_dat(), "|0:taken|"));
}

TEST_F(Account, AdministratorCreatesAccountsWhenVisitorsMayNot) {
    start("user_accounts false\n");
    EXPECT_TRUE(has(post("cmd=cmd_newuser"), "You must be an administrator to create accounts"));
    const std::string alice = client_login("alice");
    std::string r = post("tok=" + alice + "&cmd=r_newuser_admin&admin_user_new=1&user=fred&pass=fredpw&pass2=fredpw"
                         "&display=Fred");
    EXPECT_TRUE(has(r, "You must be an administrator to do that")) << r;
    const std::string admin = client_login("admin");
    r = post("tok=" + admin + "&cmd=cmd_newuser_admin");
    EXPECT_TRUE(has(r, "name=\"admin_user_new\" value=\"1\"")) << r;
    r = post("tok=" + admin + "&cmd=r_newuser_admin&admin_user_new=1&user=fred&pass=fredpw&pass2=fredpw&display=Fred");
    EXPECT_TRUE(has(r, "User account successfully created")) << r;
    EXPECT_TRUE(has(r, "value=\"Fred\"")) << r; // the editor of the new account
    EXPECT_TRUE(has(users_dat(), "|0:fred|"));
}

} // namespace
