// Installation end to end below a root prefix: a new installation that
// starts the real kestrumsvr, an upgrade with its backups, and the uninstall;
// the questions are answered through standard input.
#include "install.h"

#include "cmd_group_rate.h"
#include "emsg.h"
#include "ini.h"
#include "unpile.h"
#include "wild.h"
#include "winclient.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cwd_guard.h"
#include "list_pictures.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InstallRun : public testing::Test {
protected:
    ktest::TempDir root, top;
    std::string dist, inst, saved_ini;
    void SetUp() override {
        setenv("KESTRUM_ROOT", root.path().c_str(), 1);
        dist = top.file("dist");
        inst = top.file("kestrum");
        fs::create_directories(dist);
        saved_ini = ini_file();
        ini_setini((inst + "/kestrumsvr.ini").c_str());
        install_set_dest("");
        install_backup_reset();
    }
    void TearDown() override {
        unsetenv("KESTRUM_ROOT");
        ini_setini(saved_ini.c_str());
        install_set_dest("");
        install_ini_set_domain("");
        imsg_setfile("");
        imsg_set_install(0);
        // A server left running by a failed step.
        if (ktest::file_exists(inst + "/work/kestrum.pid")) {
            install_set_dest("");
            ini_setini((inst + "/kestrumsvr.ini").c_str());
            testing::internal::CaptureStdout();
            install_stop_mivra2(0);
            testing::internal::GetCapturedStdout();
            ini_setini(saved_ini.c_str());
        }
    }
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories(fs::path(dist + "/" + rel).parent_path());
        ASSERT_TRUE(ktest::write_file(dist + "/" + rel, text));
    }
    void pile(const std::string& name, const std::string& file, const std::string& text) {
        std::string src = top.file("src/" + name);
        ktest::remove_tree(src);
        fs::create_directories(src);
        if (!file.empty()) ktest::write_file(src + "/" + file, text);
        std::vector<std::string> args = {dist + "/" + name, src};
        char* argv[] = {args[0].data(), args[1].data()};
        testing::internal::CaptureStdout();
        EXPECT_EQ(install_pile_mode(2, argv), 0);
        testing::internal::GetCapturedStdout();
    }
    // The distribution folder the installer reads, with the given version of the pages.
    void make_dist(const std::string& program, const std::string& page) {
        pile("tpl.dat", "main.htm", page);
        pile("tpl_blue.dat", "blue.htm", "blue\n");
        pile("tplhx.dat", "hx.htm", "hx\n");
        pile("help.dat", "index.htm", "help\n");
        pile("img.dat", "tick.gif", "GIF");
        pile("img_uppercase.dat", "", "");
        pile("img_ads.dat", "ad.gif", "AD");
        pile("sounds.dat", "ring.wav", "RIFF");
        put("user_fields.eg", "");
        put("files.txt", "");
        put("English.txt", ktest::read_file(ktest::source_dir() + "/lang/English.txt"));
        if (program.empty()) {
            for (const char* p : {"kestrumsvr", "kestrumdns", "kestrumwatch"}) fs::copy_file(ktest::bin_path(p), dist + "/" + p, fs::copy_options::overwrite_existing);
        } else {
            for (const char* p : {"kestrumsvr", "kestrumdns", "kestrumwatch"}) {
                put(p, program);
                chmod((dist + "/" + p).c_str(), 0755);
            }
        }
    }
    ktest::StdinFrom input;
    void answers(const std::string& text) {
        std::string f = top.file("stdin.txt");
        ktest::write_file(f, text);
        ASSERT_TRUE(input.take(f));
    }
    // Test ports in place of the fixed ones the installer writes.
    void use_free_ports() {
        std::string ini = ktest::read_file(inst + "/kestrumsvr.ini");
        const std::pair<const char*, std::string> lines[] = {
            {"port", std::to_string(ktest::free_port())},
            {"ssl_port", std::to_string(ktest::free_port())},
            {"extra_ports", ""},
            {"extra_ssl_ports", ""},
        };
        for (const auto& l : lines)
            ini = std::regex_replace(ini, std::regex(std::string("\n") + l.first + " [^\n]*\n"),
                                     std::string("\n") + l.first + " " + l.second + "\n");
        ASSERT_TRUE(ktest::write_file(inst + "/kestrumsvr.ini", ini));
    }
    bool wait_pid(bool there) {
        std::string pid = inst + "/work/kestrum.pid";
        return ktest::wait_until([&] { return ktest::file_exists(pid) == there; }, std::chrono::seconds(20));
    }
    // The distribution scripts/dist makes from this build, installed anew.
    void install_from_dist() {
        ktest::RunOptions opt;
        opt.env["KESTRUM_BIN"] = ktest::bin_dir();
        opt.timeout = std::chrono::seconds(60);
        auto r = ktest::run_program({ktest::source_dir() + "/scripts/dist", dist}, opt);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ktest::Cwd here(dist);
        testing::internal::CaptureStdout();
        EXPECT_EQ(install_new_write(inst.c_str(), "localhost"), 1) << install_failure();
        testing::internal::GetCapturedStdout();
    }
    // scripts/data-folder's folder from this build, in dir.
    static void data_folder(const std::string& dir) {
        auto r = ktest::run_program({ktest::source_dir() + "/scripts/data-folder", dir, ktest::bin_dir()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
};

// "WxH" of a GIF file from its screen descriptor, or why it is none.
std::string gif_size(const std::string& path) {
    if (!ktest::file_exists(path)) return "missing";
    const std::string b = ktest::read_file(path);
    if (b.size() < 13 || (b.compare(0, 6, "GIF89a") != 0 && b.compare(0, 6, "GIF87a") != 0)) return "not a GIF";
    auto u16 = [&](size_t at) {
        return unsigned(static_cast<unsigned char>(b[at])) | unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
    };
    return std::to_string(u16(6)) + "x" + std::to_string(u16(8));
}

TEST_F(InstallRun, NewInstallationStartsAndUninstallStopsAndRemovesIt) {
    ktest::Cwd here(dist);
    make_dist("", "page\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_new_write(inst.c_str(), "localhost"), 1) << install_failure();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fs::status(inst + "/work").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(ktest::file_exists(inst + "/user_fields.dat")) << out;
    EXPECT_TRUE(ktest::file_exists(root.file("etc/systemd/system/kestrumsvr.service")));
    use_free_ports();
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_unix_start_now(), 1);
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(wait_pid(true)) << out << ktest::read_file(inst + "/log/error.log");

    // The server stops, the install folder and the start at boot go, the distribution stays.
    answers("y\n\n");
    install_set_dest("");
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_uninstall_mode(), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "has stopped\n")) << out;
    EXPECT_FALSE(ktest::file_exists(inst)) << out;
    EXPECT_FALSE(ktest::file_exists(root.file("etc/systemd/system/kestrumsvr.service")));
    EXPECT_TRUE(ktest::file_exists(dist + "/tpl.dat"));
}

