// The desktop client's session commands: the status poll and its listen
// check, the server data of the login reply, the new-version throttle and
// download values, the update page's queued notices and notices pushed at
// once, and the listen check, in process and through a real kestrumsvr.
#include "bare_chan.h"
#include "cmd_client.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "friends.h"
#include "ini.h"
#include "lib.h"
#include "listen_peer.h"
#include "notice.h"
#include "safe.h"
#include "server_store.h"
#include "timer.h"
#include "user_fixture.h"
#include "user_login.h"
#include "vars.h"
#include "winclient.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>

#include "friends_fixture.h"
#include "page_fixture.h"

namespace {

using serverstore::client_ask;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value of the first reply line of that name ("" without one); lines of
// template pages end in LF alone, written lines in CR LF.
std::string line_of(const std::string& reply, const std::string& name) {
    // The name goes into the pattern as it is, so callers pass plain words without regex
    // characters. Group 2 is the value without its line end. It is copied out before returning,
    // because the match only points into the reply.
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("(^|\\n)" + name + " ([^\\r\\n]*)\\r?\\n"))) return "";
    return m[2].str();
}

// Counts the separators and adds one, so a colon at the end opens one more, empty field: "a:b:"
// has 3. An empty value, which is also what line_of gives for a missing line, counts as 0 and not
// as 1.
size_t fields(const std::string& value) { return value.empty() ? 0 : std::count(value.begin(), value.end(), ':') + 1; }

// ---- In process ----

int64_t clock_now = 1700000000;
// Stands in for the system clock through the hook. Time stands still unless a test changes
// clock_now, so calls made one after another fall into the same minute.
int64_t test_clock() { return clock_now; }

// Sets up the throttle with small known limits: two new connections a minute, and a delay of 15
// minutes after a new version. The list of connections already told, the settings, isroot and vars
// all outlive a test, so they are put back at both ends.
class TellNewVersion : public ::testing::Test {
protected:
    // Three separate channels play three connections. The throttle has to tell them apart, and
    // recognise one that it has told before.
    bare_chan a = make_bare_chan(), b = make_bare_chan(), c = make_bare_chan();
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("max_tell_upgrade_per_minute", "2");
        ini_set_by_name("delay_tell_upgrade", "15 minutes");
        // Values set by name are followed by ini_apply throughout these tests, also after the
        // defaults are restored.
        ini_apply();
        time_set_system_clock_hook(test_clock);
        // With zero here the delay lies far in the past of the test clock, so it holds nobody back
        // until a test sets a recent time.
        vars[VAR_CLIENT_NEW_TIME] = 0;
        isroot = 0;
        cmd_tell_new_version_clear();
    }
    void TearDown() override {
        vars[VAR_CLIENT_NEW_TIME] = 0;
        isroot = 0;
        cmd_tell_new_version_clear();
        time_set_system_clock_hook(nullptr);
        ini_reset_defaults();
        ini_apply();
    }
};

// The limit is 2: a and b use it up and c is refused, while a passes again because it is already
// on the list and takes no new place.
TEST_F(TellNewVersion, AtMostTheSetNumberOfNewConnectionsAMinute) {
    EXPECT_EQ(cmd_tell_new_version(1, a.get()), 1);
    EXPECT_EQ(cmd_tell_new_version(1, b.get()), 1);
    EXPECT_EQ(cmd_tell_new_version(1, c.get()), 0) << "the third new connection of the minute";
    EXPECT_EQ(cmd_tell_new_version(1, a.get()), 1) << "a connection already told is told again";
    EXPECT_EQ(cmd_tell_new_version(0, c.get()), 1) << "the information page takes no tell";
    EXPECT_EQ(cmd_tell_new_version_count(), 2);
    // An administrator passes although the minute is full, and the count stays at 2, so he takes
    // no place from others.
    isroot = 1;
    EXPECT_EQ(cmd_tell_new_version(1, c.get()), 1);
    isroot = 0;
    EXPECT_EQ(cmd_tell_new_version_count(), 2);
    // After clearing, c is the first new connection again, and the count starts over at 1.
    cmd_tell_new_version_clear();
    EXPECT_EQ(cmd_tell_new_version(1, c.get()), 1);
    EXPECT_EQ(cmd_tell_new_version_count(), 1);
}

