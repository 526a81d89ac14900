// The data folder scripts/data-folder makes, as scripts/run starts the server
// on it: the first page with everything it links, a start without errors, the
// index writer running, field labels and languages in the account form, and a
// new account's article found by search. Also: the folder holds what a new
// installation holds (scripts/data-files is the one list of both).
#include "install.h"

#include "emsg.h"
#include "ini.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cwd_guard.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ktest::RunResult data_folder(const std::string& dir) {
    ktest::RunOptions opt;
    opt.timeout = 60s;
    return ktest::run_program({ktest::source_dir() + "/scripts/data-folder", dir, ktest::bin_dir()}, opt);
}

// Every file below dir, as paths relative to it.
std::set<std::string> files_below(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).generic_string());
    return out;
}

// The pattern of an installed or unpacked line: * stands for any text.
bool matches(const std::string& pattern, const std::string& path) {
    std::string re;
    for (char c : pattern) re += c == '*' ? std::string(".*") : std::regex_replace(std::string(1, c), std::regex(R"([.^$|()\[\]{}+?\\])"), R"(\$&)");
    return std::regex_match(path, std::regex(re));
}

bool listed(const std::string& kind, const std::string& path) {
    for (const auto& f : ktest::data_files())
        if (f.kind == kind && matches(f.from, path)) return true;
    return false;
}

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
        auto made = data_folder(data.path());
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
    EXPECT_TRUE(has(form, "<td>Details visible to</td>")) << form;
    EXPECT_FALSE(has(form, "<td>details_visible</td>")) << form;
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

// A new installation from the distribution scripts/dist makes, and a folder of
// scripts/data-folder, hold the same files, but for what scripts/data-files
// names as one side's own.
TEST(DataFolder, HoldsWhatANewInstallationHolds) {
    ktest::TempDir root, top;
    const std::string dist = top.file("dist"), inst = top.file("kestrum"), made = top.file("data");
    ktest::RunOptions opt;
    opt.env["KESTRUM_BIN"] = ktest::bin_dir();
    opt.timeout = 60s;
    auto r = ktest::run_program({ktest::source_dir() + "/scripts/dist", dist}, opt);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = data_folder(made);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    setenv("KESTRUM_ROOT", root.path().c_str(), 1);
    const std::string saved_ini = ini_file();
    ini_setini((inst + "/kestrumsvr.ini").c_str());
    install_set_dest("");
    install_backup_reset();
    {
        ktest::Cwd here(dist);
        testing::internal::CaptureStdout();
        EXPECT_EQ(install_new_write(inst.c_str(), "localhost"), 1) << install_failure();
        testing::internal::GetCapturedStdout();
    }
    unsetenv("KESTRUM_ROOT");
    ini_setini(saved_ini.c_str());
    install_set_dest("");
    install_ini_set_domain("");
    imsg_setfile("");
    imsg_set_install(0);

    const std::set<std::string> installed = files_below(inst), folder = files_below(made);
    std::vector<std::string> only_installed, only_here;
    for (const auto& f : installed)
        if (!folder.count(f) && !listed("installed", f)) only_installed.push_back(f);
    for (const auto& f : folder)
        if (!installed.count(f) && !listed("unpacked", f)) only_here.push_back(f);
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& f : v) s += f + "\n";
        return s;
    };
    EXPECT_TRUE(only_installed.empty()) << "installed, not in the data folder:\n" << joined(only_installed);
    EXPECT_TRUE(only_here.empty()) << "in the data folder, not installed:\n" << joined(only_here);
}

} // namespace
