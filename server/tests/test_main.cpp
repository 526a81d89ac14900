// The program's command line, run as a real process.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <poll.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {
// Starts the built server program as a child process and judges it by what can be seen from
// outside: exit status, output text, and files it makes or leaves in a temporary data folder.
// One-shot modes go through run_program, which gives status and output once the child has ended,
// while a server that must stay up is held as a ktest::Process and waited for. The tests follow a
// running server by its files: work/kestrum.pid shows that it is up, and kestrum.exit asks it to
// stop. Each test has its own folder, and those that start a server ask for its ports anew, so
// they share no state.
std::string svr() { return ktest::bin_path("kestrumsvr"); }
// Gives run options with only the time limit set; a caller that also needs a working folder adds
// cwd to the result, as the running server test does.
ktest::RunOptions within(int seconds) {
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(seconds);
    return o;
}
} // namespace

TEST(CommandLine, ChecksumOfFileAndMissingFile) {
    ktest::TempDir d;
    ktest::write_file(d.file("abc"), "abc");
    auto r = ktest::run_program({svr(), "-checksum", d.file("abc")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "checksum for [" + d.file("abc") + "]=14607\n");
    // A file that can't be read is no failure of this option: it prints 0 as the sum and still
    // exits with 0, so a script can't tell the two cases apart by status.
    r = ktest::run_program({svr(), "-checksum", d.file("none")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "checksum for [" + d.file("none") + "]=0\n");
}

// The count is expected to end at exactly 1000 when descriptors are plentiful, and below that when
// the process limit is reached first.
TEST(CommandLine, HandleCountStopsAtThousand) {
    // The test runner's own limit may be low; the child gets its own.
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    // The shell below can't raise its limit above the hard limit it inherits, so a lower one would
    // make the first run fail for reasons outside the program. 1100 leaves 100 descriptors over
    // the 1000 for those already open.
    if (rl.rlim_max < 1100) GTEST_SKIP() << "descriptor limit too low to show 1000";
    // exec replaces the shell, so the program keeps the limit just set and its exit status is the
    // one the run returns.
    auto r = ktest::run_program({"/bin/sh", "-c", "ulimit -n 1100; exec " + svr() + " -hcount"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(":Handle Count=1000\n"), std::string::npos) << r.out;
    r = ktest::run_program({"/bin/sh", "-c", "ulimit -n 200; exec " + svr() + " -hcount"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Handle Count=1000"), std::string::npos) << r.out; // fewer can be opened
    EXPECT_NE(r.out.find("Handle Count="), std::string::npos) << r.out;
}

TEST(CommandLine, UnknownOptionsFail) {
    auto r = ktest::run_program({svr(), "-nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Unknown command line option [-nosuch]"), std::string::npos);
}

// The lock belongs to the holder process and goes when that process ends, so its sleep of 30
// seconds has to outlast the server's attempt to start.
TEST(CommandLine, SecondServerRefusedByLock) {
    ktest::TempDir d;
    ktest::Process holder;
    // A shell holds the same lock the server takes, through the same fcntl lock.
    ASSERT_TRUE(holder.start({"/usr/bin/python3", "-c",
                              "import fcntl,os,sys,time\n"
                              "os.makedirs(sys.argv[1]+'/work',exist_ok=True)\n"
                              "f=open(sys.argv[1]+'/work/Kestrum.now','w')\n"
                              "fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB)\n"
                              "open(sys.argv[1]+'/ready','w').close()\n"
                              "time.sleep(30)\n",
                              d.path()}));
    // The script makes this file only after it has the lock; if locking fails, it ends with an
    // exception and the file never appears. Starting the server earlier could let it win the lock.
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(d.file("ready")); },
                                  std::chrono::seconds(10)));
    ktest::write_file(d.file("user_fields.dat"), "");
    // No settings file is written in this test, so what the server needs is handed over in -set
    // pairs.
    auto r = ktest::run_program({svr(), "-ini", d.file("kestrumsvr.ini"), "-set", "path", d.path(), "-set",
                                 "domain", "localhost", "-set", "port", std::to_string(ktest::free_port()), "-set",
                                 "ssl_port", std::to_string(ktest::free_port()), "-set", "extra_ports", "", "-set",
                                 "extra_ssl_ports", "", "-nodetach"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("another instance of Kestrum running"), std::string::npos) << r.out << r.err;
}

// A data folder the server may not write is said to be one, not taken for a
// second server holding the lock.
TEST(CommandLine, UnwritableDataFolderIsReportedAsSuch) {
    ktest::TempDir d;
    // Has to be written before the chmod below, which closes the folder to new files.
    ktest::write_file(d.file("user_fields.dat"), "");
    // Built in pieces because the command may need a prefix: for root it begins with setpriv and
    // its options, and the server with its own arguments follows in both cases.
    std::vector<std::string> argv;
    // Root writes anywhere: the server then runs as nobody.
    if (geteuid() == 0) {
        // Without setpriv a root run would prove nothing, since root is not held back by the mode
        // bits, so the test fails with the name of the tool instead of passing.
        if (const std::string missing = ktest::missing_tools({"/usr/bin/setpriv"}); !missing.empty()) GTEST_FAIL() << missing;
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    for (const std::string& a : {svr(), std::string("-ini"), d.file("none.ini"), std::string("-set"), std::string("path"),
                                 d.path(), std::string("-set"), std::string("domain"), std::string("localhost")})
        argv.push_back(a);
    for (const char* port : {"port", "ssl_port"})
        for (const std::string& a : {std::string("-set"), std::string(port), std::to_string(ktest::free_port())})
            argv.push_back(a);
    for (const char* a : {"-set", "extra_ports", "", "-set", "extra_ssl_ports", "", "-nodetach"}) argv.push_back(a);
    // 0555 leaves reading and entering allowed and takes away writing for the owner too, so the
    // test works both as an ordinary user who owns the folder and as nobody.
    ASSERT_EQ(chmod(d.path().c_str(), 0555), 0);
    auto r = ktest::run_program(argv, within(20));
    // The write bit comes back as soon as the run is over and ahead of the checks; without it an
    // ordinary user could not remove what is in the folder.
    chmod(d.path().c_str(), 0700);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("FATAL ERROR: The data folder path=[" + d.path() + "] is not writable (Permission denied)"),
              std::string::npos)
        << r.out << r.err;
    // A refused write and a lock held by someone else both stop the start with status 1, so only
    // the text tells them apart.
    EXPECT_EQ(r.out.find("another instance"), std::string::npos) << r.out;
}

// Bad values given with -set to a real start: each reported with its name in
// the error log, and the server runs on the values of its settings file.
TEST(CommandLine, BadSetValuesAreReportedAndTheFilesValuesServe) {
    ktest::TempDir d;
    ktest::write_file(d.file("user_fields.dat"), "");
    const int port = ktest::free_port(), ssl_port = ktest::free_port();
    // These are the values expected to win. use_todo is written out as false so that the log line
    // further down can name it as the value in use.
    ktest::write_file(d.file("kestrumsvr.ini"), "path " + d.path() + "\ndomain localhost\nport " +
                                                    std::to_string(port) + "\nssl_port " + std::to_string(ssl_port) +
                                                    "\nextra_ports\nextra_ssl_ports\nuse_todo false\n");
    ktest::Process p;
    // One bad value of each kind: a number out of range, a word where a number belongs, and a word
    // that is neither true nor false.
    ASSERT_TRUE(p.start({svr(), "-ini", d.file("kestrumsvr.ini"), "-set", "port", "99999", "-set", "ssl_port", "abc",
                         "-set", "use_todo", "maybe", "-nodetach"}));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(d.file("work/kestrum.pid")); },
                                  std::chrono::seconds(20)))
        << p.out();
    // The file's port serves.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An accepted connection shows that the server really listens on the port from the file, not
    // merely that it logged so.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    ktest::write_file(d.file("kestrum.exit"), "");
    // The log is read only after the server has ended, so lines written late in its run are there
    // as well.
    EXPECT_TRUE(p.wait(std::chrono::seconds(20)));
    std::string errors = ktest::read_file(d.file("log/error.log"));
    // Each expected line carries the name, the refused value, the reason and the value used
    // instead, so a message that mixes up two settings fails here.
    for (const std::string& line :
         {"Setting port on the command line has a bad value [99999] (out of range 0 to 65535) - using [" +
              std::to_string(port) + "]",
          "Setting ssl_port on the command line has a bad value [abc] (not a whole number) - using [" +
              std::to_string(ssl_port) + "]",
          std::string("Setting use_todo on the command line has a bad value [maybe] (not true or false) - using [false]")})
        EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
}

