// The installed service: the unit as systemd's own checks rate it, and a
// start by root that runs as the service user with only the right to listen
// below 1024, reloads on SIGHUP and keeps serving.
#include "install.h"

#include "emsg.h"
#include "ini.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "cwd_guard.h"
#include "testsupport.h"

using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* analyze() {
    for (const char* p : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

// The value of one line of /proc/PID/status ("Uid", "CapEff"), "" when absent.
std::string status_field(pid_t pid, const std::string& name) {
    std::string text = ktest::read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    size_t end = text.find('\n', at);
    std::string v = text.substr(at, end - at);
    v.erase(0, v.find_first_not_of(" \t"));
    return v;
}

// A port below 1024 that nothing listens on now (root may bind it).
int free_low_port() {
    for (int port = 1000 - getpid() % 300; port > 600; port--) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok) return port;
    }
    return -1;
}

class InstallService : public testing::Test {
protected:
    ktest::TempDir root, top;
    std::string inst, saved_ini;
    void SetUp() override {
        inst = top.path();
        saved_ini = ini_file();
        ini_setini((inst + "/kestrumsvr.ini").c_str());
        install_set_dest(inst.c_str());
    }
    // Empty user and group files below the root prefix, where the installer
    // makes its user; false when this run cannot make users.
    bool user_files_below_root() {
        if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) return false;
        setenv("KESTRUM_ROOT", root.path().c_str(), 1);
        std::filesystem::create_directories(root.file("etc"));
        for (const char* f : {"passwd", "group", "shadow", "gshadow"})
            ktest::write_file(root.file(std::string("etc/") + f), "");
        return true;
    }
    void TearDown() override {
        unsetenv("KESTRUM_ROOT");
        ini_set_by_name("service_user", "");
        ini_setini(saved_ini.c_str());
        install_set_dest("");
    }
};

TEST_F(InstallService, UnitPassesSystemdVerifyAndRatesOk) {
    const char* tool = analyze();
    if (!tool) GTEST_FAIL() << ktest::missing_tools({"systemd-analyze"});
    setenv("KESTRUM_ROOT", root.path().c_str(), 1);
    ini_set_by_name("service_user", "kestrum");
    ASSERT_EQ(install_create_cmd_files(), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(minstall_startup_add(0), 1);
    testing::internal::GetCapturedStdout();
    std::string unit = install_unit_file();
    std::string text = ktest::read_file(unit);
    for (const std::string& line : std::vector<std::string>{"Type=exec", "User=kestrum", "Group=kestrum", "ExecStart=" + inst + "/kestrumsvr_start -nodetach",
          "ExecReload=/bin/kill -HUP $MAINPID", "Restart=on-failure", "ReadWritePaths=" + inst,
          "LimitNOFILE=" + std::to_string(install_fd_limit()), "AmbientCapabilities=CAP_NET_BIND_SERVICE",
          "CapabilityBoundingSet=CAP_NET_BIND_SERVICE", "NoNewPrivileges=yes", "ProtectSystem=strict"})
        EXPECT_TRUE(contains(text, "\n" + line + "\n")) << line << "\n" << text;
    EXPECT_FALSE(contains(text, "PIDFile=")) << "nothing waits on a pid file";
    // The descriptors of max_chans fit above those kept for files and pipes.
    EXPECT_GE(install_fd_limit(), ini_get_int(INI_max_chans) + 256);
    EXPECT_TRUE(contains(ktest::read_file(inst + "/kestrumsvr_start"),
                         "ulimit -n " + std::to_string(install_fd_limit()) + "\nexec " + inst + "/kestrumsvr \"$@\"\n"));

    ktest::RunOptions slow;
    slow.timeout = 60s;
    auto verify = ktest::run_program({tool, "verify", unit}, slow);
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out + verify.err, "");
    auto security = ktest::run_program({tool, "security", "--offline=yes", unit}, slow);
    std::smatch m;
    std::regex overall("Overall exposure level for kestrumsvr.service: ([0-9.]+) (\\S+)");
    ASSERT_TRUE(std::regex_search(security.out, m, overall)) << security.out << security.err;
    EXPECT_LT(std::stod(m[1]), 5.0) << security.out;
    EXPECT_TRUE(m[2] == "OK" || m[2] == "SAFE") << m[2];
}