TEST_F(TellNewVersion, NobodyButAdministratorsWithinTheDelay) {
    EXPECT_EQ(cmd_tell_new_version(1, a.get()), 1);
    // The new version is 60 seconds old and the delay is 900 seconds. This check comes before the
    // list of connections already told, so even a is refused now.
    vars[VAR_CLIENT_NEW_TIME] = static_cast<int32_t>(clock_now - 60);
    EXPECT_EQ(cmd_tell_new_version(1, a.get()), 0) << "also a connection told before";
    EXPECT_EQ(cmd_tell_new_version(0, b.get()), 0);
    isroot = 1;
    EXPECT_EQ(cmd_tell_new_version(1, b.get()), 1);
    isroot = 0;
    // The version is now 960 seconds old, past the 900 of the delay, and b passes without being an
    // administrator.
    clock_now += 15 * 60;
    EXPECT_EQ(cmd_tell_new_version(1, b.get()), 1);
    // The clock variable is shared by the tests of this file and SetUp does not set it, so it is
    // moved back by hand.
    clock_now -= 15 * 60;
}

// The callback takes just a name and a value, with no place for a context pointer, so what it
// receives is collected in a global map.
std::map<std::string, std::string> download_values;
void keep_value(const char* name, const char* value) { download_values[name] = value; }

// Goes through three states: no package known, a package with the client offered, and a package
// with the client switched off. Values are expected in the middle one alone.
TEST_F(TellNewVersion, DownloadValuesOnlyWithAPackageAndTheClientOffered) {
    ini_set_by_name("domain", "chat.test");
    ini_apply();
    download_values.clear();
    cmd_set_winclient_download_info(keep_value);
    EXPECT_TRUE(download_values.empty());
    winclient_set_latest_for_test(lib_version_to_int("2.6a"), "KestrumSetup.exe", 1234567, "5 minutes");
    cmd_set_winclient_download_info(keep_value);
    EXPECT_EQ(download_values["winclient_ref"], "/files/KestrumSetup.exe");
    EXPECT_EQ(download_values["winclient_filename"], "KestrumSetup.exe");
    EXPECT_EQ(download_values["winclient_size"], "1,234,567 bytes");
    EXPECT_EQ(download_values["winclient_download_time"], "5 minutes");
    EXPECT_EQ(download_values["winclient_ver"], "2.6a");
    EXPECT_EQ(download_values["host_name"], "chat.test");
    EXPECT_TRUE(has(download_values["winclient_note"], "/winabout.htm\">")) << download_values["winclient_note"];
    // Cleared before the last call, since the map still holds the values of the call before and
    // the lookups above add any name that was missing.
    download_values.clear();
    ini_set_by_name("use_windows_client", "false");
    ini_apply();
    cmd_set_winclient_download_info(keep_value);
    EXPECT_TRUE(download_values.empty());
    // The latest version is kept outside the fixture, so it is taken back here for the tests that
    // follow.
    winclient_set_latest_for_test(0, nullptr, 0, nullptr);
}

