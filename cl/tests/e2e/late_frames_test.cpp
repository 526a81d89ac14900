// A form the program grows past the work area on a real X server whose
// window manager sizes the frame round a window late (kestrum-late-frames,
// as openbox under load does): the form read its frame while the frame was
// 1x1 pixels, or of its full size at the window's own place, and Qt's
// widget kept that frame until the window moved. The grown form is fitted
// inside the screen all the same, whether it grew once framed or before;
// one the person sizes past the area keeps that size. Nor does a fit take
// the place Qt's platform window holds when the widget holds another (a
// configure notice taken, its event not yet delivered): sized alone, the
// window went back to that place.
// The shots stay in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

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
    struct Case {
        const char* name;
        bool fitted;  // else it keeps the size it was given
    } cases[] = {{"framed", true}, {"held", true}, {"sized", true}, {"stale", true}, {"person", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shots = base + "/" + c.name;
        auto r = e2e::run_script("late_frames.sh", {ktest::bin_dir(), shots, c.name});
        std::cout << r.out;
        ASSERT_FALSE(r.timed_out) << r.err;
        ASSERT_EQ(r.status, 0) << r.err << "\nprobe: " << ktest::read_file(shots + "/probe.out")
                               << ktest::read_file(shots + "/probe.err");
        const Rect window = line_rect(r.out, "window"), area = line_rect(r.out, "area"), at = line_rect(r.out, "at");
        ASSERT_GT(area.w, 0) << r.out;
        // The program and the X server agree where the form is.
        EXPECT_EQ(std::make_tuple(at.x, at.y, at.w, at.h), std::make_tuple(window.x, window.y, window.w, window.h))
            << r.out;
        // Its frame: a border of 1 and a title bar of 20 round it.
        const bool inside = window.x - 1 >= area.x && window.y - 20 >= area.y &&
                            window.x + window.w + 1 <= area.x + area.w && window.y + window.h + 1 <= area.y + area.h;
        if (c.fitted) {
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
        } else {
            EXPECT_EQ(window.w, area.w + 300) << r.out;
            EXPECT_EQ(window.h, area.h + 200) << r.out;
        }
    }
}
