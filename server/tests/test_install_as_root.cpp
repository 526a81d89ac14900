// The installation as an administrator makes it, on a machine of its own: a
// mount and network namespace where /etc and /usr/local are overlays that go
// with it, no systemd runs (the install's start script starts the server) and
// the fixed ports are free. Root installs from scripts/dist's folder, drives
// the installed server with the command line, upgrades, backs it up and
// restores it, and uninstalls it.
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string inst = "/usr/local/kestrum";
const std::string prog = inst + "/kestrumsvr";

// Made in the new namespaces: tmpfs below the test's folder holds the upper
// layers of /etc, /usr/local and the checkout ($2, where the guide's
// scripts/dist writes build/dist), so nothing the installation writes
// outlives the namespace.
const char* holder_script = R"sh(set -e
T=$1
# Nothing mounted here may reach the machine's own namespace. In a chroot "/"
# is no mount point and cannot be made private: then the mounts must be
# private already.
mount --make-rprivate / 2>/dev/null || true
if grep -q ' shared:' /proc/self/mountinfo; then
  echo "mounts stay shared with the machine's namespace: / could not be made private" >&2
  exit 1
fi
mount -t tmpfs tmpfs "$T/ns"
n=0
for d in /etc /usr/local "$2"; do
  n=$((n + 1))
  mkdir -p "$T/ns/$n.up" "$T/ns/$n.work"
  mount -t overlay overlay -o "lowerdir=$d,upperdir=$T/ns/$n.up,workdir=$T/ns/$n.work" "$d"
done
if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd; fi
ip link set lo up
touch "$T/ready"
exec sleep 600
)sh";

class InstallAsRoot : public testing::Test {
protected:
    ktest::TempDir top;
    ktest::Process holder;
    std::string dist_;