// Bob (3) logged in with the desktop client, his update page rendered from the shipped set.
class Notices : public friendstest::FriendsData {
protected:
    bare_chan c = make_bare_chan();
    void SetUp() override {
        FriendsData::SetUp();
        pagetest::copy_template_sets(dir);
        // No socket stands behind this channel, so whatever is pushed stays in its output buffer,
        // where the tests read it.
        c->socket = CHAN_NO_SOCKET;
        c->head = chan_head_space(c.get());
        // Alice (2) and bob (3) get login records. Carol (4) gets none, which the test of held
        // requests relies on.
        login(2);
        login(3);
    }
    void TearDown() override {
        reset_request();
        FriendsData::TearDown();
    }
    // Gives the live login record and not a copy: what a test writes through it is what the
    // commands see. The callers here use it for users who are logged in.
    static loggedin* rec(int uid) { return loggedin_user_find(1, uid); }
    // Makes the channel serve that user by setting both its login and its token, which together
    // say whose request it carries.
    void own(int uid) {
        user_chan_set_login(c.get(), rec(uid));
        c->token_num = rec(uid)->token;
    }
    // Runs one whole update request of bob with client 2.5a and returns its text. The version is
    // set on the channel and in the globals, as a request has it in both. The text is returned as
    // a string of its own, so a first page can still be compared after a second one was made.
    std::string update_page() {
        reset_request();
        own(3);
        c->is_halvex_client = 1;
        c->client_version = lib_version_to_int("2.5a");
        is_halvex_client = 1;
        halvex_client_version = c->client_version;
        file_set_halvex_client(1);
        cmd_set_chan_user(c.get(), uinfo_find(1, 3, 0), rec(3)->token);
        cmd_set_cur_chan(c.get());
        cmd_update_data(c.get());
        return cmd_get_hbuf();
    }
};

TEST_F(Notices, QueuedNoticesShowOnceInQueueOrder) {
    ASSERT_EQ(user_xmsg_add(1, 3, "reload_groups", "reload_groups"), 1);
    ASSERT_EQ(user_xmsg_add(1, 3, "del_msg", "7"), 1);
    const std::string first = update_page();
    // The line feed in front ties the match to the start of a line. The positions are kept because
    // the order of the two notices is checked as well.
    const size_t groups = first.find("\nxmsg reload_groups reload_groups\n"), del = first.find("\nxmsg del_msg 7\n");
    ASSERT_NE(groups, std::string::npos) << first;
    ASSERT_NE(del, std::string::npos) << first;
    EXPECT_LT(groups, del);
    // Rendering the page empties the queue, which is why the second page has no xmsg line but
    // still reports success.
    EXPECT_EQ(rec(3)->xmsg_count, 0);
    const std::string second = update_page();
    EXPECT_TRUE(has(second, "result success")) << second;
    EXPECT_FALSE(has(second, "xmsg ")) << second;
}

// A push needs a held request that still serves the same user and a client that is new enough. In
// other cases cmd_send_xmsg returns 0 and leaves the notice to the queue.
TEST_F(Notices, HeldRequestCarriesTheNoticeOnlyForItsOwnUser) {
    rec(3)->update_chan = c.get();
    // Bob's record points at the channel as his held request, but the channel is then given to
    // alice. Writing to it now would hand her his notice, so the output must stay empty.
    c->listening = 1;
    own(2); // the channel record now serves alice
    EXPECT_EQ(cmd_send_xmsg(1, 3, 0, "reload_prefs", "now"), 0);
    EXPECT_EQ(c->outlen, 0);
    EXPECT_EQ(user_xmsg_add(1, 3, "reload_prefs", "later"), 1) << "queued instead";
    EXPECT_EQ(rec(3)->xmsg_count, 1);
    own(3);
    // The third argument is the lowest client version that may get the push; 0 sets no limit. The
    // same call succeeds once the record says 2.6a.
    EXPECT_EQ(cmd_send_xmsg(1, 3, lib_version_to_int("2.6a"), "reload_prefs", "now"), 0) << "client too old";
    rec(3)->client_version = lib_version_to_int("2.6a");
    EXPECT_EQ(cmd_send_xmsg(1, 3, lib_version_to_int("2.6a"), "reload_prefs", "now"), 1);
    // The unsent part runs from outat to outlen. The buffer may be null as long as nothing was
    // written, hence the two guards.
    const std::string sent(c->out ? c->out + c->outat : "", c->out ? c->outlen - c->outat : 0);
    EXPECT_TRUE(has(sent, "MivraMessage: true\r\n")) << sent;
    EXPECT_TRUE(has(sent, "\r\n\r\nTYPE xmsg reload_prefs now\r\n")) << sent;
    EXPECT_EQ(cmd_send_xmsg(1, 4, 0, "reload_prefs", "x"), 0) << "carol is not logged in";
    // A push the channel refuses (too much still pending) was not delivered: the notice is queued.
    const int kept_at = c->outat, kept_len = c->outlen;
    // Only the numbers are changed, to claim one byte more than the channel accepts as pending.
    // The buffer is not that long, so both are restored before anything could read or send from
    // it.
    c->outat = 0;
    c->outlen = static_cast<int>(chan_max_in_bytes()) + 1;
    EXPECT_EQ(cmd_send_xmsg(1, 3, 0, "reload_prefs", "refused"), 0);
    EXPECT_EQ(user_xmsg_add(1, 3, "reload_prefs", "refused"), 1);
    // The earlier "later" and this "refused" are both waiting now.
    EXPECT_EQ(rec(3)->xmsg_count, 2);
    c->outat = kept_at;
    c->outlen = kept_len;
    // The channel belongs to the fixture, so the login record must not keep pointing at it.
    rec(3)->update_chan = nullptr;
}

