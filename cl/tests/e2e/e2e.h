// Helpers of the e2e runs: the tools they need, the test's shots folder and a
// script of this folder run on a display of its own on the real X11 platform.
#pragma once

#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace e2e {

// "" when every tool is on the path; else why the first is not, naming the
// package scripts/setup installs it from.
inline std::string missing_tool(std::initializer_list<std::string> tools) { return ktest::missing_tools(tools); }

// build/e2e-shots/<suite>.<test>/, emptied.
inline std::string shots_folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = ktest::bin_dir() + "/../e2e-shots/" + info->test_suite_name() + "." + info->name();
    ktest::remove_tree(dir);
    return dir;
}

// The command on an X server of its own (display.sh), at most `limit`.
inline ktest::RunResult run_on_display(const std::vector<std::string>& command, std::chrono::seconds limit) {
    ktest::RunOptions x;
    x.env["QT_QPA_PLATFORM"] = "xcb";  // the real X11 platform, not the tests' offscreen one
    // The shots' tool, for a script whose program folder is a copy of the client's.
    x.env["KESTRUM_SCREEN"] = ktest::bin_path("kestrum-screen");
    x.timeout = limit;
    std::vector<std::string> argv{"/bin/sh", ktest::source_dir() + "/cl/tests/e2e/display.sh"};
    argv.insert(argv.end(), command.begin(), command.end());
    return ktest::run_program(argv, x);
}

// cl/tests/e2e/SCRIPT with the arguments on a display of its own, at most
// two minutes unless the run waits on a longer event.
inline ktest::RunResult run_script(const std::string& script, const std::vector<std::string>& args,
                                   std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::vector<std::string> command{"/bin/sh", ktest::source_dir() + "/cl/tests/e2e/" + script};
    command.insert(command.end(), args.begin(), args.end());
    return run_on_display(command, limit);
}

// The lines appear in the text in this order, the first from position `from`
// on.
inline void expect_in_order(const std::string& text, size_t from, std::initializer_list<const char*> lines) {
    size_t at = from;
    for (const char* line : lines) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at;
        at = found + 1;
    }
}

// The tools of a run against a real server; "" when all are there.
inline std::string missing_server_run_tool() {
    return missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout", "curl"});
}
// The same with the archiver that makes the server's client archive.
inline std::string missing_package_run_tool() {
    return missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout", "curl", "zip"});
}