TEST(CommandLine, IniDocsAnchorEverySetting) {
    ktest::TempDir d;
    ktest::RunOptions o;
    // The page is written to the current folder under a fixed name, so the run is moved into the
    // temporary one.
    o.cwd = d.path();
    auto r = ktest::run_program({svr(), "-inidocs"}, o);
    EXPECT_EQ(r.status, 0);
    std::string html = ktest::read_file(d.file("inidocs.htm"));
    int anchors = 0;
    // The step p++ moves past the start of the match just counted; without it find would return
    // the same anchor forever. A missing page reads as no anchors and fails the count.
    for (size_t p = 0; (p = html.find("<a name=\"i_", p)) != std::string::npos; p++) anchors++;
    // An exact count, so a setting added to or dropped from the page needs this number changed
    // with it.
    EXPECT_EQ(anchors, 327);
}

TEST(CommandLine, ChangesReportAndUnpileRefusal) {
    ktest::TempDir d;
    mkdir(d.file("old").c_str(), 0700);
    mkdir(d.file("new").c_str(), 0700);
    ktest::write_file(d.file("old/a.htm"), "one\ntwo\nthree\nfour\nfive\n");
    // Only the third line differs, and only in case, which gives one change in one file and the
    // pair "Was 3:three" and "Now 3:THREE".
    ktest::write_file(d.file("new/a.htm"), "one\ntwo\nTHREE\nfour\nfive\n");
    auto r = ktest::run_program({svr(), "-changes", d.file("old"), d.file("new"), d.file("changes.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string report = ktest::read_file(d.file("changes.txt"));
    EXPECT_NE(report.find("Total: 1 changes over 1 files\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Was 3:three\nNow 3:THREE\n"), std::string::npos) << report;
    r = ktest::run_program({svr(), "-changes", d.file("missing"), d.file("new"), d.file("c2.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kestrumsvr: -changes: "), std::string::npos) << r.err;
    // An archive of 81 bytes: a block of 80 that starts with "../x 1" and is zero after that, then
    // the single byte y. The entry's name tries to climb out of the destination folder.
    std::string bad(80, '\0');
    memcpy(bad.data(), "../x 1", 6);
    ktest::write_file(d.file("bad.dat"), bad + "y");
    r = ktest::run_program({svr(), "-unpile", d.file("bad.dat"), d.file("out"), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kestrumsvr: -unpile: "), std::string::npos) << r.err;
    // From the destination out, the name ../x leads to x directly in the temporary folder, so that
    // is where an entry that was not refused would appear.
    EXPECT_FALSE(ktest::file_exists(d.file("x")));
}

// A stop asked for while the server starts, before it clears what an
// earlier stop left: it is told as done only once the server is gone.
TEST(CommandLine, AStopAskedDuringTheStartStopsTheServer) {
    ktest::TempDir d;
    std::string ini = d.file("kestrumsvr.ini");
    ktest::write_file(ini, "path " + d.path() + "\ndomain localhost\nport " + std::to_string(ktest::free_port()) +
                               "\nssl_port " + std::to_string(ktest::free_port()) +
                               "\nextra_ports\nextra_ssl_ports\nerror_auto_restart false\n");
    ktest::write_file(d.file("user_fields.dat"), "");
    // A watch needs a folder that exists, and one on the data folder does not report what is made
    // inside work. So work is made here, before the server could do it.
    ASSERT_EQ(mkdir(d.file("work").c_str(), 0700), 0);
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, d.path().c_str(), IN_CREATE), 0);
    // The watch number is kept because events from both folders arrive on one descriptor, and an
    // event carries only the bare file name.
    const int work = inotify_add_watch(in, d.file("work").c_str(), IN_CREATE);
    ASSERT_GE(work, 0);
    ktest::Process server;
    ASSERT_TRUE(server.start({svr(), "-ini", ini, "-nodetach"}));
    // Held still at the first file made after its lock: the lock is held, the pid file not there yet.
    bool locked = false, held = false;
    std::string seen;
    while (!held) {
        pollfd p{in, POLLIN, 0};
        // Waits up to 30 seconds for each batch of events, so a server that dies early ends the
        // test with the names seen so far instead of blocking in read.
        ASSERT_EQ(poll(&p, 1, 30000), 1) << seen << server.out();
        // One read can return several events, which are then used in place through a cast, so the
        // buffer needs the alignment of the event structure.
        alignas(inotify_event) char bf[4096];
        const ssize_t n = read(in, bf, sizeof bf);
        ASSERT_GT(n, 0);
        for (char* at = bf; at < bf + n && !held;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            const std::string name = e->len ? e->name : "";
            seen += name + " ";
            // Tested before the lock file's name, so the event that sets locked can't also stop
            // the server. That event only says the lock file was made; the next file made in
            // either folder triggers the stop, even if it comes in the same read.
            if (locked) {
                // SIGSTOP can't be caught or put off by the server, so it stays at this point of
                // its start until SIGCONT.
                ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
                held = true;
            } else if (e->wd == work && name == "Kestrum.now") {
                locked = true;
            }
            // Events vary in length: len counts the name with its padding, so the next event
            // begins that far behind the fixed part.
            at += sizeof(inotify_event) + e->len;
        }
    }
    close(in);
    // The server runs on for a moment between the event and the signal. If it has made its pid
    // file by then, the situation to be tested is gone and the test ends here.
    ASSERT_FALSE(ktest::file_exists(d.file("work/kestrum.pid"))) << seen;
    ktest::Process stop;
    // Started without waiting for its end, since it can't finish while the server is held; a plain
    // run_program would block before the server is let go.
    ASSERT_TRUE(stop.start({svr(), "-ini", ini, "-stop"}));
    const bool asked = ktest::wait_until([&] { return ktest::file_exists(d.file("kestrum.exit")); },
                                         std::chrono::seconds(20));
    // Sent before asked is checked, because a failed ASSERT leaves the test at once and would
    // leave the server frozen.
    kill(server.pid(), SIGCONT);
    ASSERT_TRUE(asked) << stop.out() << stop.err();
    ASSERT_TRUE(stop.wait(std::chrono::seconds(60)));
    EXPECT_EQ(stop.status(), 0) << stop.out() << stop.err();
    EXPECT_NE(stop.out().find("has stopped"), std::string::npos) << stop.out();
    // Told as stopped: it is gone, not just about to go.
    const bool gone = server.wait(std::chrono::seconds(10));
    EXPECT_TRUE(gone) << server.out();
    if (!gone) server.kill_now();
    // A request left behind would still be lying there for the next start to deal with.
    EXPECT_FALSE(ktest::file_exists(d.file("kestrum.exit")));
}

TEST(CommandLine, CmdAndStopReachTheRunningServer) {
    ktest::TempDir d;
    std::string ini = d.file("kestrumsvr.ini");
    ktest::write_file(ini, "path " + d.path() + "\ndomain localhost\nport " + std::to_string(ktest::free_port()) +
                               "\nssl_port " + std::to_string(ktest::free_port()) +
                               "\nextra_ports\nextra_ssl_ports\nerror_auto_restart false\n");
    ktest::write_file(d.file("user_fields.dat"), "");
    ktest::Process server;
    ASSERT_TRUE(server.start({svr(), "-ini", ini, "-nodetach"}));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(d.file("work/kestrum.pid")); },
                                  std::chrono::seconds(30)))
        << server.out();
    auto r = ktest::run_program({svr(), "-ini", ini, "-cmd", "uptime"}, within(30));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("+OK Server up for"), std::string::npos) << r.out;
    // The options as the guides give them, the settings file named from the
    // data folder: each answer says what happened, and only that.
    ktest::RunOptions here = within(30);
    here.cwd = d.path();
    // One command line after the settings file, its exit status, a text that has to appear and one
    // that must not. The second text catches an answer that is right but has a wrong or
    // run-together line beside it.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
        const char* never;
    } options[] = {
        {{"-set_admin", "long admin password"}, 0, "Administrator password set", "should always have path"},
        // The whole password, blanks and brackets too: one star a character.
        {{"-set_user", "ann", "two (short) words"}, 0, "pass=\"*****************\"\n+OK", "pass=\"***\"\n"},
        {{"-uid", "nosuch"}, 1, "-ERROR No such user \"nosuch\"", "+OK Successfully did command"},
        // The memory line and the files line, each a line of its own.
        {{"-cmd", "cmd_status"}, 0, "\nThere are ", "memoryThere are"},
        {{"-cmd", "cmd_status"}, 0, "\nThere are ", "KBThere are"},
        {{"-cmd"}, 0, "ssl_private_key_bits", "1024 bit"},
    };
    for (const auto& o : options) {
        std::vector<std::string> argv = {svr(), "-ini", "kestrumsvr.ini"};
        argv.insert(argv.end(), o.args.begin(), o.args.end());
        r = ktest::run_program(argv, here);
        // Both streams are joined, so a case need not say on which of them its text comes.
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.status, o.status) << o.args[0] << "\n" << all;
        EXPECT_NE(all.find(o.says), std::string::npos) << o.args[0] << "\n" << all;
        EXPECT_EQ(all.find(o.never), std::string::npos) << o.args[0] << "\n" << all;
    }
    r = ktest::run_program({svr(), "-ini", ini, "-stop"}, within(60));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("has stopped"), std::string::npos) << r.out;
    ASSERT_TRUE(server.wait(std::chrono::seconds(20)));
    EXPECT_EQ(server.status(), 0);
    // The same option on the same settings, now with no server: it has to fail with a reason
    // rather than report a stop that did not happen.
    r = ktest::run_program({svr(), "-ini", ini, "-stop"}, within(30));
    EXPECT_EQ(r.status, 1); // nothing left to stop
    EXPECT_NE(r.err.find("not running"), std::string::npos) << r.err;
}