TEST_F(Notices, StatusPollRefusesListenParametersThatDoNotFit) {
    struct {
        int recorded;
        const char* form; // lport, ctok, ips
        const char* answer;
    } rows[] = {
        {-3, "5000:9:127.0.0.1", "result failure\r\nmessage Server has been restarted\r\n"},
        {-2, "5000:9:127.0.0.1", "result failure\r\nmessage Your were auto-logged out.\r\n"},
        {-1, "5000:9:127.0.0.1", "result failure\r\nmessage I couldn't connect to port 5000 last time I tried\r\n"},
        {0, "5000:9:127.0.0.1", "result failure\r\nmessage You were not listening on port 5000 at login time\r\n"},
        {5000, "5000:8:127.0.0.1", "result failure\r\nmessage Listen parameters don't match\r\n"},
        {5000, "5000:9:10.0.0.1", "result failure\r\nmessage Listen parameters don't match\r\n"},
        {5000, "", "result failure\r\nmessage You should be listening on port 5000\r\n"},
        {5000, "5000:9:10.0.0.9 127.0.0.1", "+ OK\r\nvv "},
        {0, "", "+ OK\r\nvv "},
    };
    for (const auto& row : rows) {
        // Sets up bob's request afresh for this row. The page it renders is thrown away by hclear,
        // and the form values are added afterwards because the request is reset at its start.
        update_page();
        hclear();
        loggedin* r = rec(3);
        r->listen_port = row.recorded;
        r->ctok = 9;
        r->listen_ssl = 0;
        ncpy(r->listen_ip, "127.0.0.1", sizeof r->listen_ip - 1);
        int port = 0, ctok = 0;
        char ips[100] = "";
        if (*row.form) {
            // The last conversion reads up to the line end, so a list of addresses with spaces
            // stays whole, and stops at 99 characters to fit the buffer.
            ASSERT_EQ(sscanf(row.form, "%d:%d:%99[^\n]", &port, &ctok, ips), 3);
            form_add("lport", std::to_string(port).c_str());
            form_add("ctok", std::to_string(ctok).c_str());
            form_add("ips", ips);
        }
        cmd_s_info(c.get(), 1, 0);
        const std::string got = cmd_get_hbuf();
        // Searching backwards from position 0 can match at the very start alone, so this tests how
        // the reply begins.
        EXPECT_EQ(got.rfind(row.answer, 0), 0u) << row.recorded << " " << row.form << "\n" << got;
        hclear();
        // The same record and form as just before, yet rows that were refused succeed here,
        // because the last argument skips the check.
        cmd_s_info(c.get(), 0, 1); // inside other replies, with the check skipped
        EXPECT_EQ(std::string(cmd_get_hbuf()).rfind("result success\r\nserver_info ", 0), 0u) << cmd_get_hbuf();
    }
    rec(3)->listen_port = 0;
}

