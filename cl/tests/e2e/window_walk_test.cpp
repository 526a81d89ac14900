// A real MivraClient walked window by window, by its menus and buttons, on
// small screens and at large fonts: every window lies inside the screen's
// work area with its buttons on it, and once a font is chosen every text
// control shows it, none covers a sibling and no caption is wider than its
// control. The windows are read through their widgets by the report hook
// (cl/tests/hooks); the shots in build/e2e-shots/<test>/ are looked at.
#include "e2e.h"
#include "window_faults.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::faults_of;
using e2e::fields;
using e2e::Rect;
using e2e::rect;
using e2e::show;

// The windows the walk names ("walked: SHOT<tab>TITLE"), in its order.
std::vector<std::pair<std::string, std::string>> walked(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> list;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("walked: ", 0) == 0)
            if (auto tab = line.find('\t'); tab != std::string::npos)
                list.emplace_back(line.substr(8, tab - 8), line.substr(tab + 1));
    return list;
}

struct Walk {
    // The full-text index writer beside the server, for the search window's hits.
    e2e::AnnServer server{"fts_enabled 1\n", true};
    std::string shots;
    // The screen's size, "WxH".
    std::string screen;
    ktest::RunResult run;

    // The walk's part ("menus" or "lists") on a screen of `size`; with a font
    // (family, points) the connection settings name it, and the hook checks
    // every text widget for it.
    void go(const std::string& base, const std::string& size, const std::string& part, const std::string& family = "",
            int points = 0, std::chrono::seconds limit = std::chrono::seconds(290)) {
        ASSERT_EQ(server.failure, "");
        ASSERT_EQ(server.make_admin("ann"), "");
        ASSERT_EQ(server.add_user("bob", "bobpw"), "");
        shots = base + "/" + size + (points ? "-" + std::to_string(points) + "pt" : "");
        screen = size;
        std::vector<std::string> font;
        if (points) {
            const std::string ini = server.data.file("Kestrum/Kestrum.ini");
            ASSERT_TRUE(ktest::write_file(ini, ktest::read_file(ini) + "default_font_name " + family +
                                                   "\r\ndefault_font_size " + std::to_string(points) + "\r\n"));
            // Points at 96 dpi, rounded down as the client's font height is.
            font.push_back(family + ":" + std::to_string(points * 96 / 72));
        }
        std::vector<std::string> argv{"/bin/sh",     ktest::source_dir() + "/cl/tests/e2e/window_walk.sh",
                                      ktest::bin_dir(), server.data.path(),
                                      shots,        server.port(),
                                      size,         part};
        argv.insert(argv.end(), font.begin(), font.end());
        ktest::RunOptions x;
        x.env["QT_QPA_PLATFORM"] = "xcb";
        x.timeout = limit;
        run = ktest::run_program(argv, x);
        std::cout << run.out;
        EXPECT_FALSE(run.timed_out) << run.err;
        EXPECT_EQ(run.status, 0) << run.err << ktest::read_file(shots + "/client.err");
        ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
    }

    // Every window walked is checked; `font` adds the font checks.
    void check(const std::vector<std::string>& titles, bool font) {
        const auto list = walked(run.out);
        std::set<std::string> names;
        for (const auto& [shot, title] : list) {
            names.insert(title);
            EXPECT_NE(run.out.find("screenshot: " + shots + "/" + shot + ".png"), std::string::npos) << shot;
            // The report taken once the windows stood still, as the shot shows them.
            EXPECT_EQ(faults_of(ktest::read_file(shots + "/" + shot + ".report"), title, font, !font), "")
                << "window \"" << title << "\" (" << shot << ".png)";
        }
        for (const std::string& t : titles) EXPECT_TRUE(names.count(t)) << "the walk never reached \"" << t << "\"";
        const std::string places = ktest::read_file(shots + "/report.txt.places");
        EXPECT_EQ(frames_past_the_screen(places, names, screen, false), "");
        // The login window, the first the client shows, before any frame is
        // known: never mapped larger than the screen, for a moment either.
        EXPECT_EQ(frames_past_the_screen(places, {"Kestrum Login"}, screen, true), "");
    }

