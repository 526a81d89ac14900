// A real MivraClient walked window by window, by its menus and buttons, on
// small screens and at large fonts: every window lies inside the screen's
// work area with its buttons on it, and once a font is chosen every text
// control shows it, none covers a sibling and no caption is wider than its
// control. The windows are read through their widgets by the report hook
// (cl/tests/hooks); the shots in build/e2e-shots/<test>/ are looked at.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) out.push_back(f);
    return out;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool inside(const Rect& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};
Rect rect(const std::string& text) {
    Rect r;
    std::stringstream(text) >> r.x >> r.y >> r.w >> r.h;
    return r;
}
std::string show(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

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

// What the report says wrong of the window of that title; "" when nothing.
// Captions are whole and no control covers a sibling at every font; `font`
// checks the font lines instead of the cut buttons and edits.
std::string faults_of(const std::string& report, const std::string& title, bool font) {
    std::stringstream in(report), faults;
    std::string line;
    bool seen = false;
    std::set<std::string> told;
    while (std::getline(in, line)) {
        auto f = fields(line);
        if (f.size() < 2 || f[1] != title) continue;
        std::string fault;
        if (f[0] == "window" && f.size() >= 6) {
            seen = true;
            // A window docked to an edge lies in the strip it keeps for itself,
            // outside the work area, or hides past that edge but for a pixel.
            const Rect frame = rect(f[3]), area = rect(f[4]), screen = rect(f[5]);
            const bool beside = frame.x >= area.x + area.w || frame.x + frame.w <= area.x;
            const bool hidden_at_edge = frame.x == screen.x + screen.w - 1 || frame.x + frame.w == screen.x + 1;
            const bool docked = beside && (frame.inside(screen) || hidden_at_edge);
            if (!frame.inside(area) && !docked) fault = "frame " + show(frame) + " not inside " + show(area);
        } else if (f[0] == "outside" && f.size() >= 4) {
            fault = "button " + f[2] + " off the screen at " + show(rect(f[3]));
        } else if (!font && f[0] == "clipped" && f.size() >= 5) {
            // A button or edit its panels cut where the window fits a small
            // screen at the forms' own font: nothing scrolls it into reach.
            fault = f[2] + " at " + show(rect(f[3])) + " cut to " + show(rect(f[4])) + " with nothing to scroll it in";
        } else if (font && f[0] == "font" && f.size() >= 5) {
            fault = "font of " + f[2] + ": " + f[3] + " " + f[4] + " px";
        } else if (f[0] == "overlap" && f.size() >= 4) {
            fault = f[2] + " overlaps " + f[3];
        } else if (f[0] == "cut" && f.size() >= 6) {
            fault = f[2] + " needs " + f[3] + " px, has " + f[4] + ": \"" + (f.size() > 5 ? f[5] : "") + "\"";
        } else if (f[0] == "low" && f.size() >= 6) {
            fault = f[2] + " needs " + f[3] + " px high, has " + f[4] + ": \"" + f[5] + "\"";
        }
        if (!fault.empty() && told.insert(fault).second) faults << "\n  " << fault;
    }
    if (!seen) return "\n  never reported";
    return faults.str();
}

struct Walk {
    // The full-text index writer beside the server, for the search window's hits.
    e2e::AnnServer server{"fts_enabled 1\n", true};
    std::string shots;
    ktest::RunResult run;

    // The walk's part ("menus" or "lists") on a screen of `size`; with a font
    // (family, points) the connection settings name it, and the hook checks
    // every text widget for it.
    void go(const std::string& base, const std::string& size, const std::string& part, const std::string& family = "",
            int points = 0) {
        ASSERT_EQ(server.failure, "");
        ASSERT_EQ(server.make_admin("ann"), "");
        ASSERT_EQ(server.add_user("bob", "bobpw"), "");
        shots = base + "/" + size + (points ? "-" + std::to_string(points) + "pt" : "");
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
        x.timeout = std::chrono::seconds(290);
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
            EXPECT_EQ(faults_of(ktest::read_file(shots + "/" + shot + ".report"), title, font), "")
                << "window \"" << title << "\" (" << shot << ".png)";
        }
        for (const std::string& t : titles) EXPECT_TRUE(names.count(t)) << "the walk never reached \"" << t << "\"";
        EXPECT_EQ(frames_past_the_screen(ktest::read_file(shots + "/report.txt.places"), names), "");
    }

    // Every place the X server showed a walked window's frame at, from its
    // mapping on (the hook's frame lines), starts on the screen: a window
    // that stood a border and a title bar past its top left corner until a
    // second fit was read there by a report taken in between. A window
    // hidden past the left edge but for a pixel is a docked one.
    static std::string frames_past_the_screen(const std::string& places, const std::set<std::string>& titles) {
        std::stringstream in(places), faults;
        std::string line;
        std::set<std::string> told;
        while (std::getline(in, line)) {
            const auto f = fields(line);
            if (f.size() < 4 || f[0] != "frame" || !titles.count(f[1])) continue;
            const Rect r = rect(f[3]);
            if ((r.x < 0 && r.x + r.w > 1) || r.y < 0)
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
