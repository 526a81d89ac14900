// Accounts on the real server: users.dat read at start, looked up through the command file.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The lines of a file, without their line feeds and the spaces that pad them.
std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l.erase(l.find_last_not_of(' ') + 1));
    return out;
}

int32_t vars_slot(const std::string& path, int slot) {
    std::string f = ktest::read_file(path);
    int32_t v = -1;
    if (f.size() >= static_cast<size_t>(8 + 4 * slot)) memcpy(&v, f.data() + 4 + 4 * slot, 4);
    return v;
}

ktest::RunResult kestrum(ktest::ServerRun& s, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini")};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv);
}

// Asks for the daily run and waits until users.dat holds that many lines
// (the version line included) and no users.tmp is left.
bool daily_run_compacts(ktest::ServerRun& s, size_t count, std::vector<std::string>* lines) {
    auto r = kestrum(s, {"-cmd", "cmd_daily_now"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return ktest::wait_until(
        [&] {
            *lines = lines_of(ktest::read_file(s.dir.file("users.dat")));
            return lines->size() == count && !ktest::file_exists(s.dir.file("users.tmp"));
        },
        std::chrono::seconds(20));
}

TEST(UserServer, StartLoadsUsersAndSetsOtherHostsAside) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("users.dat"), "100\n"
                                               "#:4|h:1|u:7|0:anne|4:Anne|1=1|s:1|\n"
                                               "v:4|h:1|u:7|0:anne|4:Anne|1=2|s:2|\n"
                                               "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_TRUE(ktest::wait_until([&] { return contains(s.proc.out(), "local users"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(contains(s.proc.out(), "Read 2 entries from " + s.dir.file("users.dat") +
                                           " with 1 valid user entires. 1 local users"))
        << s.proc.out();
    EXPECT_EQ(ktest::read_file(s.dir.file("users.discard")), "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    EXPECT_EQ(vars_slot(s.dir.file("work/vars.dat"), 0), 7);

    auto r = kestrum(s, {"-uid", "ANNE"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK User \"ANNE\" user-id=7")) << r.out;
    r = kestrum(s, {"-uid", "bob"});
    EXPECT_TRUE(contains(r.out, "-ERROR No such user \"bob\"")) << r.out;
    EXPECT_FALSE(contains(r.out, "+OK")) << r.out;
    EXPECT_EQ(r.status, 1) << r.out << r.err;

    // The daily run compacts users.dat from memory, where anne is offline.
    std::vector<std::string> lines;
    ASSERT_TRUE(daily_run_compacts(s, 2, &lines)) << ktest::read_file(s.dir.file("users.dat"));
    EXPECT_EQ(lines[0], "100");
    EXPECT_EQ(lines[1].rfind("v:4|h:1|u:7|0:anne|", 0), 0u) << lines[1];
    EXPECT_TRUE(contains(lines[1], "|s:1|")) << lines[1];
}

// After many password changes the daily run leaves one line per user, and a restart loads the same users.
TEST(UserServer, DailyRunCompactsUsersFile) {
    const char* names[] = {"anne", "bob", "cy"};
    std::string file = "100\n";
    for (int change = 1; change <= 20; change++)
        for (int i = 0; i < 3; i++)
            file += "#:4|h:1|u:" + std::to_string(i + 1) + "|0:" + names[i] + "|1:$old" + std::to_string(change) +
                    "|1=" + std::to_string(change) + "|s:1|          \n";
    for (int i = 0; i < 3; i++)
        file += "v:4|h:1|u:" + std::to_string(i + 1) + "|0:" + names[i] + "|4:User " + names[i] + "|1=21|s:1|\n";
    {
        ktest::ServerRun s;
        ktest::write_file(s.dir.file("users.dat"), file);
        ASSERT_TRUE(s.start()) << s.proc.out();
        std::vector<std::string> lines;
        ASSERT_TRUE(daily_run_compacts(s, 4, &lines)) << ktest::read_file(s.dir.file("users.dat"));
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(lines[i + 1].rfind("v:4|h:1|u:" + std::to_string(i + 1) + "|0:" + names[i] + "|", 0), 0u)
                << lines[i + 1];
            EXPECT_TRUE(contains(lines[i + 1], "|1=21|")) << lines[i + 1];
        }
        s.stop();
        file = ktest::read_file(s.dir.file("users.dat"));
        // A restart on the compacted file knows the same users.
        ktest::ServerRun again;
        ktest::write_file(again.dir.file("users.dat"), file);
        ASSERT_TRUE(again.start()) << again.proc.out();
        for (int i = 0; i < 3; i++) {
            auto r = kestrum(again, {"-uid", names[i]});
            EXPECT_TRUE(contains(r.out, std::string("+OK User \"") + names[i] + "\" user-id=" + std::to_string(i + 1)))
                << r.out;
        }
    }
}

