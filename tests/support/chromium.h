// How every test starts Chromium: one set of switches and one profile
// preference, for the browsers the WebDriver scripts start and for those run
// straight from a test, and the check of each browser's NetLog afterwards.
//
// Left to itself a new profile reaches out at once: its first tab opens the
// search engine's start page (start.duckduckgo.com), and the network clock,
// the component updater, the account list and the optimisation models ask
// Google's servers. The first tab's look-up held the driver's first page
// while fifteen browsers started together. Tests talk to 127.0.0.1 alone:
// the first tab is about:blank, those services are off or sent to port 0 of
// the loopback (which Chromium refuses before connecting), and every other
// host name resolves to that port too, so no look-up leaves the machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testsupport.h"

namespace ktest::chromium {

constexpr const char* bin = "/usr/bin/chromium";

// The switches of every Chromium a test starts, --user-data-dir aside.
inline const std::vector<std::string>& switches() {
    static const std::vector<std::string> list = {
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        // First-run work: the welcome pages, the default-browser question,
        // the bundled apps and extensions with background pages.
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-default-apps",
        "--disable-component-extensions-with-background-pages",
        // Background traffic: updates, sync, reports, safe browsing.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-domain-reliability",
        "--disable-client-side-phishing-detection",
        "--disable-breakpad",
        "--metrics-recording-only",
        "--disable-features=NetworkTimeServiceQuerying,OptimizationGuideModelDownloading,OptimizationHints,"
        "OptimizationHintsFetching",
        // QUIC tries hosts it knows over UDP beside TCP.
        "--disable-quic",
        // The account list and the updater run whatever the switches above
        // say: their servers are port 0 of the loopback.
        "--gaia-url=http://127.0.0.1:0",
        "--component-updater=url-source=http://127.0.0.1:0",
        // Any other name goes nowhere, without a look-up.
        "--host-resolver-rules=MAP * 127.0.0.1:0, EXCLUDE localhost, EXCLUDE 127.0.0.1",
    };
    return list;
}

// The profile's own preferences, written before Chromium first opens it:
// the first tab opens about:blank, where a new profile opens the search
// engine's start page (no switch says otherwise, and the driver cannot
// give it a first address).
constexpr const char* preferences = R"({"session":{"restore_on_startup":4,"startup_urls":["about:blank"]}})";

// Where a browser started on the profile folder profile writes its NetLog:
// beside the folder, with this ending.
constexpr const char* netlog_ending = ".netlog.json";
inline std::string netlog_path(const std::string& profile) { return profile + netlog_ending; }

// Where a browser started on the profile folder profile writes its own log
// (every process of it, verbose: a signal that ends it is logged as "Handling
// shutdown for signal N", a crash or a killed renderer by its host), and where
// its chromedriver writes its own (every command, DevTools message and the
// browser's standard error), both beside the folder.
constexpr const char* log_ending = ".chromium.log";
constexpr const char* driver_log_ending = ".chromedriver.log";
inline std::vector<std::string> log_switches(const std::string& profile) {
    return {"--enable-logging", "--log-file=" + profile + log_ending, "--v=1"};
}

// Makes the profile folder with its preferences, for Chromium started on it.
inline void prepare_profile(const std::string& profile) {
    std::filesystem::create_directories(profile + "/Default");
    ktest::write_file(profile + "/Default/Preferences", preferences);
}

// bin, the switches, the profile folder and its NetLog, then args.
inline std::vector<std::string> argv(const std::string& profile, const std::vector<std::string>& args) {
    std::vector<std::string> a = {bin};
    a.insert(a.end(), switches().begin(), switches().end());
    a.push_back("--user-data-dir=" + profile);
    a.push_back("--log-net-log=" + netlog_path(profile));
    for (const std::string& l : log_switches(profile)) a.push_back(l);
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

// The same for a WebDriver script, in Python: chrome_options(profile) makes
// the profile folder and gives the driver's options for it.
inline std::string python_setup() {
    auto quoted = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) {
            if (c == '\\' || c == '\'') q += '\\';
            q += c;
        }
        return q + "'";
    };
    std::string list;
    for (const std::string& s : switches()) list += (list.empty() ? "" : ", ") + quoted(s);
    std::string logs;
    for (const std::string& s : log_switches("")) logs += (logs.empty() ? "" : ", ") + quoted(s);
    return "\nchrome_switches = [" + list + "]\nchrome_preferences = " + quoted(preferences) +
           "\nchrome_netlog_ending = " + quoted(netlog_ending) + "\nchrome_log_switches = [" + logs +
           "]\nchrome_driver_log_ending = " + quoted(driver_log_ending) + "\n" + R"(
def chrome_options(profile):
    import os
    from selenium import webdriver
    os.makedirs(os.path.join(profile, "Default"), exist_ok=True)
    with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
        f.write(chrome_preferences)
    o = webdriver.ChromeOptions()
    for a in chrome_switches + ["--user-data-dir=" + profile, "--log-net-log=" + profile + chrome_netlog_ending]:
        o.add_argument(a)
    # The log file's switch names its file by its ending alone.
    for a in chrome_log_switches:
        o.add_argument(a.replace("=", "=" + profile, 1) if a.startswith("--log-file=") else a)
    o.binary_location = ")" + std::string(bin) + R"("
    return o
# The browser of options o (chrome_options(profile), by default) under a
# chromedriver that logs beside the profile folder; a second one on the same
# folder adds to the log.
def start_chrome(profile, o=None):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    service = Service("/usr/bin/chromedriver",
                      service_args=["--verbose", "--append-log", "--log-path=" + profile + chrome_driver_log_ending])
    return webdriver.Chrome(service=service, options=o if o is not None else chrome_options(profile))
)";
}

