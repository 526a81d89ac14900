// Logins on a real kestrumsvr: the answer that carries the session goes out
// only once the login's record is on disk, so a failed sync answers failure
// with nothing stored, and every login answered is there after a restart.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string post(const ktest::ServerRun& s, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", form,
                               s.url("/kestrum")})
        .out;
}

std::string login(const ktest::ServerRun& s, const std::string& user) {
    return post(s, "v1=2.5a&r_login=1&user=" + user + "&pass=" + user + "pw");
}

// Login records and new versions of them left beside the users' data.
int files_named(const ktest::ServerRun& s, const std::string& name, const std::string& ext = "") {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users"))) {
        const std::string file = e.path().filename().string();
        n += ext.empty() ? file == name : file.rfind(name, 0) == 0 && e.path().extension() == ext;
    }
    return n;
}

bool restart(ktest::ServerRun& s, const std::string& faults = "") {
    s.stop();
    s.env.clear();
    if (!faults.empty()) s.env["KESTRUM_FAIL"] = faults;
    std::filesystem::remove(s.dir.file("work/kestrum.pid"));
    return s.start();
}

// A browser's request, keeping its cookies in jar.
std::string browser_post(const ktest::ServerRun& s, const std::string& jar, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-b", jar, "-c", jar, "-H", "Pragma: no-cache",
                               "-d", form, s.url("/kestrum")})
        .out;
}

// The session token a browser's main frame names in its links, empty when none.
std::string frame_token(const std::string& page) {
    const std::string mark = "cmd=r_popup_sub&amp;tok=";
    const size_t at = page.find(mark);
    if (at == std::string::npos) return "";
    const size_t from = at + mark.size();
    return page.substr(from, page.find_first_of("\"&' ", from) - from);
}

// The bytes of the one login record of the data, empty when there is none.
std::string login_record(const ktest::ServerRun& s) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users")))
        if (e.path().filename() == "u_login.dat") return ktest::read_file(e.path().string());
    return "";
}

// A name without an account is refused as a wrong password is: the same
// answer, after a check of a hash on the hashing threads, so that the time
// of the answer does not tell which names exist.
TEST(LoginStoreServer, AnUnknownNameIsCheckedAsAWrongPasswordIs) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"alice"}, "pw", "log_debug on 10MB 2 flush\n")) << s.logs();
    auto handed = [&] {
        const std::string log = s.logs();
        int n = 0;
        for (size_t at = 0; (at = log.find("handed to the hashing threads", at)) != std::string::npos; at++) n++;
        return n;
    };
    const struct {
        const char* form;
    } kinds[] = {{"v1=2.5a&r_login=1&user=%s&pass=%s"}, {"r_login=1&user=%s&pass=%s"}};
    for (const auto& k : kinds) {
        auto answer = [&](const std::string& user, const std::string& pass) {
            std::string form = k.form;
            form.replace(form.find("%s"), 2, user);
            form.replace(form.find("%s"), 2, pass);
            return post(s, form);
        };
        const int before = handed();
        const std::string wrong = answer("alice", "not-it");
        std::string unknown = answer("nobody", "not-it");
        // The answer names the name it was given; else it is the same.
        for (size_t at = 0; (at = unknown.find("nobody", at)) != std::string::npos;) unknown.replace(at, 6, "alice");
        EXPECT_EQ(unknown, wrong) << k.form;
        EXPECT_TRUE(has(wrong, "login failed")) << wrong;
        EXPECT_EQ(handed(), before + 2) << k.form << "\n" << s.logs();
    }
    EXPECT_TRUE(has(login(s, "alice"), "result success"));
}

