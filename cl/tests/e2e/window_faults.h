// The widget report's lines read back (cl/tests/hooks/widget_report.cpp):
// what a report says wrong of a window, shared by the runs that check it.
#pragma once

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::vector<std::string> fields(const std::string& line) {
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
inline Rect rect(const std::string& text) {
    Rect r;
    std::stringstream(text) >> r.x >> r.y >> r.w >> r.h;
    return r;
}
inline std::string show(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// What the report says wrong of the window of that title; "" when nothing.
// Captions are whole and no control covers a sibling at every font; `font`
// checks the font lines, `cut` the controls their panels cut (buttons and
// edits, and with `every` every control), `frame` the frame's place and the
// buttons off the screen.
inline std::string faults_of(const std::string& report, const std::string& title, bool font, bool cut,
                             bool every = false, bool frame = true) {
    std::stringstream in(report), faults;
    std::string line;
    bool seen = false;
    std::set<std::string> told;
    // The work area the window's lines give (the report's screen, one for all).
    std::optional<Rect> area;
    while (std::getline(in, line)) {
        auto f = fields(line);
        if (f.size() < 2 || f[1] != title) continue;
        std::string fault;
        if (f[0] == "window" && f.size() >= 6) {
            seen = true;
            area = rect(f[4]);
            if (!frame) continue;
            // A window docked to an edge lies in the strip it keeps for itself,
            // outside the work area, or hides past that edge but for a pixel.
            const Rect place = rect(f[3]), screen = rect(f[5]);
            const bool beside = place.x >= area->x + area->w || place.x + place.w <= area->x;
            const bool hidden_at_edge = place.x == screen.x + screen.w - 1 || place.x + place.w == screen.x + 1;
            const bool docked = beside && (place.inside(screen) || hidden_at_edge);
            if (!place.inside(*area) && !docked) fault = "frame " + show(place) + " not inside " + show(*area);
        } else if (frame && f[0] == "outside" && f.size() >= 4) {
            fault = "button " + f[2] + " off the screen at " + show(rect(f[3]));
        } else if (cut && f[0] == (every ? "hidden" : "clipped") && f.size() >= 5) {
            // A button or edit its panels cut where the window fits a small
            // screen at the forms' own font: nothing scrolls it into reach.
            fault = f[2] + " at " + show(rect(f[3])) + " cut to " + show(rect(f[4])) + " with nothing to scroll it in";
        } else if (font && f[0] == "font" && f.size() >= 5) {
            fault = "font of " + f[2] + ": " + f[3] + " " + f[4] + " px";
        } else if (f[0] == "overlap" && f.size() >= 4) {
            fault = f[2] + " overlaps " + f[3];
        } else if (f[0] == "cut" && f.size() >= 6) {
            fault = f[2] + " needs " + f[3] + " px, has " + f[4] + ": \"" + (f.size() > 5 ? f[5] : "") + "\"";
        } else if (f[0] == "covered" && f.size() >= 5 && !(area && rect(f[4]).inside(*area))) {
            // The notices stand in the work area's corner, above whatever the
            // person left there (the quick window just undocked, at the place
            // it was docked at); only the strip a docked window keeps beside
            // the work area must stay free of them.
            fault = f[2] + " under \"" + f[3] + "\" at " + show(rect(f[4]));
        } else if (f[0] == "low" && f.size() >= 6) {
            fault = f[2] + " needs " + f[3] + " px high, has " + f[4] + ": \"" + f[5] + "\"";
        }
        if (!fault.empty() && told.insert(fault).second) faults << "\n  " << fault;
    }
    if (!seen) return "\n  never reported";
    return faults.str();
}

// The faults of every window a report shows, each window's under its
// title: its controls only, where the run moved or sized the windows itself.
inline std::string controls_faults(const std::string& report) {
    std::stringstream in(report), all;
    std::string line;
    std::set<std::string> titles;
    while (std::getline(in, line)) {
        const auto f = fields(line);
        if (f.size() >= 2 && f[0] == "window" && titles.insert(f[1]).second)
            if (const std::string faults = faults_of(report, f[1], false, true, true, false); !faults.empty())
                all << "\n\"" << f[1] << "\":" << faults;
    }
    if (titles.empty()) return "\n  no window reported";
    return all.str();
}

}  // namespace e2e
