// inn2 as a real upstream news server on a free loopback port: innd -d with
// the test's own inn.conf (every path in its own folder, owned by news, the
// history made by makedbz as news), groups from db/active lines written
// first; and a small blocking reader that speaks to it after MODE READER.
// innd runs only as news: started as root it switches user, so without root
// (or without inn2) the fixture cannot run and says why.
#pragma once

#include "testsupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class InnUpstream {
public:
    static constexpr const char* BIN = "/usr/lib/news/bin";
    ktest::TempDir dir;
    int port = 0;
    // Tried first, when set: a port that something else may hold.
    int first_port = 0;

    ~InnUpstream() { stop(); }
    // Starts innd with the groups (one name each); false with the reason.
    bool start(const std::vector<std::string>& groups, std::string* why) {
        if (geteuid() != 0) return fail(why, "innd runs only as news: the test must run as root");
        if (std::string missing = ktest::missing_tools({std::string(BIN) + "/innd"}); !missing.empty())
            return fail(why, missing);
        if (!getpwnam("news")) return fail(why, "there is no user news");
        // A port found free here can be bound first by a test on another
        // machine of this network (a container), which sees none of this
        // machine's claims: innd then cannot listen and ends, and the start
        // is made again on another port.
        for (int attempt = 0; attempt < 3; attempt++) {
            if (attempt > 0) ktest::free_port_elsewhere();
            port = attempt == 0 && first_port ? first_port : ktest::free_port();
            std::string said;
            if (start_on_port(groups, why, &said)) return true;
            if (said.find("cannot bind socket") == std::string::npos) return false;
        }
        return false;
    }

private:
    // One start of innd on `port`; false with the reason, and `said` what
    // innd wrote.
    bool start_on_port(const std::vector<std::string>& groups, std::string* why, std::string* said) {
        for (const char* sub : {"etc", "db", "run", "log", "tmp", "spool", "spool/articles", "spool/overview",
                                "spool/incoming", "spool/outgoing", "spool/archive", "filter", "http"})
            ktest::run_program({"/bin/mkdir", "-p", dir.file(sub)});
        const std::string d = dir.path();
        std::string conf = "pathnews: /usr/lib/news\npathbin: " + std::string(BIN) +
                           "\npathcontrol: " + BIN + "/control\npathfilter: " + d + "/filter\npathdb: " + d +
                           "/db\npathetc: " + d + "/etc\npathrun: " + d + "/run\npathlog: " + d +
                           "/log\npathhttp: " + d + "/http\npathtmp: " + d + "/tmp\npathspool: " + d +
                           "/spool\npatharticles: " + d + "/spool/articles\npathoverview: " + d +
                           "/spool/overview\npathincoming: " + d + "/spool/incoming\npathoutgoing: " + d +
                           "/spool/outgoing\npatharchive: " + d + "/spool/archive\n";
        conf += "mta: /bin/true\nmailcmd: /bin/true\npathhost: upstream.test\ndomain: upstream.test\n"
                "server: 127.0.0.1\nbindaddress: 127.0.0.1\nport: " + std::to_string(port) +
                "\nnnrpdpostport: " + std::to_string(port) +
                "\nrunasuser: news\nrunasgroup: news\novmethod: tradindexed\nhismethod: hisv6\n"
                "enableoverview: true\nstoreonxref: true\nwireformat: true\nartcutoff: 0\n"
                "docancels: none\nlogipaddr: true\nmaxconnections: 50\nreaderswhenstopped: false\n"
                // A busy machine (several builds at once) must not turn readers away.
                "nnrpdloadlimit: 0\n";
        bool ok = ktest::write_file(dir.file("etc/inn.conf"), conf) &&
                  ktest::write_file(dir.file("etc/newsfeeds"), "ME:*::\n") &&
                  ktest::write_file(dir.file("etc/incoming.conf"),
                                    "peer ME {\n  hostname: \"localhost, 127.0.0.1, ::1\"\n}\n") &&
                  ktest::write_file(dir.file("etc/storage.conf"),
                                    "method tradspool {\n  newsgroups: *\n  class: 0\n}\n") &&
                  ktest::write_file(dir.file("etc/readers.conf"),
                                    "auth \"local\" {\n  hosts: \"localhost, 127.0.0.1, ::1\"\n"
                                    "  default: \"<local>\"\n}\naccess \"local\" {\n  users: \"<local>\"\n"
                                    "  newsgroups: \"*\"\n  access: RPA\n}\n") &&
                  ktest::write_file(dir.file("etc/expire.ctl"), "*:A:never:never:never\n") &&
                  ktest::write_file(dir.file("db/newsgroups"), "") && ktest::write_file(dir.file("db/history"), "");
        std::string active = "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
                             "junk 0000000000 0000000001 n\n";
        for (const auto& g : groups) active += g + " 0000000000 0000000001 y\n";
        ok = ok && ktest::write_file(dir.file("db/active"), active);
        if (!ok) return fail(why, "the inn2 files could not be written");
        ktest::run_program({"/bin/chown", "-R", "news:news", d});
        ktest::RunOptions as_news;
        as_news.env = {{"INNCONF", dir.file("etc/inn.conf")}};
        const ktest::RunResult made =
            ktest::run_program({"/usr/sbin/runuser", "-u", "news", "--", "/usr/bin/env", "INNCONF=" + dir.file("etc/inn.conf"),
                                std::string(BIN) + "/makedbz", "-i", "-o", "-f", dir.file("db/history")},
                               as_news);
        if (made.status != 0) return fail(why, "makedbz failed: " + made.err);
        ktest::RunOptions run;
        run.env = {{"INNCONF", dir.file("etc/inn.conf")}};
        if (!innd_.start({std::string(BIN) + "/innd", "-d"}, run)) return fail(why, "innd did not start");
        std::string greeting;
        // Only once innd's own socket listens: whoever bound the port first
        // would greet a reader too.
        const bool waited = ktest::wait_until(
            [&] {
                if (!innd_.running()) return true;
                if (!listens_on(innd_.pid(), port)) return false;
                Reader r(port);
                greeting = r.greeting();
                return greeting.rfind("200", 0) == 0;
            },
            std::chrono::seconds(15));
        if (waited && innd_.running() && greeting.rfind("200", 0) == 0) return true;
        *said = innd_.err() + innd_.out();
        innd_.kill_now();
        return fail(why, "innd gave no greeting (" + greeting + "): " + *said);
    }