// Whether an address "a.b.c.d:port" or "[v6]:port" is on the loopback.
inline bool loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address.rfind("[::1]:", 0) == 0;
}

// What the NetLog at path shows Chromium sending off the loopback, one line
// each: TCP connects, datagrams (a UDP socket connected without sending is
// the resolver's look at the routes, which sends nothing) and host name
// look-ups through the system or Chromium's own DNS client. A log cut short
// by a killed browser is read as far as it goes.
inline std::string outside_loopback(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return "";
    // The first line names the event types by number.
    auto type_of = [&line](const std::string& name) {
        size_t at = line.find("\"" + name + "\":");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 3);
    };
    const int tcp = type_of("TCP_CONNECT_ATTEMPT"), udp = type_of("UDP_CONNECT"), sent = type_of("UDP_BYTES_SENT");
    const std::set<int> lookups = {type_of("HOST_RESOLVER_SYSTEM_TASK"), type_of("HOST_RESOLVER_DNS_TASK"),
                                   type_of("DNS_TRANSACTION")};
    auto field = [](const std::string& l, const std::string& name) {
        size_t at = l.find("\"" + name + "\":");
        if (at == std::string::npos) return std::string();
        at += name.size() + 3;
        if (at >= l.size()) return std::string();
        if (l[at] == '"') return l.substr(at + 1, l.find('"', at + 1) - at - 1);
        size_t end = l.find_first_of(",}", at);
        return l.substr(at, end - at);
    };
    std::map<std::string, std::string> udp_outside, hosts; // by source id: a socket's address, a job's host
    std::string found;
    while (std::getline(in, line)) {
        const size_t at = line.rfind("\"type\":"), src = line.find("\"source\":");
        if (at == std::string::npos || src == std::string::npos) continue;
        const int type = std::atoi(line.c_str() + at + 7);
        const std::string source = field(line.substr(src), "id");
        const std::string address = field(line, "address"), host = field(line, "host");
        if (!host.empty()) hosts[source] = host;
        if (type == tcp && !address.empty() && !loopback(address)) {
            found += "TCP connect to " + address + "\n";
        } else if (type == udp && !address.empty() && !loopback(address)) {
            udp_outside[source] = address;
        } else if (type == sent && udp_outside.count(source)) {
            found += "UDP datagram to " + udp_outside[source] + "\n";
            udp_outside.erase(source);
        } else if (type != -1 && lookups.count(type) && field(line, "phase") == "1") {
            std::string name = field(line, "hostname");
            if (name.empty() && hosts.count(source)) name = hosts[source];
            found += "host name look-up" + (name.empty() ? std::string() : " of " + name) + "\n";
        }
    }
    return found;
}

