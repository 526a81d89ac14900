// Every option of the command line, run on the real kestrumsvr in a
// folder of its own: exit status and the line that shows what it did.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

using std::chrono::seconds;

// Runs the program once for each row of a table, and the row says which exit status and which text
// on which stream are expected. Most tests hand such tables to run_cases with the fixture's
// temporary folder as current folder, so relative names in the arguments and files written by the
// tool modes land there. Tests that need a configured server call settings() first, then name the
// file with ini(). Where a row can't show the effect, the test looks afterwards at the files left
// behind, their owner or their content.
std::string svr() { return ktest::bin_path("kestrumsvr"); }

// An empty part is found in every text, which is what lets a table row leave its line empty.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The arguments come without the program's own name, which run_cases puts in front.
struct option_case {
    std::vector<std::string> args;
    int status;        // -1 checks no status
    bool on_err;       // the line is looked for on standard error, else on standard output
    std::string line;  // "" checks nothing
};

// Runs the rows in order, each in a new process but all in the same folder, so a later row sees
// the files an earlier one made. The limit is in seconds and holds for each row, not for the
// table. A failed check does not end the loop, so one run shows all rows that fail.
void run_cases(const std::vector<option_case>& cases, const std::string& cwd, int limit = 20) {
    for (const auto& c : cases) {
        std::vector<std::string> argv = {svr()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ktest::RunOptions o;
        o.cwd = cwd;
        o.timeout = seconds(limit);
        auto r = ktest::run_program(argv, o);
        // Names the row in a failure message by its first two arguments at most: the row "-fc",
        // "a.txt", "b.txt" is shown as "-fc a.txt".
        std::string shown = c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_FALSE(r.timed_out) << shown;
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << shown << "\n" << r.out << r.err;
        }
        // Only the stream the row names is searched, so a message that moves from standard error
        // to standard output fails, though the failure text shows both.
        EXPECT_TRUE(contains(c.on_err ? r.err : r.out, c.line)) << shown << "\n" << r.out << r.err;
    }
}

// A data folder with the settings a test server needs.
class Options : public testing::Test {
protected:
    // A new fixture object is made for each test, so each starts with a folder of its own.
    ktest::TempDir dir;
    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    // Called by the tests themselves and not during setup, since several of them need the settings
    // file to be absent. It picks new ports at each call, so a second call would change the file
    // under a server already running.
    void settings() {
        ktest::write_file(ini(), "path " + dir.path() + "\ndomain localhost\nport " +
                                     std::to_string(ktest::free_port()) + "\nssl_port " +
                                     std::to_string(ktest::free_port()) +
                                     "\nextra_ports\nextra_ssl_ports\nerror_auto_restart false\n");
        ktest::write_file(dir.file("user_fields.dat"), "");
    }
};

} // namespace

TEST_F(Options, ToolModesDoTheirWork) {
    mkdir(dir.file("docs").c_str(), 0700);
    ktest::write_file(dir.file("misc.txt"), "Q:\nWhy?\nA:\nBecause.\n");
    ktest::write_file(dir.file("vars.txt"), "");
    // Two files with equal content and one with other content: -fc prints 1 for the equal pair and
    // 0 for a difference or a missing file, with exit status 0 in all three cases.
    ktest::write_file(dir.file("a.txt"), "same");
    ktest::write_file(dir.file("b.txt"), "same");
    ktest::write_file(dir.file("c.txt"), "other");
    run_cases(
        {
            {{"-version"}, 0, false, "\nEncryption using: OpenSSL"},
            {{"-start", "-test", "-version"}, 0, false, "Encryption using: "},
            {{"-help"}, 0, false, "-usemem_test [count]"},
            {{"-fc", "a.txt", "b.txt"}, 0, false, "comparing a.txt and b.txt = 1\n"},
            {{"-fc", "a.txt", "c.txt"}, 0, false, "comparing a.txt and c.txt = 0\n"},
            {{"-fc", "a.txt", "none.txt"}, 0, false, "comparing a.txt and none.txt = 0\n"},
            {{"-usemem_test", "3"}, 0, false, ""},
            {{"-docs_create_misc"}, 0, false, "Created docs/misc.htm from misc.txt"},
            {{"-encrypt", "dog", "bone"}, 0, false, "Password \"bone\" for \"dog\" encrypts to \""},
            {{"-inidocs"}, 0, false, ""},
            {{"-tpldocs"}, 0, false, ""},
            {{"-install_test"}, 0, false, ""},
        },
        dir.path());
    // Detached at once: what follows runs with its output on /dev/null.
    auto r = ktest::run_program({svr(), "-quiet", "-version"});
    EXPECT_EQ(r.status, 0);
    // The same -version that prints its text in the table above prints nothing here, yet the
    // status still comes back as 0.
    EXPECT_EQ(r.out, "");
    // The rows for -inidocs and -tpldocs check only the status, so the pages themselves are looked
    // for here, in the folder the rows ran in.
    EXPECT_TRUE(ktest::file_exists(dir.file("docs/misc.htm")));
    EXPECT_TRUE(ktest::file_exists(dir.file("inidocs.htm")));
    EXPECT_TRUE(ktest::file_exists(dir.file("docs/tplvars.htm")));
}