// Every file below dir, as paths relative to it.
std::set<std::string> files_below(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).generic_string());
    return out;
}

// A path of one side's own in scripts/data-files (kind installed or unpacked).
bool listed(const std::string& kind, const std::string& path) {
    for (const auto& f : ktest::data_files())
        if (f.kind == kind && match_wild(f.from.c_str(), path.c_str())) return true;
    return false;
}

// A new installation from the distribution scripts/dist makes, and a folder of
// scripts/data-folder, hold the same files, but for what scripts/data-files
// names as one side's own.
TEST_F(InstallRun, ANewInstallationHoldsWhatTheDataFolderScriptGives) {
    ASSERT_NO_FATAL_FAILURE(install_from_dist());
    const std::string made = top.file("data");
    ASSERT_NO_FATAL_FAILURE(data_folder(made));
    const std::set<std::string> installed = files_below(inst), folder = files_below(made);
    std::string only_installed, only_here;
    for (const auto& f : installed)
        if (!folder.count(f) && !listed("installed", f)) only_installed += f + "\n";
    for (const auto& f : folder)
        if (!installed.count(f) && !listed("unpacked", f)) only_here += f + "\n";
    EXPECT_EQ(only_installed, "") << "installed, not in the data folder";
    EXPECT_EQ(only_here, "") << "in the data folder, not installed";
}