// The same through the command line: after twenty password changes the daily
// run leaves one line per user, and a restart knows them.
TEST(UserServer, DailyRunAfterPasswordChanges) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = kestrum(s, {"-set_user", "bob", "b0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int i = 1; i <= 20; i++) {
        r = kestrum(s, {"-set_user", "anne", "secret" + std::to_string(i) + std::string(i, 'x')});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(daily_run_compacts(s, 3, &lines)) << ktest::read_file(s.dir.file("users.dat"));
    for (auto& l : lines) EXPECT_NE(l[0], '#') << l;
    s.stop();
    ASSERT_TRUE(s.start()) << s.proc.out();
    for (const char* name : {"anne", "bob"}) {
        r = kestrum(s, {"-uid", name});
        EXPECT_TRUE(contains(r.out, std::string("+OK User \"") + name + "\" user-id=")) << r.out;
    }
}

} // namespace

// A host id that cannot be carried into users.dat stops the start: on the new
// id every old line would be taken for another host's and set aside.
TEST(UserServer, FailedHostIdChangeStopsTheStartAndKeepsTheOldId) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("users.dat"), "100\nv:4|h:1|u:1|0:anne|4:Anne|1=1|s:1|\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    s.stop();
    ASSERT_EQ(vars_slot(s.dir.file("work/vars.dat"), 2), 1);
    // A users.dat that cannot be replaced.
    ASSERT_EQ(std::remove(s.dir.file("users.dat").c_str()), 0);
    ASSERT_EQ(mkdir(s.dir.file("users.dat").c_str(), 0700), 0);
    s.start("hid 2\n");
    ASSERT_TRUE(s.proc.wait(std::chrono::seconds(20))) << s.proc.out();
    EXPECT_NE(s.proc.status(), 0);
    EXPECT_TRUE(contains(ktest::read_file(s.dir.file("log/error.log")),
                         "Failed to change the host-id of the users from 1 to 2; stopping with the data unchanged"))
        << s.proc.out();
    EXPECT_EQ(vars_slot(s.dir.file("work/vars.dat"), 2), 1);
    EXPECT_FALSE(ktest::file_exists(s.dir.file("users.discard")));
}

// The administrator's command starts the same compaction as the daily run.
TEST(UserServer, CleanUsersCommandCompactsTheFile) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("users.dat"), "100\n"
                                               "#:4|h:1|u:7|0:anne|4:Anne|1=1|s:1|\n"
                                               "v:4|h:1|u:7|0:anne|4:Anne|1=2|s:1|\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = kestrum(s, {"-cmd", "cmd_clean_users"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Cleaning of " + s.dir.file("users.dat") + " commencing\n")) << r.out;
    std::vector<std::string> lines;
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            lines = lines_of(ktest::read_file(s.dir.file("users.dat")));
            return lines.size() == 2 && !ktest::file_exists(s.dir.file("users.tmp"));
        },
        std::chrono::seconds(20)))
        << ktest::read_file(s.dir.file("users.dat"));
}

// What the server makes holds password hashes and messages: files and folders are its
// user's alone; a users.dat left wider by an older run is narrowed.
TEST(UserServer, AccountsAndMessagesAreTheServerUsersAlone) {
    namespace fs = std::filesystem;
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(kestrum(s, {"-set_user", "alice", "alicepw"}).status, 0);
    auto sent = kestrum(s, {"-cmd", "send_message(1,hello)"});
    ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
    s.stop();
    ASSERT_EQ(chmod(s.dir.file("users.dat").c_str(), 0644), 0);
    fs::remove(s.dir.file("work/kestrum.pid"));
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(kestrum(s, {"-set_user", "bob", "bobpw"}).status, 0);
    s.stop();
    int files = 0, folders = 0, messages = 0;
    for (auto it = fs::recursive_directory_iterator(s.dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(s.dir.path()).string();
        // The shipped files and the files the test wrote are not the server's.
        bool shipped = false;
        for (const auto& f : ktest::data_files())
            shipped |= (f.kind == "folder" || f.kind == "file" || f.kind == "keep" ? f.to : f.from) == name;
        if (shipped && it->is_directory()) {
            it.disable_recursion_pending();
            continue;
        }
        if (shipped || name == "kestrumsvr.ini" || it->is_symlink()) continue;
        const auto mode = static_cast<unsigned>(it->symlink_status().permissions()) & 0777;
        if (it->is_directory()) {
            folders++;
            EXPECT_EQ(mode & 077, 0u) << name << " " << std::oct << mode;
        } else {
            files++;
            messages += name.rfind("users/", 0) == 0 && name.find("msg") != std::string::npos;
            EXPECT_EQ(mode & 077, 0u) << name << " " << std::oct << mode;
        }
    }
    EXPECT_GT(messages, 0);
    EXPECT_GT(files, 5);
    EXPECT_GT(folders, 3);
    struct stat sb;
    ASSERT_EQ(stat(s.dir.file("users.dat").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
}
