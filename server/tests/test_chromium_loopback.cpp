// The Chromium the tests start stays on the loopback: a login through the
// driver under strace, every connect and send of the script, the driver and
// the browser's processes on 127.0.0.0/8 or ::1, look-ups included; and the
// NetLog check every browser run ends with names what would leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "browser_driver.h"
#include "chromium.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An address as strace shows it in a socket address or a socket's ends.
bool loopback_ip(const std::string& ip) {
    return ip.rfind("127.", 0) == 0 || ip == "::1" || ip.rfind("::ffff:127.", 0) == 0;
}

struct Traced {
    std::string outside;  // what went off the loopback, a line each
    int udp_routes = 0;   // UDP sockets connected off the loopback and never sent on
    bool reached = false; // a connect to the server's port was seen
};

// Reads strace -f -yy output of connect and the sends: a TCP connect or a
// send (to an address given, or on a socket whose far end is) off the
// loopback is traffic; a UDP connect alone sends nothing (the resolver's
// look at the routes) and is only counted.
Traced read_trace(const std::string& path, int port) {
    static const std::regex v4(R"re(inet_addr\("([0-9.]+)"\))re"), v6(R"re(inet_pton\(AF_INET6, "([^"]+)")re");
    static const std::regex far_end(R"(->\[?([0-9a-fA-F.:]+?)\]?:[0-9]+\]>)");
    Traced t;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const bool connect = has(line, " connect("), send = has(line, " send");
        if (!connect && !send) continue;
        if (!has(line, "<TCP") && !has(line, "<UDP")) continue;
        std::smatch m;
        std::string ip;
        if (std::regex_search(line, m, v4) || std::regex_search(line, m, v6)) ip = m[1];
        else if (send && std::regex_search(line, m, far_end)) ip = m[1];
        if (ip.empty()) continue;
        if (connect && has(line, "htons(" + std::to_string(port) + ")") && loopback_ip(ip)) t.reached = true;
        if (loopback_ip(ip)) continue;
        if (connect && has(line, "<UDP")) t.udp_routes++;
        else t.outside += line.substr(0, 240) + "\n";
    }
    return t;
}

const char* const login_py = R"(
try:
    tok = login("alice", "alicepw")
    print("main_title", d.title)
finally:
    d.quit()
)";

TEST(ChromiumLoopback, ALoginUnderStraceSendsNothingOffTheLoopback) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(srv.start()) << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"), "admin pass=adminpw\nalice pass=alicepw display=\"Alice\"\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    ASSERT_TRUE(has(made.out, "Added 2 users")) << made.out << made.err;

    ktest::TempDir trace;
    const std::string out = trace.file("connects");
    ktest::RunResult r = browser::run(
        login_py, srv.url(""), {}, std::chrono::seconds(180),
        {"/usr/bin/strace", "-f", "-qq", "-yy", "-e", "trace=connect,sendto,sendmsg,sendmmsg", "-o", out});
    if (has(r.err, "PTRACE_TRACEME") || has(r.err, "ptrace(PTRACE_SEIZE"))
        GTEST_SKIP() << "this machine lets no process trace another: " << r.err;
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(browser::finding(r.out, "main_title"), "Kestrum - Alice") << r.out;

    const Traced t = read_trace(out, srv.port);
    EXPECT_TRUE(t.reached) << "the trace shows no connect to the server at port " << srv.port;
    EXPECT_EQ(t.outside, "") << "beside " << t.udp_routes << " UDP sockets connected off the loopback, never sent on";
}

// The browser's pid, its driver's child, is signalled from outside while the
// script waits on a page: the script sees the browser gone, and what stays
// for a failed test tells that a signal ended it.
const char* const signalled_py = R"py(
import os, signal, time
from selenium.common.exceptions import WebDriverException
d.get(base + "/")
driver = d.service.process.pid
def parent(pid):
    try:
        with open("/proc/%s/status" % pid) as f:
            return int([l.split()[1] for l in f if l.startswith("PPid:")][0])
    except OSError:
        return 0
browser = [int(p) for p in os.listdir("/proc") if p.isdigit() and parent(p) == driver][0]
os.kill(browser, signal.SIGTERM)
end = time.time() + 30
try:
    while time.time() < end:
        d.title
        time.sleep(0.2)
    print("gone no")
except WebDriverException as e:
    print("gone", str(e).splitlines()[0])
finally:
    d.quit()
)py";

TEST(ChromiumLogs, ABrowserEndedByASignalSaysSoInTheLogsKeptForItsTest) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(srv.start()) << srv.proc.out();
    ktest::RunResult r = browser::run(signalled_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    // chromedriver tells a browser gone by whichever it meets first: the
    // DevTools connection closing, or the page's inspector detached as the
    // browser ends its tabs.
    const std::string gone = browser::finding(r.out, "gone");
    EXPECT_TRUE(has(gone, "browser has closed the connection") || has(gone, "received Inspector.detached event"))
        << r.out << r.err;

    // The run's folder holds the logs alone until the test ends.
    ASSERT_FALSE(ktest::chromium::log_keeper().runs.empty());
    const std::string folder = ktest::chromium::log_keeper().runs.back()->path();
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.insert(e.path().filename().string());
    // Nothing else, nor what the signalled browser left in its temporary folder.
    EXPECT_EQ(left, (std::set<std::string>{"chrome.chromedriver.log", "chrome.chromium.log", "chrome.netlog.json"}));
    ktest::TempDir kept;
    EXPECT_EQ(ktest::chromium::copy_logs(folder, kept.file("run1")), 3);
    const std::string own = ktest::read_file(kept.file("run1/chrome.chromium.log"));
    EXPECT_TRUE(has(own, "Handling shutdown for signal 15.")) << own.substr(own.size() > 4000 ? own.size() - 4000 : 0);
    const std::string driver = ktest::read_file(kept.file("run1/chrome.chromedriver.log"));
    EXPECT_TRUE(has(driver, "COMMAND GetTitle")) << driver.substr(driver.size() > 4000 ? driver.size() - 4000 : 0);
}