    // Every place the X server showed a walked window's frame at, from its
    // mapping on (the hook's frame lines), starts on the screen of `screen`
    // ("WxH"), and with `larger` is no larger than it: a window that stood a
    // border and a title bar past its top left corner until a second fit was
    // read there by a report taken in between, or one sized by a font or its
    // layout before its fit, larger than the screen for a moment. A window
    // hidden past the left edge but for a pixel is a docked one; a maximised
    // one hides its borders and handle past the screen's edges.
    static std::string frames_past_the_screen(const std::string& places, const std::set<std::string>& titles,
                                              const std::string& screen, bool larger) {
        const int sw = std::stoi(screen), sh = std::stoi(screen.substr(screen.find('x') + 1));
        // The border round a maximised frame and the handle below it, past the edges.
        const int border = 1, handle = 6;
        std::stringstream in(places), faults;
        std::string line;
        std::set<std::string> told;
        while (std::getline(in, line)) {
            const auto f = fields(line);
            if (f.size() < 4 || f[0] != "frame" || !titles.count(f[1])) continue;
            const Rect r = rect(f[3]);
            const bool docked_at_edge = r.x < 0 && r.x + r.w <= 1;
            const bool maximised = r.x == -border && r.y == -border && r.w <= sw + 2 * border && r.h <= sh + handle;
            const bool past = (r.x < 0 || r.y < 0) && !docked_at_edge && !maximised;
            const bool too_large = larger && !maximised && (r.w > sw || r.h > sh);
            if (past || too_large)
                if (told.insert(f[1] + " " + show(r)).second) faults << "\n  \"" << f[1] << "\" at " << show(r);
        }
        return faults.str();
    }
};

// The windows of each part of the walk.
const std::vector<std::string> kMenuWindows = {"Kestrum Login",        "Create New User",
                                               "Kestrum - Ann",        "Kestrum Preferences",
                                               "About Kestrum",        "To Do",
                                               "Search for Users",     "Search for Discussion/Chat Room",
                                               "Create New Chat Room", "Create New Discussion",
                                               "Message To Ann",       "Kestrum Tips",
                                               "Kestrum Server Configuration"};
const std::vector<std::string> kListWindows = {"Kestrum - Ann",
                                               "Discussion - Garden Club",
                                               "Garden Club - Zucchini harvest",
                                               "Compose new message for Garden Club",
                                               "Full Text Search",
                                               "Chat Room - Tea Room",
                                               "Kestrum Message",
                                               "Talk with Bob",
                                               "Modify Friend - Bob",
                                               "Create New User Group",
                                               "Kestrum License",
                                               "Kestrum Installation"};

// The walk is two sessions, each in the time of a test: the windows of the
// menus, with every preferences page and administration tab, and the windows
// the main window's lists open, with the installer's.
void fits(const std::string& part, const std::vector<std::string>& windows) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string shots = e2e::shots_folder();
    for (const char* size : {"1280x800", "1024x768"}) {
        SCOPED_TRACE(size);
        Walk w;
        w.go(shots, size, part);
        w.check(windows, false);
    }
}

// The connection settings name the font, so the login window and the new
// account window take it before a login too; the windows' pixel sizes grow
// with it. On a screen of `size`, 1280x800 unless told.
void font_reaches(const std::string& part, const std::vector<std::string>& windows,
                  const std::string& size = "1280x800") {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string shots = e2e::shots_folder();
    for (int points : {16, 22}) {
        SCOPED_TRACE(points);
        Walk w;
        w.go(shots, size, part, "DejaVu Serif", points);
        w.check(windows, true);
    }
}

}  // namespace

TEST(E2E, EveryWindowFitsTheScreen) { fits("menus", kMenuWindows); }

TEST(E2E, EveryListWindowFitsTheScreen) { fits("lists", kListWindows); }

TEST(E2E, FontReachesEveryWindow) { font_reaches("menus", kMenuWindows); }

// The same on the smaller screen, a test of its own for its time.
TEST(E2E, FontReachesEveryWindowOnASmallScreen) { font_reaches("menus", kMenuWindows, "1024x768"); }

// The login window as the client first shows it at a large font on the
// small screen: sized by the font once shown, it must still be fitted into
// the screen however late the window manager frames it.
TEST(E2E, LoginWindowFitsASmallScreenAtALargeFont) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    Walk w;
    w.go(e2e::shots_folder(), "1024x768", "login", "DejaVu Serif", 22);
    w.check({"Kestrum Login"}, true);
}

TEST(E2E, FontReachesEveryListWindow) { font_reaches("lists", kListWindows); }

// The same on the smaller screen, a test of its own for the time two walks take.
TEST(E2E, FontReachesEveryListWindowOnASmallScreen) { font_reaches("lists", kListWindows, "1024x768"); }

