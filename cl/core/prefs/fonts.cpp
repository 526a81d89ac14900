#include "core/fonts.h"

#include "core/files.h"
#include "core/log.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace cl {

namespace {
std::string default_font, default_font2;
int default_size = 0, default_size2 = 0;
FontRegistrar registrar = nullptr;
}  // namespace

void SetDefaultFont(const std::string& name) { default_font = name; }
void SetDefaultFont2(const std::string& name) { default_font2 = name; }
void SetDefaultFontSize(int points) { default_size = points; }
void SetDefaultFontSize2(int points) { default_size2 = points; }
std::string GetDefaultFont() { return default_font; }
std::string GetDefaultFont2() { return default_font2; }
int GetDefaultFontSize() { return default_size; }
int GetDefaultFontSize2() { return default_size2; }

void FontDefaultsReset() {
    default_font.clear();
    default_font2.clear();
    default_size = default_size2 = 0;
}

int ClampMessageFontHeight(int height) {
    if (height >= -5) return -11;
    if (height < -16) return -16;
    return height;
}

int FontHeightForPoints(int points, int dpi) {
    // MulDiv: the product in 64 bits, rounded half away from zero.
    std::int64_t p = static_cast<std::int64_t>(points) * dpi;
    std::int64_t q = (std::llabs(p) + 36) / 72;
    return static_cast<int>(p < 0 ? q : -q);
}

std::string RemoveAnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < 999; i++) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                i++;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string DoubleAnds(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 998) break;
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

void SetFontRegistrar(FontRegistrar r) { registrar = r; }

std::string UserFontsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return std::string(data) + "/fonts";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/fonts";
    return "";
}

bool InstallFont(const std::string& path_in, bool copy) {
    const std::string path = path_in.substr(0, 259);
    LogError("InstallFont(%s,%d)", path.c_str(), copy ? 1 : 0);
    std::string target = path;
    if (copy) {
        const std::string folder = UserFontsFolder();
        if (folder.empty()) {
            LogError("InstallFont1 failed");
            return false;
        }
        target = folder + "/" + lib_file_name(path.c_str());
        if (lib_exists(target.c_str())) {
            LogError("font already exists(%s)", target.c_str());
            return false;
        }
        // Through a synced temporary file, so a copy that failed half-way
        // never stands in the folder as an installed font.
        std::string data;
        if (!LoadFile(path, data) || !SaveFile(target, data)) {
            LogError("copy failed");
            return false;
        }
    }
    if (registrar && registrar(target)) return true;
    LogDebug("addfont failed");
    return false;
}

}  // namespace cl