// Client 2.5a is older than the offered 2.6a and is told of the file, its address and its version.
// Client 1.4a gets the plain success form without the lines it does not know.
TEST_F(Notices, OldClientsGetTrueLinesAndNewerOnesTheUpgradeNote) {
    winclient_set_latest_for_test(lib_version_to_int("2.6a"), "Kestrum26a.exe", 100, "");
    update_page();
    hclear();
    cmd_s_info(c.get(), 1, 0);
    const std::string newer = cmd_get_hbuf();
    EXPECT_TRUE(has(newer, "\r\nnew_version_file_name Kestrum26a.exe\r\nnew_version_ref /files/Kestrum26a.exe\r\n"
                           "new_version_ver 2.6a\r\n"))
        << newer;
    update_page();
    // update_page has set 2.5a again, so the older version is put in afterwards, on the channel
    // and in the global alike.
    c->client_version = halvex_client_version = lib_version_to_int("1.4a");
    hclear();
    cmd_s_info(c.get(), 1, 0);
    const std::string old = cmd_get_hbuf();
    EXPECT_EQ(old.rfind("result success\r\nserver_info ", 0), 0u) << old;
    EXPECT_FALSE(has(old, "vv ")) << old;
    EXPECT_FALSE(has(old, "is_root")) << old;
    EXPECT_FALSE(has(old, "quota_used")) << "no quota: " << old;
    winclient_set_latest_for_test(0, nullptr, 0, nullptr);
    // The package was taken back just above, so no reply may name a new version now.
    c->client_version = halvex_client_version = lib_version_to_int("2.6a");
    hclear();
    cmd_s_info(c.get(), 1, 0);
    EXPECT_FALSE(has(cmd_get_hbuf(), "new_version")) << cmd_get_hbuf();
}

// ---- Through a real server ----

// Bob logs in with the desktop client 2.5a; TB is his token.
class ClientServer : public ::testing::Test {
protected:
    ktest::ServerRun s;
    std::string login, tb;
    // Extra lines for the server's settings. SetUp calls this after the object is complete, so a
    // derived fixture's override takes effect; called from a constructor it would not.
    virtual std::string settings() { return ""; }
    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", settings()));
        // Each user's password is his name followed by "pw".
        login = client_ask(s, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
        tb = session_token(login);
        ASSERT_FALSE(tb.empty()) << login;
    }
    void TearDown() override { s.stop(); }
    std::string ask(const std::string& form) { return client_ask(s, "v1=2.5a&tok=" + tb + "&" + form); }
};

// Bob's login named no listening port, so a poll that claims port 5000 is refused with the same
// message as a recorded port of 0 in the test above.
TEST_F(ClientServer, StatusPollAndItsListenCheck) {
    const std::string poll = ask("cmd=s_info");
    EXPECT_EQ(poll.rfind("+ OK\r\n", 0), 0u) << poll;
    EXPECT_EQ(fields(line_of(poll, "vv")), 20u) << poll;
    EXPECT_FALSE(has(poll, "new_version_file_name")) << "no client package";
    const std::string wrong = ask("cmd=s_info&lport=5000&ips=127.0.0.1&ctok=9");
    EXPECT_TRUE(has(wrong, "result failure\r\nmessage You were not listening on port 5000 at login time\r\n")) << wrong;
    EXPECT_FALSE(has(wrong, "vv ")) << wrong;
    const std::string quota = ask("cmd=get_quota_used");
    EXPECT_TRUE(has(quota, "result success")) << quota;
}