// The first login's record fails its sync: that login is answered failure
// and leaves no record and no session; the next one is answered and kept.
TEST(LoginStoreServer, FailedSyncAnswersFailureWithNothingStored) {
    ktest::ServerRun s;
    s.env["KESTRUM_FAIL"] = "fsync:u_login.dat:1:EIO";
    ASSERT_TRUE(start_with_users(s, {"alice", "bob"}, "pw")) << s.logs();
    const std::string failed = login(s, "alice");
    EXPECT_FALSE(has(failed, "result success")) << failed;
    EXPECT_TRUE(has(failed, "result failure")) << failed;
    EXPECT_TRUE(has(failed, "Failed to save.")) << failed;
    EXPECT_EQ(files_named(s, "u_login.dat"), 0);
    EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
    EXPECT_TRUE(has(s.logs(), "Injected fsync failure"));
    const std::string ok = login(s, "alice");
    ASSERT_TRUE(has(ok, "result success")) << ok;
    const std::string token = login_token_of(ok);
    ASSERT_FALSE(token.empty()) << ok;
    EXPECT_EQ(files_named(s, "u_login.dat"), 1);
    ASSERT_TRUE(restart(s)) << s.proc.out();
    EXPECT_TRUE(login_session_works(s, token));
}

// A browser's login stores the main frame's choices with its record, in
// its one write, before the frame is answered; a failed sync of that write
// answers failure and leaves no record.
TEST(LoginStoreServer, ABrowsersLoginStoresItsFrameChoicesBeforeItsAnswer) {
    ktest::ServerRun s;
    s.env["KESTRUM_FAIL"] = "fsync:u_login.dat:1:EIO";
    ASSERT_TRUE(start_with_users(s, {"alice"}, "pw")) << s.logs();
    const std::string form = "r_login=1&user=alice&pass=alicepw&new_window=1&override_dot_top=.framed_top"
                             "&override_main_name=kept_main_name";
    const std::string jar = s.dir.file("cookies");
    const std::string failed = browser_post(s, jar, form);
    EXPECT_TRUE(has(failed, "Failed to save.")) << failed;
    EXPECT_TRUE(frame_token(failed).empty()) << failed;
    EXPECT_EQ(files_named(s, "u_login.dat"), 0);
    EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
    const std::string frame = browser_post(s, jar, form);
    ASSERT_FALSE(frame_token(frame).empty()) << frame;
    EXPECT_EQ(files_named(s, "u_login.dat"), 1);
    const std::string record = login_record(s);
    EXPECT_TRUE(has(record, ".framed_top"));
    EXPECT_TRUE(has(record, "kept_main_name"));
    EXPECT_TRUE(has(s.logs(), "Injected fsync failure"));
}

// The main frame asked for later keeps its choices in the login record: it
// is answered once they are on disk, and a failed sync answers failure with
// the record as it was.
TEST(LoginStoreServer, TheMainFrameIsAnsweredOnceItsChoicesAreStored) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"alice"}, "pw")) << s.logs();
    const std::string jar = s.dir.file("cookies");
    const std::string tok = frame_token(browser_post(s, jar, "r_login=1&user=alice&pass=alicepw"));
    ASSERT_FALSE(tok.empty());
    // The login's record is stored; the next sync of it fails.
    ASSERT_TRUE(restart(s, "fsync:u_login.dat:1:EIO")) << s.proc.out();
    const std::string frame = "tok=" + tok + "&cmd=cmd_main_frame&override_dot_top=";
    const std::string failed = browser_post(s, jar, frame + ".lost_top");
    EXPECT_TRUE(has(failed, "Failed to save.")) << failed;
    EXPECT_TRUE(frame_token(failed).empty()) << failed;
    EXPECT_FALSE(has(login_record(s), ".lost_top"));
    EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
    const std::string shown = browser_post(s, jar, frame + ".kept_top");
    EXPECT_FALSE(frame_token(shown).empty()) << shown;
    EXPECT_TRUE(has(login_record(s), ".kept_top"));
    ASSERT_TRUE(restart(s)) << s.proc.out();
    EXPECT_TRUE(has(login_record(s), ".kept_top"));
    EXPECT_FALSE(frame_token(browser_post(s, jar, frame + ".kept_top")).empty());
}