// A real kestrumsvr with the user ann (password annpw), and a data folder
// whose Kestrum.ini names it; `settings` are further lines of the server's
// settings file. Check `failure` ("" when all went well).
struct AnnServer {
    ktest::ServerRun server;
    ktest::TempDir data;
    std::string failure;
    // fts_writer: the full-text index writer beside the server (for "fts_enabled 1");
    // env: added to the server's environment.
    explicit AnnServer(const std::string& settings = "", bool fts_writer = false,
                       const std::map<std::string, std::string>& env = {}) {
        server.env = env;
        if (fts_writer && symlink(ktest::bin_path("kestrumfts").c_str(), server.dir.file("kestrumfts").c_str()) != 0) {
            failure = "kestrumfts could not be linked beside the server";
            return;
        }
        // English alone unless the settings offer languages of their own.
        const bool own_languages = settings.rfind("languages ", 0) == 0 || settings.find("\nlanguages ") != std::string::npos;
        if (!server.start((own_languages ? "" : "languages English\n") + settings)) {
            failure = "server: " + server.proc.out();
            return;
        }
        const std::string made = add_user("ann", "annpw");
        if (!made.empty())
            failure = "set_user: " + made;
        else if (mkdir(data.file("Kestrum").c_str(), 0700) != 0 ||
                 !ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                          std::to_string(server.port) + "\r\n"))
            failure = "the data folder could not be written";
    }
    std::string port() const { return std::to_string(server.port); }
    // kestrumsvr on this server's settings with args; "" when it ended well, else its output.
    std::string server_cli(std::vector<std::string> args) {
        args.insert(args.begin(), {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini")});
        auto made = ktest::run_program(args);
        return made.status == 0 ? "" : made.out + made.err;
    }
    // A user of the server; "" when made, else what went wrong.
    std::string add_user(const std::string& name, const std::string& password) {
        return server_cli({"-set_user", name, password});
    }
    // The program file as the maker's client archive Kestrum{version}.zip
    // (version compact, as 26k) in the server's client folder, found by a
    // settings reload, which builds the English package from it; "" once
    // that package is there, else what went wrong.
    std::string offer_client(const std::string& version, const std::string& program_file) {
        const std::string client = server.dir.file("client");
        mkdir(client.c_str(), 0755);
        // The client's icon, as the server's installer puts it there from the distribution.
        if (!ktest::write_file(client + "/main.ico", ktest::read_file(ktest::bin_path("main.ico"))))
            return "no main.ico in " + client;
        ktest::RunOptions zip;
        zip.timeout = std::chrono::seconds(120);
        auto made = ktest::run_program({"/usr/bin/zip", "-q", "-j", client + "/Kestrum" + version + ".zip", program_file}, zip);
        if (made.status != 0) return "zip: " + made.out + made.err;
        if (std::string reload = server_cli({"-cmd", "cmd_ini_reload2"}); !reload.empty()) return "reload: " + reload;
        const std::string package = client + "/Kestrum" + version + "_English.exe";
        if (!ktest::wait_until([&] { return ktest::file_exists(package); }, std::chrono::seconds(60)))
            return "no package " + package;
        return "";
    }
    // The user made an administrator of the server; "" when done, else what went wrong.
    std::string make_admin(const std::string& name) { return server_cli({"-admin", name}); }
    // The script with the program folder, the data folder, the shots folder
    // and the port; its output printed; it must end in time with status 0.
    ktest::RunResult run(const std::string& script, const std::string& shots,
                         std::chrono::seconds limit = std::chrono::seconds(120)) {
        auto r = run_script(script, {ktest::bin_dir(), data.path(), shots, port()}, limit);
        std::cout << r.out;
        EXPECT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
        return r;
    }
    // An administration page the probe shows ann, made the server's
    // administrator first: the script's output, its shot and `lines` in order checked.
    ktest::RunResult run_admin_page(const std::string& script, const std::string& shot,
                                    std::initializer_list<const char*> lines) {
        EXPECT_EQ(make_admin("ann"), "");
        const std::string shots = shots_folder();
        auto r = run(script, shots);
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << r.out << r.err;
        expect_in_order(r.out, 0, lines);
        return r;
    }
};

// The client's data folder of `ann` set to the server's secure port, whose
// number goes to ssl_port; the plain-HTTP check goes to a port nobody
// listens on, so no offer to leave TLS comes. "" when done, else what went wrong.
inline std::string use_secure_port(AnnServer& ann, std::string& ssl_port) {
    std::smatch m;
    const std::string ini = ktest::read_file(ann.server.dir.file("kestrumsvr.ini"));
    if (!std::regex_search(ini, m, std::regex("\nssl_port ([0-9]+)\n"))) return "no ssl_port in the server's settings";
    ssl_port = m[1];
    if (!ktest::write_file(ann.data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost https://127.0.0.1\r\nport " +
                                                                     ssl_port + "\r\nhttp_port_match " +
                                                                     std::to_string(ktest::free_port()) + "\r\n"))
        return "the data folder could not be written";
    return "";
}

// A run of ann on a real server with group ratings and the user bob, which
// rates "Zucchini harvest" of "Garden Club" and ends with end_rating_run
// (session.sh): each named shot printed, the server's record of the article
// (as the group_item reply) and the client's log, kept with the shots.
struct RatingRun {
    std::string item, log;
};
inline void run_rating(const std::string& script, std::initializer_list<const char*> shots_named,
                       std::chrono::seconds limit, RatingRun& out) {
    const std::string missing = missing_server_run_tool();
    ASSERT_EQ(missing, "");
    AnnServer ann("fts_enabled false\nuse_group_ratings 1\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = shots_folder();
    const ktest::RunResult r = ann.run(script, shots, limit);
    for (const char* png : shots_named)
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    out.item = ktest::read_file(shots + "/item2.txt");
    out.log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", out.log);
}

}  // namespace e2e