    // scripts/dist's folder, made at its first use: the guide's steps make their own.
    const std::string& dist() {
        if (dist_.empty()) {
            ktest::RunOptions opt;
            opt.env["KESTRUM_BIN"] = ktest::bin_dir();
            opt.timeout = 120s;
            auto r = ktest::run_program({ktest::source_dir() + "/scripts/dist", top.file("dist")}, opt);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            dist_ = top.file("dist");
        }
        return dist_;
    }

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for mount and network namespaces of its own";
        const std::string missing =
            ktest::missing_tools({"/usr/bin/unshare", "/usr/bin/nsenter", "ip", "useradd", "mount", "curl"});
        ASSERT_EQ(missing, "");
        ASSERT_EQ(mkdir(top.file("ns").c_str(), 0700), 0);
        ASSERT_TRUE(holder.start({"/usr/bin/unshare", "--mount", "--net", "--propagation", "unchanged", "--", "/bin/sh",
                                  "-c", holder_script, "holder", top.path(), ktest::source_dir()}));
        ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(top.file("ready")) || !holder.running(); }, 20s));
        ASSERT_TRUE(ktest::file_exists(top.file("ready"))) << holder.out() << holder.err();
        // What the steps write must stay in the namespace: a file made there
        // is not in the machine's own folders.
        for (const std::string& folder : std::vector<std::string>{"/etc", "/usr/local", ktest::source_dir()}) {
            const std::string probe = folder + "/.kestrum-install-test-" + std::to_string(getpid());
            ASSERT_EQ(in("touch " + probe).status, 0) << folder;
            const bool leaked = ktest::file_exists(probe);
            if (leaked) unlink(probe.c_str());
            ASSERT_FALSE(leaked) << folder << " of the namespace is the machine's own";
        }
    }

    void TearDown() override {
        if (holder.pid() > 0) end_namespace();
    }

    // Every process of the namespace but the holder (a server, its watchdog
    // and helpers left by a failed step), then the holder.
    void end_namespace() {
        const std::string own = ns_of(holder.pid());
        for (int round = 0; round < 100 && !own.empty(); round++) {
            std::vector<pid_t> left;
            if (DIR* d = opendir("/proc")) {
                while (dirent* e = readdir(d)) {
                    const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
                    if (pid > 0 && pid != holder.pid() && ns_of(pid) == own) left.push_back(pid);
                }
                closedir(d);
            }
            if (left.empty()) break;
            for (pid_t pid : left) kill(pid, SIGKILL);
            usleep(20000);
        }
        holder.kill_now();
    }
    static std::string ns_of(pid_t pid) {
        char bf[100] = "";
        const std::string link = "/proc/" + std::to_string(pid) + "/ns/mnt";
        const ssize_t n = readlink(link.c_str(), bf, sizeof bf - 1);
        return n > 0 ? std::string(bf, static_cast<size_t>(n)) : "";
    }

    // A shell command run by root inside the namespaces (and below the holder's root, in a chroot),
    // with the build's programs for scripts/dist.
    ktest::RunResult in(const std::string& command, const std::string& input = "") {
        ktest::RunOptions opt;
        opt.input = input;
        opt.timeout = 120s;
        opt.env["KESTRUM_BIN"] = ktest::bin_dir();
        return ktest::run_program({"/usr/bin/nsenter", "-t", std::to_string(holder.pid()), "-m", "-n", "-r", "-w", "--",
                                   "/bin/bash", "-euo", "pipefail", "-c", command},
                                  opt);
    }
    bool exists(const std::string& path) { return in("test -e '" + path + "'").status == 0; }
    bool server_running() { return in("test -s " + inst + "/work/kestrum.pid").status == 0; }
    std::string login(const std::string& user, const std::string& pass) {
        return in("curl -s -m 15 -H 'Pragma: no-cache' -d 'v1=2.6b&r_login=1&user=" + user + "&pass=" + pass +
                  "' http://127.0.0.1:8132/kestrum")
            .out;
    }
    // The status of /admin's command list for a Basic login ("" for none).
    std::string admin_status(const std::string& user_pass) {
        std::string cmd = "curl -s -m 15 -o /dev/null -w '%{http_code}' ";
        if (!user_pass.empty()) cmd += "-u '" + user_pass + "' ";
        return in(cmd + "'http://127.0.0.1:8132/admin?cmd=cmd_manager_commands'").out;
    }
    // An instant message from the desktop client.
    std::string send(const std::string& user, const std::string& pass, const std::string& to, const std::string& text) {
        return in("curl -s -m 15 -H 'Pragma: no-cache' -d 'v1=2.5a&auth_user=" + user + "&auth_pass=" + pass +
                  "&cmd=u_send_message&extra_display=" + to + "&message=" + text + "' http://127.0.0.1:8132/kestrum")
            .out;
    }
    // A form posted to the program path, as the desktop client or a browser sends it.
    std::string post(const std::string& form) {
        return in("curl -s -m 15 -H 'Pragma: no-cache' -d '" + form + "' http://127.0.0.1:8132/kestrum").out;
    }
    // The desktop client's session token of a login.
    std::string token(const std::string& user, const std::string& pass) {
        static const std::regex fifth("user_data (?:[^:\\r\\n]*:){4}([^:\\r\\n]+):");
        std::smatch m;
        const std::string reply = login(user, pass);
        return std::regex_search(reply, m, fifth) ? m[1].str() : "";
    }
    // The search page finds the text within the index writer's turn.
    bool search_finds(const std::string& user, const std::string& pass, const std::string& word,
                      const std::string& text) {
        const std::string form = "auth_user=" + user + "&auth_pass=" + pass + "&cmd=ft_search&search_string=" + word;
        return ktest::wait_until([&] { return contains(post(form), text); }, 30s);
    }
    // The first files below the install folder that root owns, "" when none.
    std::string root_owned() { return in("find " + inst + " -user root | head -5").out; }
    // The user a helper the running server started runs as, "" when there is none.
    std::string helper_user(const std::string& name) {
        const std::string u = in("pid=$(cat " + inst + "/work/kestrum.pid); for d in /proc/[0-9]*; do "
                                 "if [ \"$(cat $d/comm 2>/dev/null)\" = " + name + " ] && "
                                 "grep -qx \"PPid:.$pid\" $d/status 2>/dev/null; then stat -c %U $d; break; fi; done")
                                  .out;
        return u.substr(0, u.find('\n'));
    }
    // The user a running server's process belongs to, from its pid file.
    std::string server_user() {
        auto r = in("stat -c %U /proc/\"$(cat " + inst + "/work/kestrum.pid)\"");
        std::string u = r.out;
        while (!u.empty() && (u.back() == '\n' || u.back() == ' ')) u.pop_back();
        return u;
    }
};