// Fails the test for each NetLog in folder that shows traffic off the
// loopback, naming the log and what it shows.
inline void expect_loopback_only(const std::string& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string(), ending = netlog_ending;
        if (path.size() < ending.size() || path.compare(path.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        const std::string found = outside_loopback(path);
        EXPECT_EQ(found, "") << "Chromium reached off the loopback (" << it->path().filename().string() << ")";
    }
}

// A browser's crash handler writes a minidump of each process that crashed
// under the run's HOME, with this ending.
constexpr const char* dump_ending = ".dmp";
constexpr const char* dumps_folder = ".config/chromium/Crash Reports";

// The logs of the browsers a test ran (their own, their drivers', their
// NetLogs and the minidumps of what crashed, in the folders the runs made)
// stay until the test ends. When it
// failed they are copied to browser-logs in the test's screenshot folder (or
// build/test-shots/SUITE.TEST where it has none), and the failure names the
// folder; either way they then go with the runs' folders.
inline bool browser_log(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    for (const std::string ending : {log_ending, driver_log_ending, netlog_ending, dump_ending})
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

// Copies the browser logs lying in folder into to (made); how many.
inline int copy_logs(const std::string& folder, const std::string& to) {
    int n = 0;
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code copied;
        if (it->is_regular_file() && browser_log(it->path()) &&
            std::filesystem::copy_file(it->path(), to + "/" + it->path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, copied))
            n++;
    }
    return n;
}

class LogKeeper : public testing::EmptyTestEventListener {
public:
    std::vector<std::unique_ptr<ktest::TempDir>> runs;
    std::string beside; // the test's screenshot folder
private:
    // Listeners hear of a test's end last added first, this one before the
    // result printer: a failure added here is the ended test's.
    void OnTestEnd(const testing::TestInfo& info) override {
        if (!runs.empty() && info.result()->Failed()) {
            std::string to = beside;
            if (to.empty()) {
                const std::string build = std::filesystem::path(ktest::bin_dir()).parent_path().string();
                to = build + "/test-shots/" + info.test_suite_name() + "." + info.name();
            }
            to += "/browser-logs";
            ktest::remove_tree(to);
            int n = 0;
            for (size_t i = 0; i < runs.size(); i++)
                n += copy_logs(runs[i]->path(), to + "/run" + std::to_string(i + 1));
            ADD_FAILURE() << n << " logs of the browsers this test started (Chromium's own, chromedriver's, the "
                          << "NetLogs, minidumps) are kept in " << to;
        }
        runs.clear();
        beside.clear();
    }
};

inline LogKeeper& log_keeper() {
    static LogKeeper* keeper = [] {
        auto* k = new LogKeeper;
        testing::UnitTest::GetInstance()->listeners().Append(k);
        return k;
    }();
    return *keeper;
}

// The folder a run's browsers logged in, held with their logs alone until
// the test ends.
inline void keep_logs_until_test_ends(std::unique_ptr<ktest::TempDir> run) {
    std::vector<std::string> rest;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(run->file(dumps_folder), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == dump_ending) rest.push_back(it->path().string());
    for (const std::string& p : rest) {
        std::error_code moved;
        std::filesystem::rename(p, run->file(std::filesystem::path(p).filename().string()), moved);
    }
    rest.clear();
    ec.clear();
    for (auto it = std::filesystem::directory_iterator(run->path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (!(it->is_regular_file() && browser_log(it->path()))) rest.push_back(it->path().string());
    for (const std::string& p : rest) ktest::remove_tree(p);
    log_keeper().runs.push_back(std::move(run));
}

// The failed test's browser logs go into folder (its screenshots').
inline void keep_logs_beside(const std::string& folder) { log_keeper().beside = folder; }

// Chromium run on a profile folder of its own with args (a page to dump, to
// print), bounded in time, its NetLog checked afterwards.
inline ktest::RunResult run(const std::vector<std::string>& args,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto dir = std::make_unique<ktest::TempDir>();
    const std::string profile = dir->file("chrome");
    prepare_profile(profile);
    ktest::RunOptions o;
    o.timeout = limit;
    o.env["HOME"] = dir->path();
    o.env["TMPDIR"] = dir->path();
    ktest::RunResult r = ktest::run_program(argv(profile, args), o);
    expect_loopback_only(dir->path());
    keep_logs_until_test_ends(std::move(dir));
    return r;
}

} // namespace ktest::chromium