// A renderer that crashes leaves its minidump, which the run keeps with the
// logs; the script waits until the crash handler has filed it.
const char* const crashed_py = R"py(
import glob, os, time
from selenium.common.exceptions import WebDriverException
d.quit()
o = chrome_options(profile)
o.add_argument("--allow-chrome-scheme-url")
d = start_chrome(profile, o)
try:
    d.get("chrome://crash")
    print("crashed no")
except WebDriverException as e:
    print("crashed", str(e).splitlines()[0])
filed = os.path.join(os.environ["HOME"], ".config/chromium/Crash Reports/pending/*.dmp")
end = time.time() + 30
while not glob.glob(filed) and time.time() < end:
    time.sleep(0.1)
print("dumps", len(glob.glob(filed)))
d.quit()
)py";

TEST(ChromiumLogs, ACrashedRendererLeavesItsMinidumpWithTheLogs) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::RunResult r = browser::run(crashed_py, "http://127.0.0.1:0");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_TRUE(has(browser::finding(r.out, "crashed"), "crash")) << r.out << r.err;
    ASSERT_EQ(browser::finding(r.out, "dumps"), "1") << r.out << r.err;
    ASSERT_FALSE(ktest::chromium::log_keeper().runs.empty());
    ktest::TempDir kept;
    EXPECT_EQ(ktest::chromium::copy_logs(ktest::chromium::log_keeper().runs.back()->path(), kept.file("run1")), 4);
    int dumps = 0;
    for (const auto& e : std::filesystem::directory_iterator(kept.file("run1"))) dumps += e.path().extension() == ".dmp";
    EXPECT_EQ(dumps, 1);
}

// The check reads a NetLog line by line. Its lines here are written by hand:
// a browser that really reached off the loopback would be traffic no test
// may send.
TEST(ChromiumLoopback, TheNetLogCheckNamesEachConnectSendAndLookUpOffTheLoopback) {
    const std::string head =
        R"({"constants":{"logEventTypes":{"DNS_TRANSACTION":484,"HOST_RESOLVER_DNS_TASK":21,)"
        R"("HOST_RESOLVER_MANAGER_JOB":12,"HOST_RESOLVER_SYSTEM_TASK":20,"TCP_CONNECT_ATTEMPT":52,)"
        R"("UDP_BYTES_SENT":99,"UDP_CONNECT":96}}},)"
        "\n\"events\": [\n";
    auto ev = [](const std::string& params, int id, int type, int phase = 1) {
        return R"({"params":{)" + params + R"(},"phase":)" + std::to_string(phase) + R"(,"source":{"id":)" +
               std::to_string(id) + R"(,"start_time":"1","type":10},"time":"2","type":)" + std::to_string(type) + "},\n";
    };
    const struct {
        const char* what;
        std::string events;
        std::string found;
    } cases[] = {
        {"the loopback alone", ev(R"("address":"127.0.0.1:41223")", 1, 52) + ev(R"("address":"[::1]:8000")", 2, 52) +
                                   ev(R"("address":"127.0.0.1:443")", 3, 96) + ev(R"("byte_count":40)", 3, 99),
         ""},
        {"a TCP connect outside", ev(R"("address":"192.0.2.7:443")", 1, 52), "TCP connect to 192.0.2.7:443\n"},
        {"a UDP route look without a datagram", ev(R"("address":"[2001:db8::1]:443")", 4, 96), ""},
        {"a datagram outside",
         ev(R"("address":"10.0.0.53:53")", 5, 96) + ev(R"("byte_count":40)", 5, 99) + ev(R"("byte_count":40)", 5, 99),
         "UDP datagram to 10.0.0.53:53\n"},
        {"a system look-up", ev(R"("host":"https://example.org","network_anonymization_key":"null")", 6, 12) +
                                 ev("", 6, 20) + ev(R"("net_error":-105)", 6, 20, 2),
         "host name look-up of https://example.org\n"},
        {"a DNS transaction", ev(R"("hostname":"example.net","query_type":1)", 7, 484),
         "host name look-up of example.net\n"},
        {"a log cut short", ev(R"("address":"198.51.100.1:80")", 8, 52) + R"({"params":{"address":"203.0.113.9:80")",
         "TCP connect to 198.51.100.1:80\n"},
    };
    ktest::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("chrome.netlog.json");
        ktest::write_file(path, head + c.events);
        EXPECT_EQ(ktest::chromium::outside_loopback(path), c.found) << c.what;
    }
}

} // namespace
