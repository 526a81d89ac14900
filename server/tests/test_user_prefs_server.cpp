// Preferences through a real kestrumsvr: the desktop client's preference line
// at login, passwords kept out of replies and logs, and the login's
// availability for online support written to info.dat.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"

namespace {

using servercli::kestrum;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PrefsServer : public testing::Test {
protected:
    ktest::ServerRun s;
    const std::string logs = "log_debug on 1MB 2 flush\nlog_users on 1MB 2 flush\nlog_tcp_data on 1MB 2 flush\n";

    void start() {
        ASSERT_TRUE(s.start(logs)) << s.proc.out();
        // Admin comes first, so alice gets user id 2, which info() and token_of() have written
        // into their text.
        for (const char* u : {"admin", "alice"}) {
            auto r = kestrum(s, {"-set_user", u, std::string(u) + "pw"});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
    }
    // Starts the server again on the same directory, so what a later login finds was read from
    // disk. The pid file of the stopped run goes first, so that one found later belongs to the new
    // run.
    void restart() {
        s.stop();
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        ASSERT_TRUE(s.start(logs)) << s.proc.out();
    }
    std::string info() const { return s.dir.file("users/u0/2/info.dat"); }
    // The headers come out in front of the body (-D -), so a check on the returned text covers
    // both. After 15 seconds curl gives up on a hanging server.
    std::string post(const std::string& body, const std::string& path = "/kestrum") const {
        return ktest::run_program(
                   {"/usr/bin/curl", "-s", "-m", "15", "-D", "-", "-H", "Pragma: no-cache", "-d", body, s.url(path)})
            .out;
    }
    std::string login(const std::string& more = "") const {
        return post("v1=2.5a&r_login=1&user=alice&pass=alicepw" + more);
    }
    static std::string token_of(const std::string& reply) {
        const size_t at = reply.find("user_data 1:2:alice:Alice:");
        if (at == std::string::npos) return "";
        // The text searched for is 26 characters long, so from is where the token starts; it runs
        // up to the next colon.
        const size_t from = at + 26;
        return reply.substr(from, reply.find(':', from) - from);
    }
    static std::string prefs_line(const std::string& reply) {
        const size_t at = reply.find("\nprefs ");
        if (at == std::string::npos) return "";
        return reply.substr(at + 7, reply.find("\r\n", at) - at - 7);
    }
    // Field n (from 1) of a prefs line.
    static std::string field(const std::string& line, int n) {
        size_t at = 0;
        // Steps over n - 1 colons: for a:b:c and n = 2, at becomes 2 and the result is b. After
        // the last field no colon is found, and substr cuts the huge length. n must not exceed the
        // number of fields.
        for (int i = 1; i < n; i++) at = line.find(':', at) + 1;
        return line.substr(at, line.find(':', at) - at);
    }
    std::string all_logs() const {
        std::string text;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("log")))
            if (e.is_regular_file()) text += ktest::read_file(e.path().string());
        return text;
    }
};

TEST_F(PrefsServer, LoginLineCarriesEveryPreferenceButNoPassword) {
    start();
    std::filesystem::create_directories(s.dir.file("users/u0/2"));
    // Preferences are numbered from 0 in info.dat while field() counts from 1, so number 17 is
    // read as field 18 and number 111 as field 112.
    ASSERT_TRUE(ktest::write_file(info(), "17 Best\\cwishes\n111 secret9\n"));
    const std::string r = login();
    ASSERT_TRUE(has(r, "result success")) << r;
    const std::string line = prefs_line(r);
    EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 305) << line;
    EXPECT_EQ(field(line, 18), "Best\\cwishes");
    EXPECT_EQ(field(line, 112), "********");
    EXPECT_FALSE(has(r, "secret9"));
    const std::string page = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", s.url("/kestrum")}).out;
    EXPECT_FALSE(has(page, "secret9"));
    // Preference values sent with a request: the posted form's count, the query's never do.
    const std::string t = token_of(r);
    ASSERT_FALSE(t.empty()) << r;
    post("v1=2.5a&tok=" + t + "&cmd=login_check&set_user_pref_page_size=44&set_user_pref_nosuch=1",
         "/kestrum?set_user_pref_page_size=33&set_user_pref_online_msg=away");
    const std::string saved = ktest::read_file(info());
    EXPECT_TRUE(has(saved, "\n5 44\n")) << saved;
    EXPECT_FALSE(has(saved, "\n150 away\n")) << saved;
    // This was the first line of the file as written above. Now another line must precede it, so
    // the server has rewritten the file and kept a preference the request did not name.
    EXPECT_TRUE(has(saved, "\n17 Best\\cwishes\n")) << saved;
    EXPECT_FALSE(has(saved, "secret9")) << "stored scrambled";
    // Stopped before the logs are read, so no line is still being added.
    s.stop();
    EXPECT_TRUE(has(all_logs(), "r_login(alice,***)")) << "the logs were written";
    EXPECT_FALSE(has(all_logs(), "secret9"));
}

TEST_F(PrefsServer, LoginAvailabilityIsKeptInInfoDat) {
    start();
    std::string r = login("&available_for_online_support=0");
    ASSERT_TRUE(has(r, "result success")) << r;
    EXPECT_TRUE(has(ktest::read_file(info()), "\n287 0\n"));
    // Number 287 in info.dat, set for this login, is field 288 here; field 287 is number 286, the
    // lasting choice.
    EXPECT_EQ(field(prefs_line(r), 288), "0");
    EXPECT_EQ(field(prefs_line(r), 287), "1") << "the lasting choice stays";
    restart();
    EXPECT_TRUE(has(ktest::read_file(info()), "\n287 0\n"));
    // Without the form value the login takes the lasting choice again.
    r = login();
    EXPECT_EQ(field(prefs_line(r), 288), "1") << r;
    EXPECT_TRUE(has(ktest::read_file(info()), "\n287 1\n"));
}

} // namespace