TEST_F(InstallAsRoot, RootInstallsDrivesAndUninstallsTheServiceRunningAsItsUser) {
    // The questions: new installation, install, the agreement, the folder, the domain, ready.
    auto install = in("cd " + dist() + " && ./kestrumsvr -install", "1\n\nyes\n\nchat.example.org\n\n");
    const std::string said = install.out + install.err;
    ASSERT_EQ(install.status, 0) << said;
    EXPECT_TRUE(contains(said, "Enter the full domain name for this host (essential)")) << said;
    EXPECT_FALSE(contains(said, "No such file")) << said;
    EXPECT_FALSE(contains(said, "encountered a second time")) << said;
    // What the messages point at is shipped and installed, no placeholder address.
    EXPECT_FALSE(contains(said, ".example/")) << said;
    EXPECT_FALSE(contains(said, "support@")) << said;
    EXPECT_TRUE(contains(said, "The license agreement is " + dist() + "/license.txt")) << said;
    for (const char* f : {"license.txt", "changes.txt", "docs/install.md", "docs/administration.md"})
        EXPECT_TRUE(exists(inst + "/" + f)) << f;
    EXPECT_TRUE(contains(in("cat " + inst + "/kestrumsvr.ini").out, "\ndomain chat.example.org\n"));
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s)) << said;
    EXPECT_EQ(server_user(), "kestrum");

    // Root's command line reaches the server that runs as its own user.
    const struct {
        const char* args;
        const char* says;
    } steps[] = {
        {"-set_user zed zedpw", "+OK Added new user [zed]"},
        {"-reload", "is reloading config files now"},
        {"-cmd cmd_status", "users online. User database contains 1 entries"},
    };
    for (const auto& s : steps) {
        auto r = in("cd / && " + prog + " " + s.args);
        EXPECT_EQ(r.status, 0) << s.args << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, s.says)) << s.args << "\n" << r.out;
    }
    EXPECT_EQ(in("ls " + inst + "/work/kestrum.cmd " + inst + "/work/kestrum.reload").status, 2)
        << "no command file stays behind";
    EXPECT_TRUE(contains(login("zed", "zedpw"), "user_data "));
    EXPECT_FALSE(contains(login("zed", "wrong"), "user_data "));

    // The upgrade from a new distribution: its default is the upgrade of the
    // settings the installation put next to the program, and it logs to upgrade.log.
    // The questions: the upgrade, those settings, upgrade, the agreement,
    // replace the pages, ready, start now.
    auto upgrade = in("cd " + dist() + " && ./kestrumsvr -install", "\n\n\nyes\n\n\n\n");
    EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    EXPECT_TRUE(contains(upgrade.out, "\n2) Upgrade Existing Installation\n3) Cancel\n [2]?")) << upgrade.out;
    EXPECT_TRUE(contains(upgrade.out, "[" + inst + "/kestrumsvr.ini]?")) << upgrade.out;
    EXPECT_TRUE(contains(upgrade.out, "\nUpgrade Completed\n")) << upgrade.out;
    EXPECT_TRUE(std::regex_search(upgrade.out, std::regex(R"(until\s+15\s+minutes\s+after)"))) << upgrade.out;
    EXPECT_TRUE(contains(in("cat " + inst + "/upgrade.log").out, "Upgrade completed"));
    EXPECT_FALSE(exists(inst + "/install.log.1")) << "the upgrade wrote no install log";
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s)) << upgrade.out;
    EXPECT_TRUE(contains(login("zed", "zedpw"), "user_data "));

    auto stop = in(prog + " -stop");
    EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
    EXPECT_TRUE(contains(stop.out, "has stopped")) << stop.out;
    EXPECT_FALSE(server_running());

    // Uninstall stops the running server; a folder kept keeps its settings,
    // and the next uninstall finds them.
    auto start = in(inst + "/kestrumsvr_start >/dev/null 2>&1");
    ASSERT_EQ(start.status, 0) << start.out << start.err;
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s));
    auto keep = in(prog + " -uninstall", "y\nno\n\n");
    EXPECT_EQ(keep.status, 0) << keep.out << keep.err;
    EXPECT_TRUE(contains(keep.out, "has stopped")) << keep.out;
    EXPECT_FALSE(server_running());
    EXPECT_TRUE(exists(inst + "/users.dat"));
    EXPECT_TRUE(exists(inst + "/kestrumsvr.ini"));
    EXPECT_FALSE(exists("/etc/systemd/system/kestrumsvr.service"));
    EXPECT_TRUE(exists(inst + "/../kestrum_uninstall.log"));

    auto all = in(prog + " -uninstall", "y\nyes\n\n");
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    EXPECT_TRUE(contains(all.out, "has been uninstalled\n")) << all.out;
    EXPECT_FALSE(exists(inst));
    EXPECT_FALSE(exists("/etc/kestrumsvr.ini"));
}

// The blocks of install.md marked to run as root on a machine of its own, in order.
std::vector<std::string> root_blocks() {
    std::vector<std::string> out;
    std::istringstream in(ktest::read_file(ktest::source_dir() + "/docs/install.md"));
    bool marked = false, inside = false;
    for (std::string l; std::getline(in, l);) {
        if (inside) {
            if (l == "```") inside = false;
            else out.back() += l + "\n";
        } else if (l == "<!-- doctest root -->") {
            marked = true;
        } else if (marked && l == "```sh") {
            inside = true;
            marked = false;
            out.emplace_back();
        } else {
            marked = false;
        }
    }
    return out;
}