// The installer makes the system user below the root prefix, reuses it the
// next time, and gives it the install folder and the settings file.
TEST_F(InstallService, InstallerMakesOrReusesTheSystemUserBelowTheRootPrefix) {
    if (!user_files_below_root()) GTEST_SKIP() << "making a system user needs root and useradd (no sudo here)";
    std::filesystem::create_directories(inst + "/work");
    ktest::write_file(inst + "/kestrumsvr.ini", "path " + inst + "\n");
    ktest::write_file(inst + "/work/secret.dat", "x");
    chmod((inst + "/work/secret.dat").c_str(), 0600);
    ini_set_by_name("service_user", "kstinst");
    for (const char* said : {"Created the system user and group kstinst", "Using the existing system user kstinst"}) {
        testing::internal::CaptureStdout();
        ASSERT_EQ(install_service_user_setup(), 1) << install_failure();
        EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(), said)) << said;
    }
    std::string passwd = ktest::read_file(root.file("etc/passwd"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(passwd, m, std::regex("^kstinst:x:([0-9]+):([0-9]+):[^:]*:/nonexistent:/usr/sbin/nologin\n")))
        << passwd;
    EXPECT_LT(std::stoi(m[1]), 1000) << "a system account";
    EXPECT_TRUE(contains(ktest::read_file(root.file("etc/group")), "kstinst:x:" + m[2].str() + ":"));
    EXPECT_EQ(getpwnam("kstinst"), nullptr) << "nothing outside the prefix";
    for (const char* f : {"", "/work", "/work/secret.dat", "/kestrumsvr.ini"}) {
        struct stat sb;
        ASSERT_EQ(lstat((inst + f).c_str(), &sb), 0) << f;
        EXPECT_EQ(sb.st_uid, static_cast<uid_t>(std::stoi(m[1]))) << f;
        EXPECT_EQ(sb.st_gid, static_cast<gid_t>(std::stoi(m[2]))) << f;
    }
    struct stat sb;
    ASSERT_EQ(stat((inst + "/work/secret.dat").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u) << "private files stay private";
}

// The uninstall removes the unit and its link, and the service user only when asked.
TEST_F(InstallService, UninstallLeavesTheServiceUserUnlessAsked) {
    if (!user_files_below_root()) GTEST_SKIP() << "making a system user needs root and useradd (no sudo here)";
    std::filesystem::create_directories(top.file("run/here"));
    ktest::Cwd here(top.file("run/here"));
    ktest::StdinFrom answers;
    inst = top.file("kestrum");
    install_set_dest(inst.c_str());
    ini_setini((inst + "/kestrumsvr.ini").c_str());
    std::filesystem::create_directories(inst + "/work");
    ini_set_by_name("service_user", "kstgone");
    const std::string unit = install_unit_file();
    for (const char* input : {"y\nno\n\n", "y\nno\ny\n"}) {
        ktest::write_file(inst + "/kestrumsvr.ini", "path " + inst + "\nservice_user kstgone\n");
        testing::internal::CaptureStdout();
        ASSERT_EQ(install_service_user_setup(), 1) << install_failure();
        install_startup_add();
        ASSERT_TRUE(ktest::file_exists(unit));
        std::string f = top.file("stdin.txt");
        ktest::write_file(f, input);
        ASSERT_TRUE(answers.take(f));
        install_set_dest("");
        EXPECT_EQ(install_uninstall(), 1) << install_failure();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ktest::file_exists(unit));
        EXPECT_FALSE(std::filesystem::is_symlink(root.file("etc/systemd/system/multi-user.target.wants/kestrumsvr.service")));
        EXPECT_TRUE(ktest::file_exists(inst + "/work")) << "the data stays when the answer is no";
        bool kept = contains(ktest::read_file(root.file("etc/passwd")), "kstgone:");
        EXPECT_EQ(kept, input[5] != 'y') << input << out;
        install_set_dest(inst.c_str());
    }
    imsg_setfile("");
    imsg_set_install(0);
}

