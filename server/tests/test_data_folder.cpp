// The data folder scripts/data-folder makes, as scripts/run starts the server
// on it: the first page with everything it links, a start without errors, the
// index writer running, field labels and languages in the account form, and a
// new account's article found by search.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DataFolderRun : public testing::Test {
protected:
    ktest::TempDir data;
    ktest::Process server;
    int port = 0;

    void TearDown() override {
        if (server.pid() > 0 && server.running()) {
            ktest::write_file(data.file("kestrum.exit"), "");
            if (!server.wait(20s)) server.kill_now();
        }
    }
    // scripts/data-folder, then the settings scripts/run writes (with ports of
    // the test's own), and the server started on them.
    void start() {
        auto made = ktest::run_program({ktest::source_dir() + "/scripts/data-folder", data.path(), ktest::bin_dir()});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        port = ktest::free_port();
        ASSERT_TRUE(ktest::write_file(data.file("kestrumsvr.ini"),
                                      "path " + data.path() + "\ndomain localhost\nport " + std::to_string(port) +
                                          "\nssl_port " + std::to_string(ktest::free_port()) +
                                          "\nextra_ports\nextra_ssl_ports\n"
                                          // The server-to-server port may be taken on a developer's machine.
                                          "jabber_server_port " + std::to_string(ktest::free_port()) + "\n"));
        ASSERT_TRUE(server.start({data.file("kestrumsvr"), "-nodetach", "-ini", data.file("kestrumsvr.ini")}));
        ASSERT_TRUE(ktest::wait_until([&] { return has(server.out(), "Initialisation Complete") || !server.running(); },
                                      60s))
            << server.out() << server.err();
        ASSERT_TRUE(server.running()) << server.out() << server.err();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The status of a GET, and the body into *body when given.
    std::string get(const std::string& path, std::string* body = nullptr) {
        ktest::TempDir out;
        auto r = ktest::run_program(
            {"/usr/bin/curl", "-s", "-m", "15", "-o", out.file("body"), "-w", "%{http_code}", url(path)});
        if (body) *body = ktest::read_file(out.file("body"));
        return r.out;
    }
    std::string post(const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", form,
                                   url("/kestrum")})
            .out;
    }
    // The server's child of that name, running.
    bool child_running(const std::string& name) {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string stat = ktest::read_file(e.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || !has(stat.substr(0, close), "(" + name)) continue;
            char state = 0;
            int ppid = 0;
            if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == server.pid() &&
                state != 'Z')
                return true;
        }
        return false;
    }
};

TEST_F(DataFolderRun, FirstPageAndAllItLinksAnswerAndANewAccountsArticleIsFound) {
    ASSERT_EQ(ktest::missing_tools({"/usr/bin/curl"}), "");
    start();
    std::string page;
    ASSERT_EQ(get("/", &page), "200") << page;
    // Each stylesheet, script and picture the page names, as a page's reader fetches it.
    std::set<std::string> links;
    const std::regex link(R"re((?:href|src)="?([^" >]+\.(?:css|js|gif|png|jpg|ico)))re", std::regex::icase);
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
        std::string u = (*it)[1];
        if (u.rfind("http", 0) == 0) continue;
        links.insert(u[0] == '/' ? u : "/" + u);
    }
    EXPECT_TRUE(links.count("/css/kestrum.css")) << page;
    for (const std::string& u : links) EXPECT_EQ(get(u), "200") << u;

    // No error at start, and the index writer started from the folder.
    EXPECT_FALSE(has(server.out(), ":ERROR:")) << server.out();
    EXPECT_FALSE(has(server.err(), "ERROR")) << server.err();
    EXPECT_TRUE(ktest::wait_until([&] { return child_running("kestrumfts"); }, 20s)) << server.out();

    // The account form shows the fields' labels and the languages to choose from.
    const std::string form = post("cmd=cmd_newuser");
    EXPECT_TRUE(has(form, "<td><label for=\"details_visible\">Details visible to</label></td>")) << form;
    EXPECT_FALSE(has(form, ">details_visible</label>")) << form;
    EXPECT_TRUE(std::regex_search(form, std::regex(R"(<select name="language"[^>]*><option[^>]*>English</option>)")))
        << form;

    // The first account made is the administrator; it makes a group, posts
    // into it, and finds the article by a word of its text.
    std::string r = post("cmd=r_newuser&user=dora&pass=dorapw1&pass2=dorapw1&display=Dora&language=0");
    ASSERT_TRUE(has(r, "Kestrum - Dora")) << r;
    const std::string auth = "auth_user=dora&auth_pass=dorapw1&";
    r = post(auth + "cmd=r_newgroup&gid=&title=Garden+Club&days=30&defaultpost=on");
    ASSERT_TRUE(has(r, "Create new group succeeded")) << r;
    r = post(auth + "cmd=r_post&gid=1&item=0&subject=Courgette+harvest&message=courgettes+everywhere");
    ASSERT_TRUE(has(r, "Article Successfully Posted")) << r;
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(post(auth + "cmd=ft_search&search_string=courgettes"), "Courgette harvest"); }, 30s))
        << post(auth + "cmd=ft_search&search_string=courgettes");
}

} // namespace