// Each picture the pages and the desktop client name, in an installation's
// images (which the server serves and scripts/data-folder's folder holds too)
// at the size it is shown; the client's own also in the client's download
// folder, the very pictures the build drew for the client.
TEST_F(InstallRun, EveryPictureThePagesAndTheClientNameIsInstalledAtItsSize) {
    ASSERT_NO_FATAL_FAILURE(install_from_dist());
    const std::string made = top.file("data");
    ASSERT_NO_FATAL_FAILURE(data_folder(made));
    for (const auto& p : ktest::list_pictures) {
        const std::string drawn = ktest::read_file(ktest::bin_path(p.name));
        const std::string size = std::to_string(p.size) + "x" + std::to_string(p.size);
        ASSERT_EQ(gif_size(ktest::bin_path(p.name)), size) << p.name;
        for (const std::string& dir : {inst + "/img/", inst + "/client/", made + "/img/"}) {
            EXPECT_EQ(gif_size(dir + p.name), size) << dir << p.name;
            EXPECT_TRUE(ktest::read_file(dir + p.name) == drawn) << dir << p.name << " is not the drawn picture";
        }
    }
    // Pictures the pages name, at the width and height the page gives; a
    // rating picture's name is each one the rating gives, in half steps.
    std::set<std::string> ratings;
    for (int quarter = -4; quarter <= 24; quarter++) ratings.insert(cmd_rating_name(quarter / 4.0));
    ASSERT_EQ(ratings.size(), 10u);
    const std::regex picture(R"re(<img src="/img/([^"]+)"[^>]*width="(\d+)" height="(\d+)")re");
    std::map<std::string, std::string> named;
    for (const char* set : {"tpl", "tplhx"})
        for (const auto& e : fs::recursive_directory_iterator(ktest::source_dir() + "/" + set)) {
            if (!e.is_regular_file()) continue;
            const std::string page = ktest::read_file(e.path().string());
            for (std::sregex_iterator it(page.begin(), page.end(), picture), end; it != end; ++it) {
                const std::string name = (*it)[1], size = (*it)[2].str() + "x" + (*it)[3].str();
                const size_t at = name.find("||rating_name||");
                if (at == std::string::npos) {
                    named[name] = size;
                    continue;
                }
                for (const std::string& r : ratings) named[std::string(name).replace(at, 15, r)] = size;
            }
        }
    EXPECT_GE(named.size(), ratings.size()) << "the pages show the rating pictures";
    for (const auto& [name, size] : named) {
        EXPECT_EQ(gif_size(inst + "/img/" + name), size) << name;
        EXPECT_EQ(gif_size(made + "/img/" + name), size) << name;
    }
}

// The desktop client refuses rating pictures of another size than it draws
// (58 x 10): its download folder holds the client's own, the very files of
// cl/img, while the pages keep their larger ones in img.
TEST_F(InstallRun, TheClientsDownloadFolderHoldsTheClientsOwnRatingPictures) {
    ASSERT_NO_FATAL_FAILURE(install_from_dist());
    int pictures = 0;
    for (const auto& e : fs::directory_iterator(ktest::source_dir() + "/cl/img")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("rating", 0) != 0) continue;
        pictures++;
        EXPECT_EQ(gif_size(inst + "/client/" + name), "58x10") << name;
        EXPECT_TRUE(ktest::read_file(inst + "/client/" + name) == ktest::read_file(e.path().string())) << name;
        EXPECT_EQ(gif_size(inst + "/img/" + name), "70x14") << name;
    }
    EXPECT_EQ(pictures, 10);

    // The client's packages are built from that folder: they carry the same.
    const std::string client = inst + "/client/", zip = client + "Kestrum26k.zip", base = client + "base.tmp";
    ASSERT_TRUE(ktest::write_file(client + "Kestrum.exe", "MZ the client"));
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", zip, client + "Kestrum.exe"}).status, 0);
    const std::string saved_path = ini_get_by_name("path");
    ini_set_by_name("path", inst.c_str());
    testing::internal::CaptureStdout();
    const int built = winclient_create_base(zip.c_str(), base.c_str());
    testing::internal::GetCapturedStdout();
    ini_set_by_name("path", saved_path.c_str());
    ASSERT_EQ(built, 1);
    for (const char* name : {"rating_none.gif", "rating1.gif", "rating4b.gif", "rating5.gif"})
        EXPECT_TRUE(ktest::run_program({"/usr/bin/unzip", "-p", base, name}).out ==
                    ktest::read_file(ktest::source_dir() + "/cl/img/" + name))
            << name;
}

// An upgrade replaces a client rating picture that an older installation
// copied from the pages' pictures; one the administrator put there stays,
// and the client's own are added where missing.
TEST_F(InstallRun, AnUpgradeGivesTheClientItsOwnRatingPicturesInPlaceOfThePages) {
    const std::string images = top.file("images"), ratings = images + "/client", client = top.file("client");
    fs::create_directories(ratings);
    fs::create_directories(client);
    for (const char* name : {"rating1.gif", "rating2.gif", "rating3.gif"}) {
        ktest::write_file(images + "/" + name, std::string("page ") + name);
        ktest::write_file(ratings + "/" + name, std::string("client ") + name);
    }
    ktest::write_file(client + "/rating1.gif", "page rating1.gif");
    ktest::write_file(client + "/rating2.gif", "the administrator's");
    testing::internal::CaptureStdout();
    install_client_ratings_upgrade(images.c_str(), ratings.c_str(), client.c_str());
    do_xcopy2((ratings + "/rating*.gif").c_str(), client.c_str(), 1, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ktest::read_file(client + "/rating1.gif"), "client rating1.gif") << out;
    EXPECT_EQ(ktest::read_file(client + "/rating2.gif"), "the administrator's");
    EXPECT_EQ(ktest::read_file(client + "/rating3.gif"), "client rating3.gif");
}

TEST_F(InstallRun, UpgradeBacksUpWhatItReplacesAndKeepsTheSettings) {
    ktest::Cwd here(dist);
    make_dist("", "one\ntwo\nthree\nfour\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_new_write(inst.c_str(), "localhost"), 1) << install_failure();
    testing::internal::GetCapturedStdout();
    ktest::write_file(inst + "/kestrumsvr.ini", ktest::read_file(inst + "/kestrumsvr.ini") + "my_line\n");
    ktest::write_file(inst + "/tpl/main.htm", "edited\n");
    ktest::write_file(inst + "/user_fields.dat", "fields");
    make_dist("", "one\nTWO\nthree\nfour\n");
    install_set_dest("");
    answers(std::string("\n") + // 2) upgrade, the default with a settings file
            "\n" +              // that settings file
            "\n" + "yes\n" +    // upgrade, agreement
            "\n" +              // replace the templates
            "\n" +              // ready
            "\n" +              // the old server was not running: go on
            "no\n");            // no start now
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(install_mode(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "Stopping existing version...\n")) << out;
    EXPECT_TRUE(contains(out, "\nUpgrade Completed\n")) << out << err;
    EXPECT_TRUE(contains(out, "Use \"" + inst + "/kestrumsvr_start\" to start the")) << out;
    EXPECT_EQ(ktest::read_file(inst + "/old/0/tpl/main.htm"), "edited\n");
    EXPECT_EQ(ktest::read_file(inst + "/tpl/main.htm"), "one\nTWO\nthree\nfour\n");
    EXPECT_TRUE(contains(ktest::read_file(inst + "/tpl/changes.txt"), "1 Changes:[main.htm]"));
    EXPECT_EQ(ktest::read_file(inst + "/user_fields.dat"), "fields");
    std::string ini = ktest::read_file(inst + "/kestrumsvr.ini");
    EXPECT_TRUE(contains(ini, "\nmy_line\n\n# Settings appended for version ")) << "appended, nothing rewritten";
    EXPECT_TRUE(ktest::file_exists(inst + "/upgrade.log"));
    EXPECT_TRUE(contains(ktest::read_file(inst + "/upgrade.log"), "Upgrade completed"));
}

TEST_F(InstallRun, DialogueOfANewInstallationEndsWithTheFirstStart) {
    ktest::Cwd here(dist);
    // A stand-in program: the first start only has to run it through the start script.
    make_dist("#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n", "page\n");
    answers(std::string("\n") + // 1) new installation, the default without a settings file
            "\n" +              // install
            "no\n");            // the agreement refused
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_mode(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ktest::file_exists(inst)) << "declined agreement installs nothing\n" << out;

    answers(std::string("\n") + "\n" + "maybe\n" + "yes\n" + // the agreement asked again until yes or no
            inst + "//\n" +                                   // trailing separators dropped
            "chat.example.org\n" +                            // the domain, always asked
            "\n");                                            // ready
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_mode(), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "Please type \"yes\" or \"no\"\n")) << out;
    EXPECT_TRUE(contains(out, "will be installed to [" + inst + "]")) << out;
    EXPECT_TRUE(contains(out, "\n\nInstallation Complete\n\n")) << out;
    EXPECT_TRUE(contains(out, " http://")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return ktest::file_exists(inst + "/started"); }, std::chrono::seconds(10)))
        << out;
    EXPECT_TRUE(contains(ktest::read_file(inst + "/kestrumsvr.ini"), "\npath " + inst + "\n"));
    EXPECT_TRUE(contains(out, "Enter the full domain name for this host (essential)")) << out;
    EXPECT_TRUE(contains(ktest::read_file(inst + "/kestrumsvr.ini"), "\ndomain chat.example.org\n"));
    // The plain port answers the pages on this machine only; from elsewhere they are on the secure port.
    EXPECT_TRUE(contains(out, " https://chat.example.org:")) << out;
    EXPECT_TRUE(contains(out, " http://127.0.0.1:")) << out;
    EXPECT_FALSE(contains(out, " http://chat.example.org:")) << out;
    EXPECT_TRUE(contains(out, "Installing Desktop Client Download...")) << out;
    // A second new installation finds the first.
    answers("1\n\nyes\n" + inst + "\n\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(install_mode(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "is already installed on this machine.")) << out;
    EXPECT_TRUE(contains(err, "kestrumsvr: -install: already installed")) << err;
}