// The processes running as uid by userdel's own measure: any of the ids of
// the Uid line (real, effective, saved and file-system). The folder's owner
// is the effective id alone, and userdel refused a user the folders said
// nobody ran as.
std::vector<pid_t> processes_of(uid_t uid) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stoi(name));
        std::istringstream ids(status_field(pid, "Uid"));
        for (unsigned long id; ids >> id;)
            if (id == uid) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

// Whether a process sees this test's mounts: the server it started does; a
// process of a namespace of its own (another test's installation) is never
// this test's to end.
bool own_mounts(pid_t pid) {
    std::error_code ec;
    const auto mine = std::filesystem::read_symlink("/proc/thread-self/ns/mnt", ec);
    return !ec && std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", ec) == mine && !ec;
}

// A process as the failure message shows it: its pid, ids and command line.
std::string process_shown(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::string ids = status_field(pid, "Uid");
    std::string cmd = ktest::read_file(dir + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    return std::to_string(pid) + " (" + (ids.empty() ? "gone" : "Uid " + ids) + ") " + cmd;
}

// Root only: a system user made for this test alone, in an /etc of the
// test's own. The test's thread takes a mount namespace of its own where /etc
// is an overlay on the machine's, its changes on a tmpfs that goes with the
// namespace: useradd, the installer's look-ups and the started server all see
// that /etc, and no user of this test, of a run that died or of another
// test's namespace is ever in the machine's.
class RootStart : public InstallService {
protected:
    ktest::TempDir etc_layer;
    int first_mounts = -1; // the thread's namespace before, to go back to
    int first_folder = -1; // and its working folder, which going back sets to /
    int first_root = -1;   // and its root, the same in a chroot
    std::string user;
    bool made = false;
    ktest::Process proc;
    void SetUp() override {
        InstallService::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to start as root and make a system user (no sudo here)";
        ASSERT_NO_FATAL_FAILURE(own_etc());
        user = "kst" + std::to_string(getpid());
        // useradd's own pick is the highest free system id, the one the
        // install tests' installer takes in a namespace with /etc of its own:
        // two users of one id, and this test's end, which ends what runs as
        // its user, ended that namespace's server. So the id is one nothing
        // on the machine has, taken from the range's low end.
        std::string refused;
        for (uid_t id = 500; id < 900 && !made; id++) {
            if (getpwuid(id) || getgrgid(id) || !processes_of(id).empty()) continue;
            auto r = ktest::run_program({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                                         "/usr/sbin/nologin", "--uid", std::to_string(id), "--user-group", user});
            if (r.status == 0) made = true;
            refused += r.err;
            if (r.status != 4) break; // 4: the id was taken meanwhile, by another run
        }
        ASSERT_TRUE(made) << "useradd made no " << user << " on a free system id: " << refused;
        EXPECT_TRUE(contains(ktest::read_file(etc_layer.file("up/passwd")), "\n" + user + ":") ||
                    ktest::read_file(etc_layer.file("up/passwd")).starts_with(user + ":"))
            << "the user went into the machine's /etc";
    }
    void TearDown() override {
        if (proc.pid() > 0 && proc.running()) {
            kill(proc.pid(), SIGTERM);
            if (!proc.wait(30s)) proc.kill_now();
        }
        if (made) remove_user();
        if (first_mounts >= 0) {
            EXPECT_EQ(setns(first_mounts, CLONE_NEWNS), 0) << strerror(errno);
            close(first_mounts);
            // setns puts the thread at the namespace's own root: in a chroot
            // (a new machine's test run) the chroot is taken again.
            if (first_root >= 0) {
                EXPECT_EQ(fchdir(first_root), 0) << strerror(errno);
                EXPECT_EQ(chroot("."), 0) << strerror(errno);
            }
        }
        if (first_root >= 0) close(first_root);
        if (first_folder >= 0) {
            EXPECT_EQ(fchdir(first_folder), 0) << strerror(errno);
            close(first_folder);
        }
        InstallService::TearDown();
    }
    void own_etc() {
        first_mounts = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(first_mounts, 0) << strerror(errno);
        first_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(first_folder, 0) << strerror(errno);
        first_root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(first_root, 0) << strerror(errno);
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
        // Nothing mounted here may reach the machine's namespace. In a chroot
        // "/" is no mount point and cannot be made private: then the mounts
        // must be private already.
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        ASSERT_FALSE(contains(ktest::read_file("/proc/thread-self/mountinfo"), " shared:"))
            << "mounts stay shared with the machine's namespace: / could not be made private";
        ASSERT_EQ(mount("tmpfs", etc_layer.path().c_str(), "tmpfs", 0, "mode=0700"), 0) << strerror(errno);
        for (const char* d : {"up", "work"}) ASSERT_EQ(mkdir(etc_layer.file(d).c_str(), 0700), 0);
        // The machine's /etc shows through: a lock file another run's useradd
        // holds there for a moment would refuse ours ("lock ... already used
        // by PID"). Whiteouts (0/0 devices in the upper layer) hide those
        // names below for the namespace's whole life.
        for (const char* lock : {"passwd.lock", "group.lock", "shadow.lock", "gshadow.lock", "subuid.lock",
                                 "subgid.lock"})
            ASSERT_EQ(mknod(etc_layer.file(std::string("up/") + lock).c_str(), S_IFCHR | 0000, makedev(0, 0)), 0)
                << lock << ": " << strerror(errno);
        const std::string layers = "lowerdir=/etc,upperdir=" + etc_layer.file("up") + ",workdir=" + etc_layer.file("work");
        ASSERT_EQ(mount("overlay", "/etc", "overlay", 0, layers.c_str()), 0) << strerror(errno);
        // A file made in this /etc is not in the machine's.
        const std::string probe = "/etc/.kestrum-root-start-" + std::to_string(getpid());
        ASSERT_TRUE(ktest::write_file(probe, "x"));
        ASSERT_TRUE(ktest::file_exists(etc_layer.file("up/" + probe.substr(5)))) << "the file went past the overlay";
        unlink(probe.c_str());
    }
    // userdel refuses a user a process still runs as: the server's helpers
    // end a moment after the server, and one that outlives it is reported.
    void remove_user() {
        const passwd* pw = getpwnam(user.c_str());
        const uid_t uid = pw ? pw->pw_uid : static_cast<uid_t>(-1);
        auto running = [&] {
            std::string shown;
            for (pid_t p : processes_of(uid)) shown += "\n  " + process_shown(p);
            return shown;
        };
        if (pw) {
            EXPECT_TRUE(ktest::wait_until([&] { return processes_of(uid).empty(); }, 10s))
                << "processes of " << user << " outlived the server:" << running();
            for (pid_t p : processes_of(uid))
                if (own_mounts(p)) kill(p, SIGKILL);
            ktest::wait_until([&] { return processes_of(uid).empty(); }, 5s);
        }
        auto r = ktest::run_program({"/usr/sbin/userdel", user});
        EXPECT_EQ(r.status, 0) << r.err << "running as the user:" << (pw ? running() : " (no such user)");
        // userdel takes the user's own group with it; one left by a half-made user goes here.
        ktest::run_program({"/usr/sbin/groupdel", user});
    }
};

TEST_F(RootStart, StartScriptRunsAsTheServiceUserWithOnlyTheBindRight) {
    int port = free_low_port(), ssl_port = ktest::free_port();
    ASSERT_GT(port, 0);
    ktest::write_file(inst + "/kestrumsvr.ini", "path " + inst + "\ndomain localhost\nport " + std::to_string(port) +
                                                    "\nssl_port " + std::to_string(ssl_port) +
                                                    "\nextra_ports\nextra_ssl_ports\nlog_info on 1MB 2 flush\nservice_user " + user + "\n");
    ktest::write_file(inst + "/user_fields.dat", "");
    ktest::copy_templates(inst);
    std::filesystem::copy_file(ktest::bin_path("kestrumsvr"), inst + "/kestrumsvr");
    std::filesystem::create_directories(inst + "/work");
    ASSERT_EQ(install_create_cmd_files(), 1);
    // The installer's step: the user exists, so it is reused and given the folder.
    ini_set_by_name("service_user", user.c_str());
    testing::internal::CaptureStdout();
    ASSERT_EQ(install_service_user_setup(), 1) << install_failure();
    EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(), "Using the existing system user " + user));
    const passwd* pw = getpwnam(user.c_str());
    ASSERT_NE(pw, nullptr);
    const uid_t uid = pw->pw_uid;
    struct stat sb;
    ASSERT_EQ(stat((inst + "/kestrumsvr.ini").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, uid);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);

    ASSERT_TRUE(proc.start({inst + "/kestrumsvr_start", "-nodetach"}));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(inst + "/work/kestrum.pid"); }, 20s)) << proc.out();
    EXPECT_EQ(ktest::read_file(inst + "/work/kestrum.pid"), std::to_string(proc.pid()) + "\n") << "exec: no shell between";
    std::string u = std::to_string(uid);
    EXPECT_EQ(status_field(proc.pid(), "Uid"), u + "\t" + u + "\t" + u + "\t" + u);
    EXPECT_EQ(status_field(proc.pid(), "Gid").substr(0, std::to_string(pw->pw_gid).size() + 1),
              std::to_string(pw->pw_gid) + "\t");
    for (const char* set : {"CapEff", "CapPrm", "CapBnd", "CapAmb"})
        EXPECT_EQ(status_field(proc.pid(), set), "0000000000000400") << set << ": cap_net_bind_service alone";
    EXPECT_EQ(status_field(proc.pid(), "NoNewPrivs"), "1");
    // Nothing of root's in the data folder: the drop comes before the first file.
    ASSERT_EQ(stat((inst + "/log").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, uid);

    auto get = [&] {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "10", "http://127.0.0.1:" + std::to_string(port) + "/"});
    };
    auto r = get();
    EXPECT_EQ(r.status, 0) << proc.out();
    EXPECT_TRUE(contains(r.out, "Kestrum")) << r.out;

    ASSERT_EQ(kill(proc.pid(), SIGHUP), 0);
    EXPECT_TRUE(ktest::wait_until(
        [&] { return contains(ktest::read_file(inst + "/log/info.log"), "Received reload command"); }, 20s))
        << proc.out();
    r = get();
    EXPECT_TRUE(contains(r.out, "Kestrum")) << "still serving after the reload";
    EXPECT_TRUE(proc.running());

    // The settings writer of the running server, as its user, replaces the
    // file next to the program (the unit's one writable folder), still private.
    auto cmd = ktest::run_program({"/usr/bin/setpriv", "--reuid=" + u, "--regid=" + std::to_string(pw->pw_gid),
                                   "--clear-groups", inst + "/kestrumsvr", "-ini", inst + "/kestrumsvr.ini", "-cmd",
                                   "cmd_set_ini_max_chans-900"});
    EXPECT_EQ(cmd.status, 0) << cmd.out << cmd.err;
    EXPECT_TRUE(contains(cmd.out, "+OK Successfully did command [cmd_set_ini_max_chans-900]")) << cmd.out;
    EXPECT_TRUE(contains(ktest::read_file(inst + "/kestrumsvr.ini"), "\nmax_chans 900\n"));
    ASSERT_EQ(stat((inst + "/kestrumsvr.ini").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, uid);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);

    ASSERT_EQ(kill(proc.pid(), SIGTERM), 0);
    ASSERT_TRUE(proc.wait(30s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
}

// An unknown service user stops a root start before it touches the data folder.
TEST_F(RootStart, UnknownServiceUserRefusesTheStart) {
    ktest::write_file(inst + "/kestrumsvr.ini", "path " + inst + "\ndomain localhost\nport " +
                                                    std::to_string(ktest::free_port()) +
                                                    "\nextra_ports\nextra_ssl_ports\nservice_user " + user + "x\n");
    ktest::write_file(inst + "/user_fields.dat", "");
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", inst + "/kestrumsvr.ini", "-nodetach"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "FATAL ERROR: Can not run as the service user [" + user + "x]")) << r.out;
    EXPECT_FALSE(ktest::file_exists(inst + "/work/kestrum.pid"));
}

} // namespace