// install.md as an administrator follows it, each block with the answers to
// its questions: a step the guide adds or changes fails here until it works.
TEST_F(InstallAsRoot, TheInstallGuideRunsAsWritten) {
    const std::vector<std::string> blocks = root_blocks();
    const struct {
        const char* what;
        const char* answers;
        bool running_after;
    } steps[] = {
        {"install", "1\n\nyes\n\nchat.example.org\n\n", true},
        {"the command line", "", true},
        {"upgrade", "\n\n\nyes\n\n\n\n", true},
        {"stop and start", "", true},
        {"back up", "", true},
        {"restore", "", true},
        {"uninstall", "y\nyes\n\n", false},
    };
    ASSERT_EQ(blocks.size(), std::size(steps)) << "each root block of docs/install.md needs its answers here";
    for (size_t i = 0; i < blocks.size(); i++) {
        auto r = in("cd " + ktest::source_dir() + "\n" + blocks[i], steps[i].answers);
        ASSERT_EQ(r.status, 0) << steps[i].what << ":\n" << blocks[i] << "--- output:\n" << r.out << r.err;
        EXPECT_FALSE(contains(r.out + r.err, "No such file")) << steps[i].what << "\n" << r.out << r.err;
        if (steps[i].running_after) {
            ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s)) << steps[i].what << "\n" << r.out;
        }
        // The account and the administrator's password the guide set are there after the upgrade and the restore.
        if (i >= 1 && steps[i].running_after) {
            EXPECT_TRUE(contains(login("zed", "zed+password"), "user_data ")) << steps[i].what;
            EXPECT_EQ(admin_status("qopel:admin password"), "200") << steps[i].what;
        }
    }
    EXPECT_FALSE(exists(inst));
    EXPECT_FALSE(server_running());
    EXPECT_TRUE(exists(inst + ".before-restore/users.dat"));
}