// A folder that lacks what every installation needs stops the install before
// anything is written, saying what to do; what the distribution need not
// hold is skipped without a word.
TEST_F(InstallRun, AFolderThatIsNoDistributionStopsTheInstall) {
    ktest::Cwd here(dist);
    make_dist("#!/bin/sh\n", "page\n");
    fs::remove(dist + "/kestrumwatch");
    answers("1\n\nyes\n" + inst + "\nchat.example.org\n\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(install_mode(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(err, "kestrumsvr: -install: kestrumwatch is missing from the distribution folder")) << err;
    EXPECT_TRUE(contains(out + err, "make the folder with scripts/dist")) << out << err;
    EXPECT_FALSE(ktest::file_exists(inst));

    make_dist("#!/bin/sh\n", "page\n");
    answers("1\n\nyes\n" + inst + "\nchat.example.org\n\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(install_mode(), 0) << install_failure();
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "\n\nInstallation Complete\n\n")) << out;
    // (This folder's piles are stand-ins: the real distribution's install says no "missing" at all.)
    for (const char* optional : {"add_users.txt", "slaves.dat", "permission_groups.eg", "Kestrum.ini", "{*.zip}",
                                 "ColorSchemes.default", "test.htm"})
        EXPECT_FALSE(contains(out, optional)) << optional << "\n" << out;
    EXPECT_FALSE(contains(out, "Japanese.txt")) << "only the languages shipped are named\n" << out;
}

} // namespace