// These options are recognised by their name alone: with arguments missing they print their own
// usage and exit with 0, unlike those in the next test, which count as unknown and exit with 1.
// The texts are matched character for character, so a reworded usage has to be changed here too.
TEST_F(Options, ToolModesWithTooFewArgumentsShowTheirUsage) {
    run_cases(
        {
            {{"-set_user", "dog"}, 0, false, "Usage:\nkestrumsvr -set_user user_name password\n"},
            {{"-create_key", "a", "b"}, 0, false, "Usage -create_key domain/email key_file_name"},
            {{"-unpile", "x"}, 0, false, "unpile Usage:\n -unpile fname dest binary\n"},
            {{"-changes"}, 0, false, "changes usage:\n -changes orignal_dir new_dir changes_file"},
            {{"-inichanges"}, 0, false, "inichanges usage:\n -inichanges previous_version\n"},
            {{"-lang_upgrade"}, 0, false, "Usage: -lang_ugprade (destination_file) (source_file)"},
        },
        dir.path());
}

TEST_F(Options, OptionsWithoutTheirArgumentsAreUnknown) {
    const char* const usage_line = "\n***** Valid command line options for server management:\n\n";
    // In the -fc row the name reported is a.txt: with one file too few, -fc itself is stepped over
    // and the file name is then read as an option.
    run_cases(
        {
            {{"-nosuch"}, 1, false, "ERROR: Unknown command line option [-nosuch]\n"},
            {{"-ini"}, 1, false, "ERROR: Unknown command line option [-ini]\n"},
            {{"-set", "port"}, 1, false, "ERROR: Unknown command line option [-set]\n"},
            {{"-set_ini", "port"}, 1, false, "ERROR: Unknown command line option [-set_ini]\n"},
            {{"-test_value"}, 1, false, "ERROR: Unknown command line option [-test_value]\n"},
            {{"-admin"}, 1, false, "ERROR: Unknown command line option [-admin]\n"},
            {{"-uid"}, 1, false, "ERROR: Unknown command line option [-uid]\n"},
            {{"-set_admin"}, 1, false, "ERROR: Unknown command line option [-set_admin]\n"},
            {{"-repair_msg"}, 1, false, "ERROR: Unknown command line option [-repair_msg]\n"},
            {{"-fc", "a.txt"}, 1, false, "ERROR: Unknown command line option [a.txt]\n"},
            {{"-Version"}, 1, false, usage_line}, // compared case-sensitively
        },
        dir.path());
    auto r = ktest::run_program({svr(), "-nosuch"});
    // The usage lays the help out in a 19-character column.
    EXPECT_TRUE(contains(r.out, "-set_user user_name password\n                    Sets the password")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n-stop               Stops Kestrum\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n***** Valid command line options during server startup are:\n\n")) << r.out;
}

TEST_F(Options, FailedToolModesSayWhyOnStandardError) {
    // No docs folder, no misc.txt and no cl folder here.
    run_cases(
        {
            {{"-docs_create_misc"}, 1, true, "kestrumsvr: -docs_create_misc: "},
            {{"-tpldocs"}, 1, true, "kestrumsvr: -tpldocs: "},
            {{"-clientprefs"}, 1, true, "kestrumsvr: -clientprefs: "},
        },
        dir.path());
}

TEST_F(Options, StartModifiersLeadToAStart) {
    settings();
    // -fc as the last argument is passed over and the server starts; the
    // settings name no path here, so the start fails.
    ktest::write_file(dir.file("sample.ini"), "domain localhost\n");
    // The first three rows end in a failed start, which is enough to show that the option led to
    // one. The last names the settings file written above, so it has a path and gets as far as
    // looking up the user.
    run_cases(
        {
            {{"-set", "path", "", "-nodetach", "-fc"}, 1, false, "Starting Kestrum"},
            {{"-sini", "-nodetach"}, 1, false, "Cannot continue as path not defined in sample.ini"},
            {{"-utest"}, 1, false, "Cannot continue as path not defined in sample.ini"},
            {{"-ini", ini(), "-usertest", "-nodetach"}, 0, false, "no local user dog"},
        },
        dir.path(), 30);
}

TEST_F(Options, ManagementOptionsReachTheRunningServer) {
    settings();
    ktest::Process server;
    ASSERT_TRUE(server.start({svr(), "-ini", ini(), "-nodetach"}));
    // Commands need a server that is up, and the pid file is the sign of that.
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); }, seconds(30)))
        << server.out();
    // The setting and its value travel as one command, joined by a hyphen, so the blanks in the
    // value have to arrive unchanged. The row checks that the command was sent and leaves the
    // status open with -1.
    run_cases(
        {
            // What the server answers is its own affair; the option fails
            // when the answer is a failure line.
            {{"-ini", ini(), "-set_ini", "log_users", "on 1MB 2 flush", "-reload"}, -1, false,
             "Successfully sent command [cmd_set_ini_log_users-on 1MB 2 flush]"},
        },
        dir.path(), 30);
    auto r = ktest::run_program({svr(), "-ini", ini(), "-stop"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The stop option has already reported success; this makes sure that the server process
    // started here has ended too.
    EXPECT_TRUE(server.wait(seconds(20)));
}

// A mistyped settings file: each option that reaches a server, or writes in
// its data folder, says the file is missing, fails, and writes nothing in
// the current folder in the data folder's place.
TEST_F(Options, AMissingSettingsFileIsNamedAndNothingIsWritten) {
    // Differs from the name ini() gives only in two swapped letters, and settings() is not called,
    // so neither file exists.
    const std::string missing = dir.file("kestrumsrv.ini");
    const std::string says = "can't find the settings file [" + missing + "]";
    // Two rows expect other words than the rest: -set_admin reports its failure on standard
    // output, and -langtest has a message of its own.
    run_cases(
        {
            {{"-ini", missing, "-stop"}, 1, true, says},
            {{"-ini", missing, "-die"}, 1, true, says},
            {{"-ini", missing, "-reload"}, 1, true, says},
            {{"-ini", missing, "-cmd", "cmd_status"}, 1, true, says},
            {{"-ini", missing, "-set_user", "ann", "pw"}, 1, true, says},
            {{"-ini", missing, "-set_admin", "pw"}, 1, false, "Failed to set password"},
            {{"-ini", missing, "-langtest", "English"}, 1, true, "the settings file " + missing + " could not be read"},
        },
        dir.path());
    // The rows ran with this folder as current folder, so a data path that fell back to the
    // current folder would leave one of these names here.
    for (const char* f : {"kestrum.exit", "kestrum.die", "admin.dat", "work", "log"})
        EXPECT_FALSE(ktest::file_exists(dir.file(f))) << f;
}

// Root's tools writing into a folder of the service user's (here nobody's)
// write as that user: a key, a language file or an unpacked folder root
// left there would be closed to the server.
TEST_F(Options, RootWritesInTheServiceUsersFolderAsThatUser) {
    // Only root can give files to another user and then act as that user, so for anyone else there
    // is nothing to test.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to write as another user";
    const uid_t nobody = 65534;
    // 0711 lets nobody pass through this folder to svc and to the archive without being able to
    // list it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    const std::string svc = dir.file("svc");
    ASSERT_EQ(mkdir(svc.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((svc + "/lang").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(svc + "/lang/Dutch.txt", "S:Hello\n:Hallo\n"));
    // Has one entry more than Dutch.txt, Bye, so finding it in Dutch.txt later proves that the
    // upgrade wrote the file.
    ASSERT_TRUE(ktest::write_file(svc + "/lang/new.txt", "S:Hello\n:Hallo\n\nS:Bye\n:Doei\n"));
    ASSERT_EQ(mkdir(dir.file("tree").c_str(), 0755), 0);
    ASSERT_TRUE(ktest::write_file(dir.file("tree/page.htm"), "<p>page</p>\n"));
    auto r = ktest::run_program({svr(), "-pile", dir.file("tree.pile"), dir.file("tree")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The archive is made by root and stays root's, but it is unpacked as nobody, who therefore
    // needs the right to read it.
    ASSERT_EQ(chmod(dir.file("tree.pile").c_str(), 0644), 0);
    // Comes after the last file is put into svc, since anything root added later would belong to
    // root and spoil the owner check. The quotes keep the path one word for the shell.
    ASSERT_EQ(system(("chown -R 65534 '" + svc + "'").c_str()), 0);
    run_cases(
        {
            {{"-create_key", "localhost", svc + "/private_key_localhost.pem", svc + "/certificate_localhost.pem", "2048"},
             0, false, ""},
            {{"-lang_upgrade", svc + "/lang/Dutch.txt", svc + "/lang/new.txt"}, -1, false, ""},
            {{"-unpile", dir.file("tree.pile"), svc + "/tree", "0"}, 0, false, ""},
        },
        dir.path(), 60);
    for (const char* f : {"private_key_localhost.pem", "certificate_localhost.pem", "lang/Dutch.txt", "tree"}) {
        // Zeroed for each name, so if stat fails the owner reads as 0, which is root, and the
        // owner check fails as well instead of using the previous file's result.
        struct stat st {};
        EXPECT_EQ(stat((svc + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, nobody) << f;
    }
    // The upgrade row checks no status, and Dutch.txt belonged to nobody before the run, so the
    // owner alone would not show that anything was written.
    EXPECT_TRUE(contains(ktest::read_file(svc + "/lang/Dutch.txt"), "S:Bye")) << "the language file was upgraded";
}

TEST_F(Options, StartAtBootIsAddedAndRemovedBelowTheRootPrefix) {
    settings();
    ktest::RunOptions o;
    o.cwd = dir.path();
    // Moves the place of the unit file below the temporary folder, so the test neither needs root
    // nor touches the machine's own startup services. All three runs use the same options and so
    // the same prefix.
    o.env["KESTRUM_ROOT"] = dir.path();
    const std::string unit = dir.file("etc/systemd/system/kestrumsvr.service");
    auto r = ktest::run_program({svr(), "-ini", ini(), "-addstartup"}, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ktest::file_exists(unit));
    r = ktest::run_program({svr(), "-ini", ini(), "-delstartup"}, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(ktest::file_exists(unit));
    // The three runs build on each other: added, removed, then removed again with the file already
    // gone, which has to fail with a message.
    r = ktest::run_program({svr(), "-ini", ini(), "-delstartup"}, o); // nothing left to remove
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "kestrumsvr: -delstartup: ")) << r.err;
}

TEST_F(Options, HelpListsEveryOption) {
    auto r = ktest::run_program({svr(), "-help"});
    EXPECT_EQ(r.status, 0);
    for (const char* o :
         {"-install", "-uninstall", "-install_test", "-stop", "-die", "-hang", "-crash", "-crash2", "-version",
          "-checksum", "-reload", "-fast_reload", "-set_user", "-addusers", "-setusers", "-admin", "-set_admin",
          "-uid", "-repair_msg", "-usertest", "-cmd", "-fc", "-create_key", "-docs_create_misc", "-langtest",
          "-lang_upgrade", "-lang_upgrade2", "-restart", "-addstartup", "-delstartup", "-nodetach", "-start",
          "-quiet", "-sini", "-utest", "-hcount", "-inidocs", "-clientprefs", "-changes", "-tpldocs", "-inichanges",
          "-ver_changes", "-usemem_test", "-langbuild", "-langbuild_one", "-langbuildall", "-langbuildtest",
          "-encrypt", "-unpile", "-ini", "-test", "-autoini", "-debug", "-set", "-set_ini", "-test_value"}) {
        // The name has to begin a line and be followed by a blank or a line end. Otherwise
        // "-crash2" would pass for a missing "-crash", and "-set_user" for a missing "-set".
        std::string at_line = std::string("\n") + o;
        size_t p = r.out.find(at_line + " ");
        if (p == std::string::npos) p = r.out.find(at_line + "\n");
        EXPECT_NE(p, std::string::npos) << o;
    }
    // The settings file read without -ini is the one next to the program, where an installation puts it.
    EXPECT_TRUE(contains(r.out, "kestrumsvr.ini next to the program")) << r.out;
    EXPECT_FALSE(contains(r.out, "/etc/kestrumsvr.ini")) << r.out;
}