// The service from its install to its restore, as an administrator keeps
// it: root's own commands, an upgrade from the tree, a start as the unit
// has it, a backup that keeps its secrets, and the data back after a
// restore. Whatever root wrote stays the service user's all along.
TEST_F(InstallAsRoot, TheServiceLivesThroughUpgradeAndBackup) {
    ASSERT_EQ(ktest::missing_tools({"setpriv"}), "");
    auto install = in("cd " + dist() + " && ./kestrumsvr -install", "1\n\nyes\n\nchat.example.org\n\n");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s)) << install.out;

    // Root's password opens the pages at once, no first-run form in its place, and no other password does.
    auto set = in("cd / && " + prog + " -set_admin 'adm1n pass'");
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_EQ(in("stat -c '%U %a' " + inst + "/admin.dat").out, "kestrum 600\n");
    EXPECT_EQ(admin_status(""), "401");
    EXPECT_EQ(admin_status("qopel:adm1n pass"), "200");
    EXPECT_EQ(admin_status("qopel:other pass"), "401");

    // Accounts and a message between them.
    for (const char* user : {"zed", "amy"}) {
        auto r = in("cd / && " + prog + " -set_user " + user + " " + user + "-pw1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    const std::string sent = send("zed", "zed-pw1", "amy", "Rhubarb-in-the-spring");
    ASSERT_TRUE(contains(sent, "result success")) << sent;
    EXPECT_EQ(admin_status("qopel:adm1n pass"), "200");

    // The upgrade from a distribution folder of the tree, as the guide has it:
    // the upgrade, those settings, upgrade, the agreement, replace, ready, not started.
    auto upgrade = in("cd " + ktest::source_dir() + " && scripts/dist && cd build/dist && ./kestrumsvr -install",
                      "\n\n\nyes\n\n\nno\n");
    ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    EXPECT_TRUE(contains(upgrade.out, "\nUpgrade Completed\n")) << upgrade.out;
    EXPECT_FALSE(server_running());
    EXPECT_EQ(root_owned(), "");

    // Started by the service user with the unit's command line, as systemd runs it.
    const std::string unit = in("cat /etc/systemd/system/kestrumsvr.service").out;
    std::smatch exec;
    ASSERT_TRUE(std::regex_search(unit, exec, std::regex("\nExecStart=([^\n]+)\n"))) << unit;
    EXPECT_TRUE(contains(unit, "\nUser=kestrum\n")) << unit;
    auto start = in("setsid setpriv --reuid=kestrum --regid=kestrum --init-groups --inh-caps=+net_bind_service "
                    "--ambient-caps=+net_bind_service " + exec[1].str() + " </dev/null >/dev/null 2>&1 &");
    ASSERT_EQ(start.status, 0) << start.out << start.err;
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s));
    EXPECT_EQ(server_user(), "kestrum");
    const std::string page = in("curl -s -m 15 http://127.0.0.1:8132/").out;
    EXPECT_FALSE(contains(page, "Unable to read")) << page;
    EXPECT_TRUE(contains(page, "<form")) << page;
    EXPECT_TRUE(contains(login("zed", "zed-pw1"), "user_data "));
    EXPECT_EQ(admin_status("qopel:adm1n pass"), "200");
    for (const char* helper : {"kestrumdns", "kestrumfts"})
        EXPECT_TRUE(ktest::wait_until([&] { return helper_user(helper) == "kestrum"; }, 30s)) << helper;
    // A discussion posted, indexed by the index writer and found by the search page.
    const std::string tok = token("zed", "zed-pw1");
    ASSERT_NE(tok, "");
    const std::string client = "v1=2.6b&tok=" + tok + "&cmd=";
    const std::string made = post(client + "r_newgroup&gid=&title=Garden+Club&days=30&defaultpost=on");
    // "discussion": the word replacements the installer writes.
    EXPECT_TRUE(contains(made, "result success\nmessage Create new discussion succeeded")) << made;
    const std::string posted = post(client + "r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini");
    EXPECT_TRUE(contains(posted, "Article Successfully Posted")) << posted;
    EXPECT_TRUE(search_finds("zed", "zed-pw1", "zucchini", "Zucchini harvest"));
    EXPECT_EQ(root_owned(), "");

    // The guide's backup: readable by root alone.
    const std::vector<std::string> blocks = root_blocks();
    ASSERT_EQ(blocks.size(), 7u);
    auto backup = in("cd " + ktest::source_dir() + "\n" + blocks[4]);
    ASSERT_EQ(backup.status, 0) << blocks[4] << backup.out << backup.err;
    EXPECT_EQ(in("stat -c '%U %a' /usr/local/kestrum-backup.tar.gz").out, "root 600\n");
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s));

    // Gone, then back from the archive: the accounts, the message and the password with it.
    ASSERT_EQ(in(prog + " -stop").status, 0);
    ASSERT_EQ(in("rm -rf " + inst).status, 0);
    auto restore = in("mkdir " + inst + " && tar xzpf /usr/local/kestrum-backup.tar.gz -C " + inst + " && " + inst +
                      "/kestrumsvr_start >/dev/null 2>&1");
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s));
    EXPECT_EQ(server_user(), "kestrum");
    for (const char* user : {"zed", "amy"})
        EXPECT_TRUE(contains(login(user, std::string(user) + "-pw1"), "user_data ")) << user;
    EXPECT_EQ(in("grep -rl Rhubarb-in-the-spring " + inst + "/users >/dev/null").status, 0);
    EXPECT_TRUE(search_finds("amy", "amy-pw1", "zucchini", "Zucchini harvest"));
    EXPECT_EQ(admin_status("qopel:adm1n pass"), "200");
    EXPECT_EQ(root_owned(), "");
    EXPECT_EQ(in(prog + " -stop").status, 0);
}

// An upgrade whose files the service user cannot reach (here a folder above
// the installation closed to it) says so and fails, and starts nothing.
TEST_F(InstallAsRoot, AnUpgradeTheServiceUserCannotReachIsNoSuccess) {
    auto install = in("cd " + dist() + " && ./kestrumsvr -install", "1\n\nyes\n\nchat.example.org\n\n");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(ktest::wait_until([&] { return server_running(); }, 30s)) << install.out;
    ASSERT_EQ(in(prog + " -stop").status, 0);
    ASSERT_EQ(in("chmod 0700 /usr/local").status, 0);
    auto upgrade = in("cd " + dist() + " && ./kestrumsvr -install", "\n\n\nyes\n\n\n\n");
    EXPECT_EQ(upgrade.status, 1) << upgrade.out << upgrade.err;
    EXPECT_FALSE(contains(upgrade.out, "Upgrade Completed")) << upgrade.out;
    EXPECT_TRUE(contains(upgrade.out + upgrade.err, "The service user kestrum cannot read or run what the upgrade "
                                                    "installed in " + inst + ": 1, among them:\n" + inst + "\n"))
        << upgrade.out << upgrade.err;
    EXPECT_TRUE(contains(upgrade.err, "kestrumsvr: -install: the service user kestrum cannot read or run"))
        << upgrade.err;
    EXPECT_FALSE(server_running());
}

} // namespace