namespace {

TEST_F(InstallRun, QuestionsTakeDefaultsHelpAndAnswers) {
    const struct {
        const char* input;
        const char* def;
        const char* help;
        const char* answer;
        const char* shown; // in the output
    } cases[] = {
        {"\n", "/usr/local/kestrum", "", "/usr/local/kestrum", "Where [/usr/local/kestrum]?"},
        {"\n", nullptr, "", "yes", "Where"},
        {"/srv/k\n", "/usr/local/kestrum", "", "/srv/k", "Where [/usr/local/kestrum]?"},
        {"?\nmine\n", "d", "Some help.", "mine", "\nSome help.\n"},
        {"\"?\"\n\n", "d", "", "d", "Sorry - there is no additional help available for this question.\n"},
        {"", "d", "", "d", "Where [d]?"}, // end of input: the default
    };
    for (const auto& c : cases) {
        answers(c.input);
        char answer[100] = "unset";
        testing::internal::CaptureStdout();
        EXPECT_EQ(prompt(c.def, answer, "Where", c.help), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(answer, c.answer) << c.input;
        EXPECT_TRUE(contains(out, c.shown)) << c.input << out;
    }
    const struct {
        const char* input;
        int def_yes;
        int result;
    } yes_no[] = {{"\n", 1, 1}, {"\n", 0, 0}, {"Yes\n", 0, 1}, {"nope\n", 1, 0}, {"", 0, 0}};
    for (const auto& c : yes_no) {
        answers(c.input);
        testing::internal::CaptureStdout();
        EXPECT_EQ(prompt_yes_no("Go", c.def_yes, ""), c.result) << c.input;
        testing::internal::GetCapturedStdout();
    }
    // The agreement: only "yes" or "no" count, and the end of input is no.
    const struct {
        const char* input;
        int result;
    } agreement[] = {{"YES\n", 1}, {"\n\nno\n", 0}, {"y\nyes\n", 1}, {"y\n", 0}};
    for (const auto& c : agreement) {
        answers(c.input);
        testing::internal::CaptureStdout();
        EXPECT_EQ(prompt_yes("Agreed"), c.result) << c.input;
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(InstallRun, AnswerXEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            answers("x\n");
            char answer[100];
            prompt("d", answer, "Where", "");
            fprintf(stderr, "still here\n");
            exit(3);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace

namespace {

// The source tree of this test file: server/tests/ below it.
std::string source_root() { return ktest::source_dir(); }

TEST(InstallDist, ScriptBuildsTheFolderTheInstallerReads) {
    std::string svr = ktest::bin_path("kestrumsvr");
    ktest::TempDir probe;
    ktest::RunResult r = ktest::run_program({svr, "-pile", probe.file("p.dat"), probe.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ktest::TempDir out;
    ktest::RunOptions opt;
    opt.env["KESTRUM_BIN"] = fs::path(svr).parent_path().string();
    opt.timeout = std::chrono::seconds(60);
    r = ktest::run_program({source_root() + "/scripts/dist", out.file("dist")}, opt);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* f : {"tpl.dat", "tpl_blue.dat", "tplhx.dat", "help.dat", "img.dat", "img_uppercase.dat",
                          "img_ads.dat", "sounds.dat", "files.txt", "kestrumsvr", "kestrumdns", "kestrumwatch",
                          "English.txt", "user_fields.eg", "ads.txt", "email_password_new.txt", "email_password_old.txt",
                          // The desktop client's icon, for its download folder.
                          "main.ico"})
        EXPECT_TRUE(ktest::file_exists(out.file("dist/") + f)) << f;
    EXPECT_FALSE(ktest::file_exists(out.file("dist/testhooks")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(unpile3(out.file("dist/img.dat").c_str(), out.file("img").c_str(), 1, 1), 1);
    EXPECT_EQ(unpile3(out.file("dist/help.dat").c_str(), out.file("help").c_str(), 0, 1), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ktest::file_exists(out.file("img/tick.gif")));
    EXPECT_FALSE(ktest::file_exists(out.file("img/UPPERCASE"))) << "packed apart";
    EXPECT_TRUE(ktest::file_exists(out.file("help/index.htm")));
}

} // namespace