namespace {

// Every top-level window the client opens, as the walk of every window
// reaches it at each font: the login and new account windows, the main
// window with the quick-message window docked beside it and then on its own,
// what the menus open (the preferences page by page, the administration tab
// by tab), what the lists open (a discussion of four articles, an article,
// a compose window, the search, a chat room, a talk, a friend's and a user
// group's editors), and a message's reader, its answer, the question on
// closing that answer and its chat mode. The transcript notice shows once,
// at the first round.
const std::vector<std::string> kEveryWindow = {"Kestrum Login",
                                               "Create New User",
                                               "Kestrum - Ann",
                                               "Kestrum Preferences",
                                               "Kestrum Server Configuration",
                                               "About Kestrum",
                                               "To Do",
                                               "Search for Users",
                                               "Search for Discussion/Chat Room",
                                               "Create New Chat Room",
                                               "Create New Discussion",
                                               "Message To Ann",
                                               "Kestrum Tips",
                                               "Discussion - Garden Club",
                                               "Garden Club - ",
                                               "Compose new message for Garden Club",
                                               "Full Text Search",
                                               "Chat Room - Tea Room",
                                               "Talk with Bob",
                                               "Modify Friend - Bob",
                                               "Create New User Group",
                                               "Message from Bob",
                                               "Message To Bob",
                                               "Kestrum Confirm",
                                               "Chat With Bob"};

// The start of an article window's title.
const std::string kArticle = "Garden Club - ";

// The rows of the view (the last part of its path) that show whole in it.
int whole_rows(const std::string& report, const std::string& title, const std::string& view) {
    std::stringstream in(report);
    std::string line;
    Rect box;
    int rows = 0;
    auto ends_with = [](const std::string& path, const std::string& name) {
        return path.size() >= name.size() + 1 && path.compare(path.size() - name.size() - 1, std::string::npos,
                                                              "/" + name) == 0;
    };
    while (std::getline(in, line)) {
        const auto f = fields(line);
        if (f.size() >= 5 && f[1] == title && f[0] == "widget" && ends_with("/" + f[2], view)) box = rect(f[4]);
        if (f.size() >= 5 && f[1] == title && f[0] == "row" && ends_with("/" + f[2], view) && rect(f[4]).inside(box))
            rows++;
    }
    return rows;
}

// One screen's walk of every window at every font, checked round by round.
void check_every(const Walk& w) {
    const auto list = walked(w.run.out);
    std::map<std::string, std::set<std::string>> reached;
    std::set<std::string> names;
    for (const auto& [shot, title] : list) {
        const std::string round = shot.substr(0, shot.find('-'));
        // An article's window, of the first row the list shows.
        reached[round].insert(title.rfind(kArticle, 0) == 0 ? kArticle : title);
        names.insert(title);
        EXPECT_NE(w.run.out.find("screenshot: " + w.shots + "/" + shot + ".png"), std::string::npos) << shot;
        const std::string report = ktest::read_file(w.shots + "/" + shot + ".report");
        EXPECT_EQ(faults_of(report, title, round != "default", true, true), "")
            << "window \"" << title << "\" (" << shot << ".png)";
        if (shot.size() > 9 && shot.compare(shot.size() - 9, 9, "-articles") == 0) {
            EXPECT_GE(whole_rows(report, title, "message_list"), 4) << "the article list of " << shot << ".png";
        }
    }
    for (const char* round : {"default", "16pt", "22pt"})
        for (const std::string& t : kEveryWindow)
            EXPECT_TRUE(reached[round].count(t)) << "the walk never reached \"" << t << "\" at " << round;
    // At every font the quick window docked beside the main window and on
    // its own, and every preferences page and administration tab the first
    // round reached.
    std::map<std::string, int> pages;
    std::set<std::string> shots;
    for (const auto& [shot, title] : list) {
        shots.insert(shot);
        const std::string round = shot.substr(0, shot.find('-')), rest = shot.substr(shot.find('-') + 1);
        for (const char* kind : {"preferences-", "admin-"})
            if (rest.rfind(kind, 0) == 0) pages[round + " " + kind]++;
    }
    for (const char* round : {"default", "16pt", "22pt"}) {
        // The discussion with its articles down, whose rows the check above
        // counts, and the new account window with a row's help.
        for (const char* shot : {"-main", "-tool-floating", "-articles", "-new-account-help"})
            EXPECT_TRUE(shots.count(round + std::string(shot))) << "no " << round << shot << ".png";
        for (const char* kind : {"preferences-", "admin-"})
            EXPECT_EQ(pages[std::string(round) + " " + kind], pages[std::string("default ") + kind])
                << kind << " at " << round;
    }
    EXPECT_GE(pages["default preferences-"], 30);
    EXPECT_GE(pages["default admin-"], 6);
    EXPECT_TRUE(reached["default"].count("Kestrum Message")) << "no transcript notice";
    EXPECT_EQ(Walk::frames_past_the_screen(ktest::read_file(w.shots + "/report.txt.places"), names, w.screen, true),
              "");
}

}  // namespace

// Every window of the client on both small screens, at the default font and
// at 16 and 22 points, as a person chooses them on the Appearance page: each
// frame inside the work area, no control its panels cut but in a page that
// scrolls, no caption wider or taller than its control, the font in every
// text control, and the discussion's four articles in sight. One session a
// screen, the two side by side, each on a display of its own.
TEST(E2E, EveryWindowFitsAtEveryFont) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string shots = e2e::shots_folder();
    Walk small, large;
    const auto limit = std::chrono::seconds(1000);
    std::thread beside([&] { large.go(shots, "1280x800", "every", "", 0, limit); });
    small.go(shots, "1024x768", "every", "", 0, limit);
    beside.join();
    for (const Walk* w : {&small, &large}) {
        SCOPED_TRACE(w->shots);
        check_every(*w);
    }
}