TEST_F(ClientServer, ListenCheckAnswersClientAndBrowser) {
    struct {
        std::string form;
        const char* answer;
    } rows[] = {
        {"v1=2.5a&cmd=listen_check", "+ OK\r\n"},
        {"v1=2.5a&tok=" + tb + "&cmd=listen_check", "+ OK\r\n"},
        {"cmd=listen_check", "OK"},
    };
    // Posted directly and not through ask, which would add a version and a token to the browser's
    // form as well.
    for (const auto& row : rows) {
        const std::string got = serverstore::post(s, row.form);
        EXPECT_TRUE(has(got, row.answer)) << row.form << "\n" << got;
        // Markup is expected exactly when the form names no client version: the two client forms
        // get a bare line, the browser gets a page.
        EXPECT_EQ(has(got, "<"), row.form.find("v1=") == std::string::npos) << row.form << "\n" << got;
    }
}

TEST_F(ClientServer, LoginReplyCarriesServerDataBrandUpdatesAndLanguage) {
    EXPECT_EQ(fields(line_of(login, "ser_data")), 26u) << login;
    EXPECT_TRUE(has(login, "\r\nsd ")) << login;
    EXPECT_FALSE(has(login, "\r\nae ")) << login;
    EXPECT_TRUE(has(login, "\r\ntodo_vis Only Me:")) << login;
    EXPECT_EQ(fields(line_of(login, "todo_vis")), 5u) << "four texts, each ended by a colon";
    EXPECT_TRUE(has(login, "\r\njg 5|\r\n")) << login; // no gateway configured
    EXPECT_TRUE(has(login, "\nbrand_text ")) << login;
    EXPECT_TRUE(has(login, "\r\ncur_language English\r\n")) << login;
    EXPECT_TRUE(has(login, "\nonline_tellme ")) << login;
    // The update page comes after the server data and before the language.
    const size_t update = login.find("\nresult success", login.find("ser_data"));
    EXPECT_NE(update, std::string::npos) << login;
    EXPECT_LT(update, login.find("cur_language")) << login;
}

// Takes the versions on both sides of the change, 2.4b and 2.4c, and with 2.0f one so old that it
// gets single lines in place of the combined server data. Each row logs bob in anew.
TEST_F(ClientServer, AdministratorAddressBefore24cAndTheSupportLineFrom24c) {
    struct {
        const char* version;
        const char* has_line;
        const char* lacks_line;
    } rows[] = {{"2.4b", "\r\nae ", "\r\nsd "}, {"2.4c", "\r\nsd ", "\r\nae "}, {"2.0f", "\nmax_msg_size 20000\n", "ser_data"}};
    for (const auto& row : rows) {
        const std::string got = client_ask(s, std::string("v1=") + row.version + "&r_login=1&user=bob&pass=bobpw");
        EXPECT_TRUE(has(got, row.has_line)) << row.version << "\n" << got;
        EXPECT_FALSE(has(got, row.lacks_line)) << row.version << "\n" << got;
        EXPECT_TRUE(has(got, "\ntodo_vis ")) << row.version;
    }
}

// No token is sent, so this must be answered for somebody who has not logged in yet.
TEST_F(ClientServer, ServerInformationBeforeLogin) {
    const std::string info = client_ask(s, "v1=2.5a&cmd=cmd_get_server_info");
    EXPECT_EQ(info.rfind("result success\n", 0), 0u) << info;
    EXPECT_TRUE(has(info, "\nserver_info ")) << info;
    EXPECT_TRUE(has(info, "\nlanguages ")) << info;
    EXPECT_TRUE(has(info, "\nbrand_text ")) << info;
    EXPECT_TRUE(has(info, "\nbrand ")) << info;
    EXPECT_FALSE(has(info, "guest_logins")) << info;
}

class ColonInLocalName : public ClientServer {
protected:
    // Fields are separated by colons, so this name passed on unchanged would make 27 fields of the
    // 26 and shift those behind it.
    std::string settings() override { return "local_name a:b\n"; }
};

TEST_F(ColonInLocalName, ServerDataKeepsItsTwentySixFields) {
    EXPECT_EQ(fields(line_of(login, "ser_data")), 26u) << login;
}

} // namespace
