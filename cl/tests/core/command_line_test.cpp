// The client's command line: modes of the first argument and options anywhere.
#include "core/command_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

// The program name goes in front, so the first word a test gives is argument 1, the one that picks
// the mode. The list is a copy, and the count passed on includes the added name.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "MivraClient");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

}  // namespace

TEST(CommandLine, FirstArgumentPicksTheMode) {
    struct Row {
        std::vector<const char*> args;
        StartMode mode;
    } rows[] = {
        {{}, StartMode::normal},
        {{"-test"}, StartMode::test},
        {{"-dolang"}, StartMode::dolang},
        {{"-sendfile", "/tmp/a b.txt"}, StartMode::sendfile},
        {{"-sendfile"}, StartMode::normal},  // no file: a normal start
        {{"-deldir", "123", "/tmp/old"}, StartMode::deldir},
        {{"-deldir", "123"}, StartMode::normal},  // no folder
        {{"-uninstall_menus"}, StartMode::uninstall_menus},
        {{"-install_menus"}, StartMode::install_menus},
        {{"-uninstall"}, StartMode::uninstall},
        {{"-setup"}, StartMode::setup},
        {{"-nologin", "-test"}, StartMode::normal},  // only the first argument selects
        {{"-TEST"}, StartMode::normal},              // words match exactly
        {{"-tests"}, StartMode::normal},
    };
    for (const auto& r : rows) {
        // The joined words label a failing row, since the modes are compared as plain numbers.
        std::string shown;
        for (const char* a : r.args) shown += std::string(a) + " ";
        EXPECT_EQ(static_cast<int>(parse(r.args).mode), static_cast<int>(r.mode)) << shown;
    }
    EXPECT_EQ(parse({"-sendfile", "/tmp/a b.txt"}).send_file, "/tmp/a b.txt");
    CommandLine d = parse({"-deldir", "123", "/tmp/old"});
    EXPECT_EQ(d.deldir_pid, "123");
    EXPECT_EQ(d.deldir_folder, "/tmp/old");
    EXPECT_EQ(parse({"-setup", "x"}).setup_folder, "x");
    EXPECT_EQ(parse({"-setup"}).setup_folder, "");
    // A following -stop is not taken as the setup folder. It keeps its meaning as an option, which
    // the next line checks.
    EXPECT_EQ(parse({"-setup", "-stop"}).setup_folder, "");
    EXPECT_TRUE(parse({"-setup", "-stop"}).stop);
}

TEST(CommandLine, OptionsAnywhereLaterOneWinning) {
    CommandLine none = parse({});
    EXPECT_FALSE(none.no_login);
    EXPECT_FALSE(none.stop);
    EXPECT_EQ(none.do_crash, 0);
    EXPECT_EQ(none.login_as, "");
    EXPECT_EQ(none.fsize, 250);
    EXPECT_EQ(none.tsize, 100);

    EXPECT_EQ(parse({"-user"}).login_as, "");  // last: ignored
    // The last -user wins, and without a word after it the option leaves the name empty.
    EXPECT_EQ(parse({"-user", "ann", "-user", "bob"}).login_as, "bob");
    // The word after -user is tested as an option too.
    CommandLine both = parse({"-user", "-nologin"});
    EXPECT_EQ(both.login_as, "-nologin");
    EXPECT_TRUE(both.no_login);

    // Both -crash and -hang also suppress the login without -nologin being given. They share one
    // field, 1 for a crash and 2 for a hang, so the later of the two decides.
    CommandLine crash = parse({"-elog", "-crash"});
    EXPECT_EQ(crash.do_crash, 1);
    EXPECT_TRUE(crash.no_login);
    CommandLine hang = parse({"-crash", "-hang"});
    EXPECT_EQ(hang.do_crash, 2);
    EXPECT_TRUE(hang.no_login);

    EXPECT_TRUE(parse({"-dlog", "-stop"}).stop);
    EXPECT_TRUE(parse({"-vdebug"}).vdebug);
    // An explicit 0 is kept and must not be mistaken for an absent value, which leaves the default
    // of 250.
    EXPECT_EQ(parse({"-fsize", "0"}).fsize, 0);
    EXPECT_EQ(parse({"-tsize", "12", "-fsize", "7"}).tsize, 12);
    EXPECT_EQ(parse({"-tsize", "12", "-fsize", "7"}).fsize, 7);
    EXPECT_EQ(parse({"-fsize"}).fsize, 250);  // last: no value
}

TEST(CommandLine, UnitStateIsTakenOnceAndHandedOut) {
    // The parsed line is copied into state shared by the whole process, which the functions below
    // read. The abort flag is set here by -crash alone.
    TakeCommandLine(parse({"-user", "dora", "-crash"}));
    EXPECT_TRUE(is_abort_login());
    EXPECT_EQ(get_do_crash(), 1);
    EXPECT_EQ(GetLoginAsUser(), "dora");
    // The login name is handed out once, and the second call gets an empty string, so a later
    // login does not reuse it.
    EXPECT_EQ(GetLoginAsUser(), "");
    set_do_crash(0);
    EXPECT_EQ(get_do_crash(), 0);
    // Taking an empty command line clears the abort flag again, which would otherwise carry over
    // into later tests.
    TakeCommandLine(parse({}));
    EXPECT_FALSE(is_abort_login());
    RecordStartTime();
    EXPECT_GT(start_time(), 0);
}
