// Stand-ins for the client languages and the appearance module (see standins_looks.h).
#include "core/standins_looks.h"

#include "core/log.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace cl {

namespace {
LooksCallsType calls;
std::string lang_host;
std::map<int, std::function<void()>> lang_windows;
int next_lang_window = 1;
BackgroundImageType live_images;
std::string default_font;
int default_font_size = 0;
}  // namespace

LooksCallsType& LooksCalls() { return calls; }

void LooksReset() {
    calls = LooksCallsType{};
    lang_host.clear();
    live_images = BackgroundImageType{};
    default_font.clear();
    default_font_size = 0;
}

// ---- Until the client languages land.

bool lang_do_change() { return true; }

void lang_init() {
    CL_FN_HERE();
    calls.lang_init++;
}

bool lang_set_host(const std::string& key) {
    CL_FN_HERE();
    calls.lang_hosts.push_back(key);
    if (key == lang_host) return false;
    lang_host = key;
    return true;
}

void lang_set_name(const std::string& name) {
    CL_FN_HERE();
    calls.lang_names.push_back(name);
}

void lang_changed() {
    CL_FN_HERE();
    calls.lang_changed++;
    // A routine may add or remove windows: walk a copy.
    auto windows = lang_windows;
    for (auto& [id, do_lang] : windows)
        if (lang_windows.count(id)) do_lang();
}

int LangWindowAdd(std::function<void()> do_lang) {
    int id = next_lang_window++;
    lang_windows[id] = std::move(do_lang);
    return id;
}

void LangWindowRemove(int id) { lang_windows.erase(id); }

// ---- Until the appearance module lands.

void ColorSchemeSetImages(const BackgroundImageType& b) {
    CL_FN_HERE();
    calls.set_images.push_back(b);
    live_images = b;
}

BackgroundImageType ColorSchemeGetBackgroundImage() { return live_images; }

void SetDefaultFont(const std::string& name) { default_font = name; }
void SetDefaultFontSize(int points) { default_font_size = points; }
std::string GetDefaultFont() { return default_font; }
int GetDefaultFontSize() { return default_font_size; }

void FontChangeCheck() {
    CL_FN_HERE();
    calls.font_change_checks++;
}

bool ColorSchemeApply() {
    CL_FN_HERE();
    calls.scheme_applies++;
    return false;
}

bool ColorSchemeCancel() {
    CL_FN_HERE();
    calls.scheme_cancels++;
    return false;
}

}  // namespace cl