public:
    // innd's own output and its logs, for a failure message.
    std::string log() {
        return innd_.out() + innd_.err() + ktest::read_file(dir.file("log/news.err")) +
               ktest::read_file(dir.file("log/news.notice"));
    }
    // innd outlives SIGTERM for seconds: it is killed.
    void stop() { innd_.kill_now(); }

    // A reader connection after MODE READER; lines without CR LF.
    class Reader {
    public:
        explicit Reader(int port) : fd_(ktest::connect_local(port)) {
            if (fd_ >= 0) greeting_ = line();
        }
        ~Reader() {
            if (fd_ >= 0) close(fd_);
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const std::string& greeting() const { return greeting_; }
        // MODE READER: true when nnrpd took over ("200 ... ready (posting ok)"); its answer in *answer.
        bool reader_mode(std::string* answer = nullptr) {
            std::string a = ask("MODE READER");
            const bool ok = a.rfind("20", 0) == 0;
            if (answer) *answer = a;
            return ok;
        }
        std::string ask(const std::string& command) {
            send_all(command + "\r\n");
            return line();
        }
        // The lines of a multi-line answer up to its ".", dots undone.
        std::vector<std::string> block() {
            std::vector<std::string> out;
            for (std::string l = line(); l != "." && fd_ >= 0; l = line())
                out.push_back(l.rfind("..", 0) == 0 ? l.substr(1) : l);
            return out;
        }
        // POSTs the article (LF line ends); the final answer line.
        std::string post(const std::string& article) {
            const std::string go = ask("POST");
            if (go.rfind("340", 0) != 0) return go;
            std::string wire;
            for (size_t at = 0; at < article.size();) {
                size_t nl = article.find('\n', at);
                const std::string l = article.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
                wire += (l.rfind(".", 0) == 0 ? "." : "") + l + "\r\n";
                at = nl == std::string::npos ? article.size() : nl + 1;
            }
            send_all(wire + ".\r\n");
            return line();
        }
        std::string line() {
            for (;;) {
                const size_t nl = in_.find('\n');
                if (nl != std::string::npos) {
                    std::string l = in_.substr(0, nl);
                    in_.erase(0, nl + 1);
                    if (!l.empty() && l.back() == '\r') l.pop_back();
                    return l;
                }
                pollfd p{fd_, POLLIN, 0};
                if (fd_ < 0 || poll(&p, 1, 10000) <= 0) return "";
                char bf[65536];
                const ssize_t n = recv(fd_, bf, sizeof bf, 0);
                if (n <= 0) {
                    close(fd_);
                    fd_ = -1;
                    return "";
                }
                in_.append(bf, static_cast<size_t>(n));
            }
        }

    private:
        int fd_;
        std::string in_, greeting_;
        void send_all(const std::string& s) {
            if (fd_ >= 0) (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
        }
    };

private:
    ktest::Process innd_;
    // True when the process holds the socket listening on 127.0.0.1:port
    // (/proc/net/tcp's listening socket, among the process's descriptors).
    static bool listens_on(pid_t pid, int port) {
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", port);
        std::set<std::string> sockets;
        std::istringstream table(ktest::read_file("/proc/net/tcp"));
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream f(line);
            std::string slot, addr, remote, state, queues, timer, retransmits, uid, timeout, inode;
            f >> slot >> addr >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (addr == local && state == "0A") sockets.insert("socket:[" + inode + "]");
        }
        if (sockets.empty()) return false;
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = opendir(fds.c_str());
        if (!d) return false;
        bool held = false;
        while (dirent* e = readdir(d)) {
            char target[64];
            const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            if (sockets.count(target)) {
                held = true;
                break;
            }
        }
        closedir(d);
        return held;
    }
    static bool fail(std::string* why, const std::string& text) {
        *why = text;
        return false;
    }
};
