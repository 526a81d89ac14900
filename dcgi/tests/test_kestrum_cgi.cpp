// kestrum.cgi run as a web server runs it: first directly with a CGI
// environment (settings, redirects, hand-off files, pages, log), then behind
// a real lighttpd with Basic authentication in front of a real kestrumsvr,
// whose login a headless Chromium follows.
#include "chromium.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search goes on behind the inserted text, so a replacement that itself contains from is not
// expanded again. from must not be empty, since an empty string matches at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Sets both the access and the modification time to age seconds before now. A failed assertion
// leaves just this helper, not the test that called it.
void age_file(const std::string& path, int age) {
    const time_t t = time(nullptr) - age;
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with '=' for digits that
// have no input byte. "a" gives v = 0x610000, so digits 24 and 16, and the result "YQ==".
std::string base64(const std::string& in) {
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? a[v & 63] : '=';
    }
    return out;
}

const char* const hex32 = "pf_[0-9a-f]{32}";

// A settings root (ROOT/etc/kestrumsvr.ini) and a data folder ROOT/data with
// work and the shipped CGI pages; the program runs in ROOT/cgi.
class CgiRun {
public:
    ktest::TempDir root;
    // The marker file goes into the folder the program is started in, because the program looks
    // for it by a relative path. Logging is thus on in every CgiRun until a test removes the
    // marker.
    CgiRun() {
        fs::create_directories(root.file("etc"));
        fs::create_directories(root.file("cgi"));
        fs::create_directories(root.file("data/tpl"));
        fs::create_directory(root.file("data/work"));
        fs::permissions(root.file("data/work"), fs::perms::owner_all);
        for (const char* page : {"cgi_ok.htm", "cgi_error.htm"})
            fs::copy_file(fs::path(ktest::source_dir()) / "tpl" / page, root.file("data/tpl/") + page);
        ktest::write_file(root.file("cgi/kestrum.logging.enabled"), "");
    }
    std::string data() const { return root.file("data"); }
    // The settings file; "$D" stands for the data folder.
    void settings(const std::string& text) const {
        ktest::write_file(root.file("etc/kestrumsvr.ini"), replaced(text, "$D", data()));
    }
    // The variables the program reads start out blank, so values from the tester's own environment
    // do not reach it; the program treats an empty one like a missing one. The entries of env are
    // applied afterwards and win. KESTRUM_ROOT ends in a slash on purpose for read_ini, which
    // strips it before adding "/etc/".
    ktest::RunResult run(std::map<std::string, std::string> env, const std::vector<std::string>& args = {}) const {
        ktest::RunOptions o;
        o.cwd = root.file("cgi");
        o.timeout = std::chrono::seconds(10);
        o.env = {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"KESTRUM_ROOT", root.path() + "/"}, {"REMOTE_USER", ""},
                 {"AUTH_PASSWORD", ""}, {"HTTP_AUTHORIZATION", ""}, {"HTTP_COOKIE", ""}, {"HTTPS", ""}};
        for (auto& [k, v] : env) o.env[k] = v;
        std::vector<std::string> argv = {ktest::bin_path("kestrum.cgi")};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv, o);
    }
    std::string log() const { return ktest::read_file(root.file("cgi/kestrum.log")); }
    // The order of a directory listing is unspecified, so callers look at the number of names, or
    // at the first one after checking that it is alone.
    std::vector<std::string> work_files() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(root.file("data/work"))) names.push_back(e.path().filename());
        return names;
    }
};

// The reference of the redirect's hand-off file, "" when there is none.
std::string reference_in(const std::string& out) {
    // The newline in the pattern ties the reference to the end of the Location line, so one with
    // more than 32 digits is not accepted. It fits the program's own output; behind lighttpd the
    // lines end in "\r\n" and sign_on uses a pattern of its own.
    std::smatch m;
    return std::regex_search(out, m, std::regex("_file=(pf_[0-9a-f]{32})\n")) ? m[1].str() : "";
}

// Both ports differ from the built-in 8132 and 8133, so a redirect that shows them proves that the
// settings were read.
const std::string base_settings = "path $D\ndomain localhost\nport 9000\nssl_port 9443\n";