// The user's line a login saves (its address and client) is synced with
// the turn's batch: a failed sync answers the login failure and leaves no
// session, and the next login is answered and kept.
TEST(LoginStoreServer, ALoginFollowsTheSyncOfItsUsersLine) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"alice"}, "pw")) << s.logs();
    ASSERT_TRUE(restart(s, "fsync:users.dat:1:EIO")) << s.proc.out();
    const std::string failed = login(s, "alice");
    EXPECT_TRUE(has(failed, "Failed to save.")) << failed;
    EXPECT_TRUE(login_token_of(failed).empty()) << failed;
    EXPECT_TRUE(has(s.logs(), "Injected fsync failure"));
    const std::string ok = login(s, "alice");
    const std::string token = login_token_of(ok);
    ASSERT_FALSE(token.empty()) << ok;
    ASSERT_TRUE(restart(s)) << s.proc.out();
    EXPECT_TRUE(login_session_works(s, token));
}

// Logins from eight clients at once, many sharing a turn's sync: each is
// answered with its session, and each session comes back after a restart.
TEST(LoginStoreServer, ManyLoginsAtOnceAllAnsweredAndStored) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10", "u11", "u12",
                                     "u13", "u14", "u15", "u16"},
                                 "pw"))
        << s.logs();
    std::vector<std::string> tokens(16);
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; t++)
        clients.emplace_back([&] {
            for (int i; (i = next++) < 16;) tokens[i] = login_token_of(login(s, "u" + std::to_string(i + 1)));
        });
    for (std::thread& t : clients) t.join();
    for (size_t i = 0; i < tokens.size(); i++) EXPECT_FALSE(tokens[i].empty()) << "u" << i + 1;
    EXPECT_EQ(files_named(s, "u_login.dat"), 16);
    ASSERT_TRUE(restart(s)) << s.proc.out();
    for (size_t i = 0; i < tokens.size(); i++) EXPECT_TRUE(login_session_works(s, tokens[i])) << "u" << i + 1;
    EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
}

// The spare files made ahead for login records, by name.
std::vector<std::string> spare_files(const ktest::ServerRun& s) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.file("work/spares")))
        names.push_back(e.path().filename().string());
    return names;
}

// A storm's records are spares made ahead, renamed into the users' folders:
// each login answered is there after a restart, and what a run left in the
// spares' folder (a record never put in place) is gone once it starts.
TEST(LoginStoreServer, LoginsFromSparesMadeAheadAllComeBackAfterARestart) {
    ktest::ServerRun s;
    std::filesystem::create_directories(s.dir.file("work/spares"));
    for (const char* left : {"1.spare", "2.spare", "77.spare"})
        ASSERT_TRUE(ktest::write_file(s.dir.file("work/spares/") + left, "a record never put in place"));
    std::vector<std::string> names;
    for (int i = 1; i <= 24; i++) names.push_back("u" + std::to_string(i));
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_FALSE(post(s, "cmd=cmd_newuser").empty()); // answered: the start is done
    for (const std::string& f : spare_files(s))
        EXPECT_EQ(std::filesystem::file_size(s.dir.file("work/spares/" + f)), 0u) << f << " was left";
    for (const std::string& n : names) ASSERT_TRUE(make_users(s, {n.c_str()}, "pw")) << s.logs();
    std::vector<std::string> tokens(names.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; t++)
        clients.emplace_back([&] {
            for (size_t i; (i = next++) < names.size();) tokens[i] = login_token_of(login(s, names[i]));
        });
    for (std::thread& t : clients) t.join();
    for (size_t i = 0; i < tokens.size(); i++) EXPECT_FALSE(tokens[i].empty()) << names[i];
    EXPECT_EQ(files_named(s, "u_login.dat"), 24);
    EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
    // Named in the order made: past the first 32 made at start, some were taken.
    int newest = 0;
    for (const std::string& f : spare_files(s)) newest = std::max(newest, std::stoi(f));
    EXPECT_GT(newest, 32) << "the logins made their records beside their files";
    ASSERT_TRUE(restart(s)) << s.proc.out();
    for (size_t i = 0; i < tokens.size(); i++) EXPECT_TRUE(login_session_works(s, tokens[i])) << names[i];
}

