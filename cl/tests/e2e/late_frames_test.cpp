// A form the program grows past the work area on a real X server whose
// window manager sizes the frame round a window late (kestrum-late-frames,
// as openbox under load does): the form read its frame while the frame was
// 1x1 pixels, or of its full size at the window's own place, and Qt's
// widget kept that frame until the window moved. The grown form is fitted
// inside the screen all the same, whether it grew once framed or before;
// one the person sizes past the area keeps that size. Nor does a fit take
// the place Qt's platform window holds when the widget holds another (a
// configure notice taken, its event not yet delivered): sized alone, the
// window went back to that place. Each incident of the past placement is a
// row of the table, on the work areas of the screens it was met on.
// The shots stay in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The rectangle of the last output line that starts with `key`.
Rect line_rect(const std::string& out, const std::string& key) {
    Rect r;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + " ", 0) == 0) std::stringstream(line.substr(key.size() + 1)) >> r.x >> r.y >> r.w >> r.h;
    return r;
}

}  // namespace

TEST(E2E, AFormGrownPastTheAreaIsFittedHoweverLateItsFrameComes) {
    const std::string missing = e2e::missing_tool({"Xvfb", "xdotool", "xprop", "xwininfo", "import"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string base = e2e::shots_folder();
    enum Outcome { fitted, kept, docked };
    // 29 px is 22 points at 96 dpi. "table" rows: the window manager's
    // arguments, the form's own changes before its frame is told and after,
    // and whether a window docks meanwhile (the work area narrows).
    struct Case {
        const char* name;
        Outcome outcome;  // fitted into the area, kept at the person's size, or docked at the right edge
        const char* script_case = "table";
        const char* wm = "";
        const char* before = "";
        const char* after = "";
        const char* later = "";
    } cases[] = {
        {"framed", fitted, "framed"},
        {"held", fitted, "held"},
        {"sized", fitted, "sized"},
        {"stale", fitted, "stale"},
        {"person", kept, "person"},
        // The reminder at 22 pt: a form of fixed size grown by its font
        // before it is framed ended with its title bar above the screen.
        {"reminder-22pt", fitted, "table", "sized area=0,0,1024,768", "size 700 500; fixed; font 29"},
        // The docked quick window, mapped anew under load, went to the left
        // edge by the place Qt read from the frame not yet placed.
        {"docked-quick-window", docked, "table", "sized", "dock"},
        // The preferences tree left the window's least wider than the work area.
        {"preferences-least", fitted, "table", "area=0,0,1024,768", "least 1400 900"},
        // The group editor's advanced options grew it while its frame came late.
        {"group-editor-late-frame", fitted, "table", "sized", "font 29; size 1300 900"},
        // Compose at 22 pt on 1024x768: the Send row below the screen's edge.
        {"compose-22pt-1024x768", fitted, "table", "area=0,0,1024,768", "font 29; size 984 893"},
        // The reader at 22 pt wider than the screen.
        {"reader-22pt-1024x768", fitted, "table", "area=0,0,1024,768", "font 29; size 1037 500"},
        // The docked tool window at 22 pt taller than the screen.
        {"docked-tool-window-22pt", docked, "table", "area=0,0,850,768", "font 29; size 416 1796; dock"},
        // Preferences beside the docked tool window: wider than what it leaves.
        {"preferences-beside-dock", fitted, "table", "area=0,0,849,768", "size 926 600"},
        // The main window at 1280x800 left partly under the tool window docked after it.
        {"main-beside-dock-1280x800", fitted, "table", "area=0,0,1280,800 later=0,0,1000,800", "size 600 400",
         "move 600 100", "later"},
        // The main window as wide as the area left beside the docked tool
        // window, which a larger font then widened: it kept its width and
        // stood under the tool window.
        {"main-beside-wider-dock-1024x768", fitted, "table", "area=0,0,849,768 later=0,0,641,768", "size 847 600",
         "", "later"},
        // The message-from strip shown at the login, before the quick window
        // docked: it stood over the docked window's New Message and Main
        // buttons until its next turn placed it again.
        {"strip-before-dock-1280x800", fitted, "table", "area=0,0,1280,800 later=0,0,1000,800", "", "strip", "later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shots = base + "/" + c.name;
        std::vector<std::string> args{ktest::bin_dir(), shots, c.script_case};
        if (std::string(c.script_case) == "table") args.insert(args.end(), {c.wm, c.before, c.after, c.later});
        auto r = e2e::run_script("late_frames.sh", args);
        std::cout << r.out;
        ASSERT_FALSE(r.timed_out) << r.err;
        ASSERT_EQ(r.status, 0) << r.err << "\nprobe: " << ktest::read_file(shots + "/probe.out")
                               << ktest::read_file(shots + "/probe.err");
        const Rect window = line_rect(r.out, "window"), area = line_rect(r.out, "area"), at = line_rect(r.out, "at"),
                   screen = line_rect(r.out, "screen");
        ASSERT_GT(area.w, 0) << r.out;
        // The program and the X server agree where the form is.
        EXPECT_EQ(std::make_tuple(at.x, at.y, at.w, at.h), std::make_tuple(window.x, window.y, window.w, window.h))
            << r.out;
        // Its frame: a border of 1 and a title bar of 20 round it.
        const bool inside = window.x - 1 >= area.x && window.y - 20 >= area.y &&
                            window.x + window.w + 1 <= area.x + area.w && window.y + window.h + 1 <= area.y + area.h;
        if (c.outcome == fitted) {
            EXPECT_TRUE(inside) << r.out;
            // Each frame the window manager gave it after the probe's own
            // requests: none past the area, not even for a moment.
            std::stringstream in(r.out);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("placed ", 0) != 0) continue;
                Rect f;
                std::stringstream(line.substr(7)) >> f.x >> f.y >> f.w >> f.h;
                EXPECT_TRUE(f.x >= area.x && f.y >= area.y && f.x + f.w <= area.x + area.w &&
                            f.y + f.h <= area.y + area.h)
                    << line << "\n" << r.out;
            }
        } else if (c.outcome == docked) {
            // At the screen's right edge by its frame, as high as the work area.
            EXPECT_EQ(window.x + window.w + 1, screen.x + screen.w) << r.out;
            EXPECT_EQ(window.y - 20, area.y) << r.out;
            EXPECT_EQ(window.y + window.h + 1, area.y + area.h) << r.out;
        } else {
            EXPECT_EQ(window.w, area.w + 300) << r.out;
            EXPECT_EQ(window.h, area.h + 200) << r.out;
        }
        // A strip shown ends on the right and bottom edges of the work area
        // the root tells last, without a turn of its own since.
        if (const Rect strip = line_rect(r.out, "strip"); strip.w > 0) {
            const Rect root = line_rect(r.out, "workarea");
            const auto corner = [](const Rect& a) { return std::make_pair(a.x + a.w, a.y + a.h); };
            EXPECT_EQ(corner(root), corner(area)) << r.out;
            EXPECT_EQ(corner(strip), corner(root)) << r.out;
        }
    }
}