// Runs the program once per table row in a fresh CgiRun, so a file found in the work folder can
// only come from that row. Each row is checked for its answer, the texts that must not appear, the
// length header and the hand-off file.
TEST(KestrumCgi, AnswersWithRedirectsAndPages) {
    struct {
        const char* what;
        std::string ini;
        std::map<std::string, std::string> env;
        std::vector<std::string> says;   // in the answer; "$D" the data folder, "$H" a hand-off reference
        std::vector<std::string> never;  // neither in the answer nor in the log
        const char* file;                // the hand-off file's content, null: no file
    } cases[] = {
        {"user",
         base_settings,
         {{"REMOTE_USER", "bob"}},
         {"Pragma: no-cache\nContent-type: text/html\n"
          "Location: http://localhost:9000/cgi/kestrum.cgi?cmd=auto_login&user=bob&user_file=$H\nContent-Length: ",
          "Signing you on to Kestrum"},
         {},
         "bob\n"},
        {"name encoded in the address, as it is in the file",
         base_settings,
         {{"REMOTE_USER", "Bob Smith&x=1/\xc3\xa9.b_c"}},
         {"?cmd=auto_login&user=Bob%20Smith%26x%3D1%2F%C3%A9.b_c&user_file=$H\n"},
         {},
         "Bob Smith&x=1/\xc3\xa9.b_c\n"},
        {"a password is only noted",
         base_settings,
         {{"REMOTE_USER", "bob"}, {"AUTH_PASSWORD", "web-pw"}},
         {"&user_file=$H\n"},
         {"web-pw", "pass_file"},
         "bob\n"},
        {"Basic header", base_settings,
         {{"REMOTE_USER", "bob"}, {"HTTP_AUTHORIZATION", "Basic Ym9iOndlYi1wdw=="}}, // bob:web-pw
         {"&user_file=$H\n"}, {"web-pw", "Ym9iOndlYi1wdw"}, "bob\n"},
        {"port 80 is left out", "path $D\ndomain localhost\nport 80\n", {{"REMOTE_USER", "bob"}},
         {"Location: http://localhost/cgi/kestrum.cgi?cmd=auto_login&user=bob&user_file=$H\n"}, {}, "bob\n"},
        {"port_tell wins", "path $D\ndomain localhost\nport 8132\nport_tell 8080\n", {{"REMOTE_USER", "bob"}},
         {"Location: http://localhost:8080/cgi/kestrum.cgi?"}, {}, "bob\n"},
        {"secure port over HTTPS", "path $D\ndomain localhost\nport 9000\nport_tell 8080\nssl_port 9443\n",
         {{"REMOTE_USER", "bob"}, {"HTTPS", "on"}}, {"Location: https://localhost:9443/cgi/kestrum.cgi?cmd=auto_login&user=bob&"},
         {}, "bob\n"},
        {"default ports", "path $D\ndomain localhost\n", {{"REMOTE_USER", "bob"}},
         {"Location: http://localhost:8132/cgi/"}, {}, "bob\n"},
        {"names of any case; a second blank begins the value",
         "# a comment line\nPATH $D\nDomain localhost\nprogram_name  Two Blanks\nprogram_name_x X\nport\n",
         {{"REMOTE_USER", "bob"}}, {"Location: http://localhost:8132/", "Signing you on to  Two Blanks..."}, {}, "bob\n"},
        {"cookie by its name in any case; the user is not used",
         base_settings + "auth_check_cookie kc\n",
         {{"REMOTE_USER", "bob"}, {"HTTP_COOKIE", "kcx=v0; other=v2,KC=v1"}},
         {"Location: http://localhost:9000/cgi/kestrum.cgi?cmd=cmd_cookie_login&cookie_file=$H\n", "Signing you on"},
         {"v1", "user=bob"},
         "v1\n"},
        {"cookie missing", base_settings + "auth_check_cookie kc\n", {{"REMOTE_USER", "bob"}, {"HTTP_COOKIE", "kcx=v0; kc="}},
         {"No cookie found - the cookie [kc] should be set when visiting this page."}, {"Location:"}, nullptr},
        {"no user", base_settings, {{"AUTH_PASSWORD", "web-pw"}},
         {"<p>No user found - your web server must be set up to require non-anonymous basic authentication</p>"},
         {"Location:", "web-pw"}, nullptr},
        {"no domain", "path $D\n", {{"REMOTE_USER", "bob"}},
         {"Content-Length: ", "\n\n<html>Can't find domain setting in "}, {"Location:"}, nullptr},
        {"no path", "domain localhost\n", {{"REMOTE_USER", "bob"}},
         {"\n\n<html>Can't find path setting in "}, {"Location:"}, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CgiRun cgi;
        cgi.settings(k.ini);
        const ktest::RunResult r = cgi.run(k.env);
        EXPECT_EQ(r.status, 0);
        const std::string ref = reference_in(r.out);
        for (const auto& s : k.says) {
            // Without a redirect "$H" becomes "(none)", which no answer contains, so a row that
            // expects a reference fails with a readable text.
            const std::string want = replaced(replaced(s, "$D", cgi.data()), "$H", ref.empty() ? "(none)" : ref);
            EXPECT_TRUE(has(r.out, want)) << want << "\n---\n" << r.out;
        }
        for (const auto& s : k.never) {
            EXPECT_FALSE(has(r.out, s)) << s << "\n" << r.out;
            EXPECT_FALSE(has(cgi.log(), s)) << s << "\n" << cgi.log();
        }
        // The length covers exactly the page.
        const size_t body = r.out.find("\n\n");
        // The first blank line ends the headers. With it at offset 120 in an output of 170 bytes,
        // the page must be 170 - 120 - 2 = 48 bytes long.
        ASSERT_NE(body, std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Content-Length: ([0-9]+)\n\n")));
        EXPECT_EQ(std::stoul(m[1]), r.out.size() - body - 2);
        // A null file means the request was refused, and a refused request must not leave anything
        // in the work folder.
        if (!k.file) {
            EXPECT_TRUE(cgi.work_files().empty());
            continue;
        }
        ASSERT_EQ(cgi.work_files().size(), 1u);
        ASSERT_TRUE(std::regex_match(cgi.work_files()[0], std::regex(std::string(hex32) + "\\.tmp")));
        // The path is built from the reference in the redirect, not from the listing, so this also
        // shows that the address names the one file that was created.
        const std::string path = cgi.root.file("data/work/" + ref + ".tmp");
        struct stat sb {};
        // lstat does not follow links, so a symbolic link in place of the file would fail the
        // S_ISREG check instead of passing as its target.
        ASSERT_EQ(lstat(path.c_str(), &sb), 0);
        EXPECT_TRUE(S_ISREG(sb.st_mode));
        EXPECT_EQ(sb.st_mode & 0777, 0600u);
        EXPECT_EQ(ktest::read_file(path), k.file);
    }
}

// Follows one CgiRun through several runs, changing its template, log and marker in between. The
// steps depend on each other: the log is deleted wherever a check must see a single run, because
// the program appends to it.
TEST(KestrumCgi, LogAndTemplates) {
    CgiRun cgi;
    cgi.settings(base_settings + "program_name Brand\n");
    // The template exercises the rules of tpl_show: a line starting with one '#' is dropped, "##"
    // loses its first '#', and a line gets a single replacement. The program name is tried before
    // the message, so the line holding both keeps its ||message||.
    ktest::write_file(cgi.data() + "/tpl/cgi_error.htm",
                      "# a comment\n##kept with one #\n[||message||] [||message||]\n"
                      "<||program_name||> <||program_name||> ||message||\nlast line without its end");
    // With no entries REMOTE_USER stays blank, which leads to the error page written above.
    ktest::RunResult r = cgi.run({});
    EXPECT_TRUE(has(r.out, "\n\n#kept with one #\n"
                           "[No user found - your web server must be set up to require non-anonymous basic "
                           "authentication] [||message||]\n<Brand> <||program_name||> ||message||\nlast line without its end"))
        << r.out;
    EXPECT_FALSE(has(r.out, "a comment"));
    std::string log = cgi.log();
    // The time is the first 24 characters of ctime, which pads a one-digit day with a blank; hence
    // the blank in the class for the day.
    EXPECT_TRUE(std::regex_search(log, std::regex("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}: Starting Kestrum "
                                                  "CGI Version 1\\.1k \\(Built on ")))
        << log;
    EXPECT_TRUE(has(log, ": user= ()\n")) << log;
    EXPECT_TRUE(has(log, "no password received")) << log;
    EXPECT_TRUE(has(log, ": No user found - your web server")) << log;

    // A header over 200 characters from "Basic" on carries no password.
    struct {
        // With "carol:" in front, 130 characters make 136 bytes, 184 base64 digits and a header of
        // 190, which is decoded. 150 characters make 156 bytes, 208 digits and 214 in all, which
        // is over the limit of 200.
        size_t pw_chars;
        const char* logged;
    } basic[] = {{130, "password received for (bob)"}, {150, "no password received for (bob)"}};
    for (const auto& k : basic) {
        fs::remove(cgi.root.file("cgi/kestrum.log"));
        const std::string header = "Basic " + base64("carol:" + std::string(k.pw_chars, 'x'));
        r = cgi.run({{"REMOTE_USER", "bob"}, {"HTTP_AUTHORIZATION", header}});
        log = cgi.log();
        // The leading ": " is the end of the log line's time stamp. Without it the text "password
        // received" would also be found inside "no password received".
        EXPECT_TRUE(has(log, std::string(": ") + k.logged)) << header.size() << "\n" << log;
        EXPECT_EQ(has(log, "(carol)"), k.pw_chars == 130) << log; // the header's name, logged when decoded
        EXPECT_FALSE(has(log, "xxx")) << log;
        // The name handed on is the one from REMOTE_USER; carol from the header has no influence
        // on the redirect.
        EXPECT_TRUE(has(r.out, "&user=bob&user_file=")) << r.out;
    }

    // Logging is off without its marker.
    fs::remove(cgi.root.file("cgi/kestrum.log"));
    // The marker is looked for at each start, so removing it takes effect with the next run.
    fs::remove(cgi.root.file("cgi/kestrum.logging.enabled"));
    r = cgi.run({{"REMOTE_USER", "bob"}});
    EXPECT_TRUE(has(r.out, "Location: ")) << r.out;
    EXPECT_FALSE(ktest::file_exists(cgi.root.file("cgi/kestrum.log")));

    // A page that is not there.
    fs::remove(cgi.data() + "/tpl/cgi_ok.htm");
    // The redirect is printed before the template is opened, so a missing page changes the body
    // and not the sign-on itself.
    r = cgi.run({{"REMOTE_USER", "bob"}});
    EXPECT_TRUE(has(r.out, "\n\n<html>Can't find/read [" + cgi.data() + "/tpl/cgi_ok.htm]</html>")) << r.out;
}

// Goes through the refusals in the order the program meets its needs: first no settings file, then
// settings without a work folder, then no web server at all.
TEST(KestrumCgi, RefusesWithoutSettingsWorkFolderOrWebServer) {
    CgiRun cgi;
    ktest::RunResult r = cgi.run({{"REMOTE_USER", "bob"}});
    EXPECT_EQ(r.status, 0);
    // Content-Length directly after Content-type leaves no room for a Location line.
    EXPECT_TRUE(has(r.out, "Pragma: no-cache\nContent-type: text/html\nContent-Length: "));
    EXPECT_TRUE(has(r.out, "\n\n<html>Can't find/read [" + cgi.root.path() + "/etc/kestrumsvr.ini]<html>")) << r.out;
    EXPECT_TRUE(has(cgi.log(), "Initialisation Failed (Can't find/read [")) << cgi.log();

    cgi.settings(base_settings);
    // fs::remove deletes a folder only when it is empty, which holds here because the run before
    // stopped before creating a file. Opening the hand-off file then fails for want of its folder,
    // not because the name exists, and that selects the second of the two error texts.
    fs::remove(cgi.data() + "/work");
    r = cgi.run({{"REMOTE_USER", "bob"}});
    EXPECT_TRUE(has(r.out, "<p>Login failed. Failed to create temporary file. Probable cause is directory " + cgi.data() +
                               "/work does not exist, or this CGI does not have write access to that directory.\n</p>"))
        << r.out;
    EXPECT_FALSE(has(r.out, "Location:"));

    // Not a web server's run: nothing is done; -version still answers.
    ktest::RunOptions o;
    // The options are built by hand because CgiRun::run sets GATEWAY_INTERFACE. The program tests
    // whether that variable exists, not its value, so blanking it would not do; env -u removes it
    // even if the tester's environment has it.
    o.cwd = cgi.root.file("cgi");
    o.env = {{"REMOTE_USER", "bob"}, {"KESTRUM_ROOT", cgi.root.path()}};
    // The work folder is put back so that a file could be created; otherwise finding none would
    // prove nothing, and listing a missing folder throws.
    fs::create_directory(cgi.data() + "/work");
    r = ktest::run_program({"/usr/bin/env", "-u", "GATEWAY_INTERFACE", ktest::bin_path("kestrum.cgi")}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(cgi.work_files().empty());
    // The option is found at any position, and arguments before it are ignored. It is answered
    // ahead of the web server check and of any sign-on, which is why the work folder is still
    // empty below although a user was given.
    for (const auto& args : std::vector<std::vector<std::string>>{{"-version"}, {"x", "-version"}}) {
        r = cgi.run({{"REMOTE_USER", "bob"}}, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(std::regex_match(r.out, std::regex("Kestrum CGI Version 1\\.1k \\(Built on .+ at [0-9:]{8}\\)\n"))) << r.out;
    }
    EXPECT_TRUE(cgi.work_files().empty());
}

// ---- Behind lighttpd, in front of kestrumsvr ----

const char* const chromium_bin = ktest::chromium::bin;

// "-D -" writes the headers to the same output as the body, so one string holds the whole reply.
// Redirects are not followed, which leaves a hand-off file unredeemed until a test asks for its
// address. The exit status is dropped, so a failed request shows up as missing text.
std::string curl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-D", "-"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv).out;
}

// Headless Chromium's DOM of the page at url, on a profile of its own.
std::string chromium_dom(const std::string& url) { return ktest::chromium::run({"--dump-dom", url}).out; }

// One kestrumsvr and one lighttpd serve all tests of the suite, hence the static members. The
// tests stay independent because each sign-on creates a hand-off file under a new random name.
// lighttpd runs the program, the program writes into kestrumsvr's work folder, and kestrumsvr
// redeems the file.
class CgiBehindWebServer : public testing::Test {
protected:
    static inline ktest::ServerRun* srv = nullptr;
    static inline CgiRun* cgi = nullptr;
    static inline ktest::TempDir* web = nullptr;
    static inline ktest::Process* lighttpd = nullptr;
    static inline int web_port = 0;

    static void SetUpTestSuite() {
        srv = new ktest::ServerRun;
        ASSERT_TRUE(srv->start()) << srv->proc.out();
        // bob's password here differs from the "web-pw" that lighttpd asks for, so his login at
        // the server cannot come from the web password being passed on.
        for (auto [user, pw] : {std::pair{"administrator", "pw-admin"}, {"alice", "pw-a"}, {"bob", "pw-b"}}) {
            auto made = ktest::run_program(
                {ktest::bin_path("kestrumsvr"), "-ini", srv->dir.file("kestrumsvr.ini"), "-set_user", user, pw});
            ASSERT_EQ(made.status, 0) << made.out << made.err;
        }
        // The program reads the server's own settings.
        cgi = new CgiRun;
        // The path in these settings is the server's data folder, so hand-off files go there and
        // not into the work folder of this CgiRun, which serves only as the settings root.
        fs::copy_file(srv->dir.file("kestrumsvr.ini"), cgi->root.file("etc/kestrumsvr.ini"));

        web = new ktest::TempDir;
        // The same program is installed twice: lighttpd demands a login for /cgi-bin/ and none for
        // /open/, so the two differ only in whether REMOTE_USER is set.
        for (const char* d : {"docs/cgi-bin", "docs/open"}) {
            fs::create_directories(web->file(d));
            fs::copy_file(ktest::bin_path("kestrum.cgi"), web->file(d) + "/kestrum.cgi");
        }
        // Just this copy gets the marker, so runs from the open folder write no log.
        ktest::write_file(web->file("docs/cgi-bin/kestrum.logging.enabled"), "");
        ktest::write_file(web->file("users"), "bob:web-pw\n");
        web_port = ktest::free_port();
        ktest::write_file(web->file("lighttpd.conf"),
                          "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_setenv\", \"mod_cgi\")\n"
                          "server.document-root = \"" + web->file("docs") + "\"\n"
                          "server.bind = \"127.0.0.1\"\n"
                          "server.port = " + std::to_string(web_port) + "\n"
                          "server.errorlog = \"" + web->file("error.log") + "\"\n"
                          "auth.backend = \"plain\"\n"
                          "auth.backend.plain.userfile = \"" + web->file("users") + "\"\n"
                          "auth.require = (\"/cgi-bin/\" => (\"method\" => \"basic\", \"realm\" => \"Kestrum\", "
                          "\"require\" => \"valid-user\"))\n"
                          "cgi.assign = (\".cgi\" => \"\")\n"
                          "setenv.add-environment = (\"KESTRUM_ROOT\" => \"" + cgi->root.path() + "\")\n");
        lighttpd = new ktest::Process;
        // -D keeps lighttpd in the foreground, so the Process object holds the server itself and
        // not a parent that has already exited.
        ASSERT_TRUE(lighttpd->start({"/usr/sbin/lighttpd", "-D", "-f", web->file("lighttpd.conf")}));
        // A started process need not be listening yet. Connecting until it succeeds keeps the
        // first test from being refused; the lambda needs no capture because web_port is static.
        ASSERT_TRUE(ktest::wait_until(
            [] {
                int fd = ktest::connect_local(web_port);
                if (fd >= 0) close(fd);
                return fd >= 0;
            },
            std::chrono::seconds(10)))
            << lighttpd->err() << ktest::read_file(web->file("error.log"));
    }
    // lighttpd goes first, since it works on files in web and cgi. If the setup stopped half way,
    // the later pointers are still null and deleting them does nothing.
    static void TearDownTestSuite() {
        delete lighttpd;
        delete web;
        delete cgi;
        delete srv;
        lighttpd = nullptr;
        web = nullptr;
        cgi = nullptr;
        srv = nullptr;
    }

    static std::string cgi_url(const char* folder) {
        return "http://127.0.0.1:" + std::to_string(web_port) + "/" + folder + "/kestrum.cgi";
    }
    // The reference in the address has no folder or ending; the file is its name plus ".tmp" in
    // the server's work folder.
    static std::string work(const std::string& ref) { return srv->dir.file("work/" + ref + ".tmp"); }
    // bob's sign-on through the web server: the redirect's address.
    static std::string sign_on(std::string* ref) {
        // Returns "" and leaves ref untouched when the reply has no matching redirect, so callers
        // check the address before using ref.
        const std::string r = curl({"-u", "bob:web-pw", cgi_url("cgi-bin")});
        std::smatch m;
        if (!std::regex_search(r, m, std::regex("\r\nLocation: ([^\r\n]*user_file=(pf_[0-9a-f]{32}))\r\n"))) return "";
        *ref = m[2];
        return m[1];
    }
    // Sends no credentials: the address alone must be enough to log in, and asking for it uses up
    // the hand-off file.
    static std::string redeem(const std::string& location) { return curl({location}); }
    static bool logged_in(const std::string& reply) { return has(reply, "Set-Cookie: TOKEN"); }
};

// Follows a sign-on to its end: the redirect and its file are checked before anything redeems
// them, then the browser opens the address twice. The first visit must log in and consume the
// file, the second must be turned away.
TEST_F(CgiBehindWebServer, BasicLoginReachesBobsMainPageOnce) {
    const std::string r = curl({"-u", "bob:web-pw", cgi_url("cgi-bin")});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m,
                                  std::regex("\r\nLocation: (http://localhost:" + std::to_string(srv->port) +
                                             "/cgi/kestrum\\.cgi\\?cmd=auto_login&user=bob&user_file=(pf_[0-9a-f]{32}))\r\n")))
        << r;
    EXPECT_TRUE(has(r, "Signing you on to Kestrum")) << r;
    const std::string location = m[1], ref = m[2];
    struct stat sb {};
    ASSERT_EQ(lstat(work(ref).c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(ktest::read_file(work(ref)), "bob\n");
    const std::string log = ktest::read_file(web->file("docs/cgi-bin/kestrum.log"));
    EXPECT_TRUE(has(log, "user= (bob)")) << log;
    EXPECT_FALSE(has(log, "web-pw")) << log;

    // A missing browser fails the test instead of skipping it, but only after the checks that need
    // no browser have run.
    if (const std::string missing = ktest::missing_tools({chromium_bin}); !missing.empty()) GTEST_FAIL() << missing;
    std::string dom = chromium_dom(location);
    EXPECT_TRUE(has(dom, "<title>Kestrum - Bob</title>")) << dom;
    EXPECT_TRUE(has(dom, "id=\"main_frame2\"")) << dom;
    EXPECT_FALSE(ktest::file_exists(work(ref)));
    // This visit has a new profile, so no session of the first one can hide that the reference is
    // spent.
    dom = chromium_dom(location);
    EXPECT_TRUE(has(dom, "Can't find pass-file (" + ref + ")")) << dom;
    EXPECT_FALSE(has(dom, "main_frame2")) << dom;
}

// Each row signs on anew, spoils the fresh file in one way and redeems it. The untouched row is
// the control: it shows that the refusals come from the change and not from the setup.
TEST_F(CgiBehindWebServer, ServerRefusesFilesItCannotTrust) {
    struct {
        const char* what;
        void (*spoil)(const std::string& path);
        // The text of the refusal; null means that the login must succeed.
        const char* says;
        bool link = false;
    } cases[] = {
        {"readable by others", [](const std::string& p) { chmod(p.c_str(), 0644); }, "Can't find pass-file ("},
        {"a link",
         [](const std::string& p) {
             // Moving the file and linking to it keeps content, mode and owner as they were, so
             // the link is the one thing left to refuse.
             fs::rename(p, p + ".target");
             fs::create_symlink(p + ".target", p);
         },
         "Can't find pass-file (", true},
        {"901 s old", [](const std::string& p) { age_file(p, 901); }, "Password file too old"},
        {"naming another user", [](const std::string& p) { ktest::write_file(p, "alice\n"); }, "Wrong user in user-file"},
        {"untouched", [](const std::string&) {}, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string ref;
        const std::string location = sign_on(&ref);
        ASSERT_FALSE(location.empty());
        k.spoil(work(ref));
        const std::string r = redeem(location);
        EXPECT_EQ(logged_in(r), !k.says) << r;
        if (k.says) {
            EXPECT_TRUE(has(r, k.says)) << r;
        }
        // symlink_status looks at the name itself, so a link left behind would be noticed whatever
        // its target. The name must be gone after a refusal as well as after a login.
        EXPECT_FALSE(fs::exists(fs::symlink_status(work(ref))));
        // What a link pointed to is left alone.
        EXPECT_EQ(fs::exists(work(ref) + ".target"), k.link);
    }
}

// Shows that the program hands nobody on by itself: without a login at the web server there is no
// REMOTE_USER, and the answer is the error page instead of a redirect.
TEST_F(CgiBehindWebServer, WithoutAuthenticationNoUserIsHandedOn) {
    const std::string r = curl({cgi_url("open")});
    EXPECT_TRUE(has(r, "No user found - your web server must be set up to require non-anonymous basic authentication")) << r;
    EXPECT_FALSE(has(r, "Location:")) << r;
    // The protected folder asks for a login first.
    EXPECT_TRUE(has(curl({cgi_url("cgi-bin")}), " 401 "));
    EXPECT_FALSE(has(curl({"-u", "bob:wrong", cgi_url("cgi-bin")}), "Location:"));
}

// Runs the program directly instead of through lighttpd, with the server's settings plus one line.
// As their path is unchanged, the file still lands where kestrumsvr looks for it.
TEST_F(CgiBehindWebServer, CookieGoesToTheServerInAFile) {
    // The same data folder, settings that ask for the cookie.
    CgiRun cookie_cgi;
    ktest::write_file(cookie_cgi.root.file("etc/kestrumsvr.ini"),
                      ktest::read_file(srv->dir.file("kestrumsvr.ini")) + "auth_check_cookie kc\n");
    ktest::RunResult r = cookie_cgi.run({{"HTTP_COOKIE", "kc=v1"}});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\nLocation: (http://localhost:[0-9]+/cgi/kestrum\\.cgi\\?cmd=cmd_cookie_login&"
                                                       "cookie_file=(pf_[0-9a-f]{32}))\n")))
        << r.out;
    const std::string location = m[1], ref = m[2];
    // The address carries only the reference; the cookie's value travels in the file.
    EXPECT_FALSE(has(location, "v1"));
    EXPECT_EQ(ktest::read_file(work(ref)), "v1\n");
    const std::string reply = redeem(location);
    EXPECT_TRUE(has(reply, "Must have external authenticaion process enabled for cookie login")) << reply;
    // The server refuses the cookie login here, yet the file is used up all the same.
    EXPECT_FALSE(ktest::file_exists(work(ref)));
}

} // namespace