// A login whose record's new version cannot be made or renamed into place
// is answered failure and leaves no record; the next login is answered and
// kept.
TEST(LoginStoreServer, AFailedMakeOrRenameOfTheRecordAnswersFailure) {
    const struct {
        const char* name;
        const char* faults;
    } rows[] = {
        {"create", "create:u_login.dat:1:ENOSPC"},
        {"rename", "rename:u_login.dat:1:EIO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ktest::ServerRun s;
        ASSERT_TRUE(start_with_users(s, {"alice"}, "pw")) << s.logs();
        // Set once the account is made, which syncs its folder too.
        ASSERT_TRUE(restart(s, row.faults)) << s.proc.out();
        const std::string failed = login(s, "alice");
        EXPECT_TRUE(has(failed, "Failed to save.")) << failed;
        EXPECT_TRUE(login_token_of(failed).empty()) << failed;
        EXPECT_EQ(files_named(s, "u_login.dat"), 0);
        EXPECT_EQ(files_named(s, "u_login.dat", ".tmp"), 0);
        EXPECT_TRUE(has(s.logs(), "Injected ")) << s.logs();
        const std::string token = login_token_of(login(s, "alice"));
        ASSERT_FALSE(token.empty());
        ASSERT_TRUE(restart(s)) << s.proc.out();
        EXPECT_TRUE(login_session_works(s, token));
    }
}

// An administrator's login, its password checked beside the loop and its
// answer kept for its record, leaves no one behind it: requests with no
// session, sent while that answer waits and after it, run as no one.
TEST(LoginStoreServer, RequestsWithNoSessionBesideAHeldLoginRunAsNoOne) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice"}, "pw", "user_accounts false\n")) << s.logs();
    const struct {
        const char* how;
        const char* form;
        const char* answered;
    } logins[] = {
        {"desktop client", "v1=2.5a&r_login=1&user=admin&pass=adminpw", "user_data "},
        {"browser", "r_login=1&user=admin&pass=adminpw", "Kestrum - "},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.how);
        std::string held;
        std::thread login_now([&] { held = post(s, l.form); });
        std::vector<std::string> beside;
        for (int i = 0; i < 20 && held.empty(); i++) beside.push_back(post(s, "cmd=cmd_newuser"));
        login_now.join();
        ASSERT_TRUE(has(held, l.answered)) << held;
        beside.push_back(post(s, "cmd=cmd_newuser"));
        beside.push_back(post(s, "cmd=r_newuser&user=eve&pass=evepw&pass2=evepw&display=Eve"));
        for (const std::string& r : beside)
            EXPECT_TRUE(has(r, "You must be an administrator to create accounts")) << r;
    }
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("users.dat")), "|0:eve|"));
}

// The command that names a token's user is answered only to an
// administrator known before the session check (the administration path):
// over the web it is refused before any administrator came, and after an
// administrator's login and a request with that session as well.
TEST(LoginStoreServer, AnAdministratorsLoginLeavesNoRightToRequestsWithoutSession) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice"}, "pw")) << s.logs();
    const std::string refusal = "You must be an administrator to do that";
    EXPECT_TRUE(has(post(s, "cmd=cmd_token_user&cmd_token_user=x"), refusal));
    const std::string tok = login_token_of(login(s, "admin"));
    ASSERT_FALSE(tok.empty());
    EXPECT_TRUE(login_session_works(s, tok));
    for (const std::string& form : {"cmd=cmd_token_user&cmd_token_user=" + tok,
                                    "v1=2.5a&tok=" + tok + "&cmd=cmd_token_user&cmd_token_user=" + tok}) {
        const std::string r = post(s, form);
        EXPECT_TRUE(has(r, refusal)) << form << "\n" << r;
        EXPECT_FALSE(has(r, "1 admin")) << form << "\n" << r;
    }
}

} // namespace
