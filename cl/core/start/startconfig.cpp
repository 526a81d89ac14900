// The start-up configuration files and the program name (see startconfig.h).
#include "core/startconfig.h"

#include "core/files.h"
#include "core/fonts.h"
#include "core/trace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace cl {

namespace {

constexpr const char* kDefaultProgramName = "Kestrum";
constexpr size_t kProgramNameMax = 99;
constexpr size_t kPieceMax = 998;

struct StartValues {
    std::string host_port, language, run_process, run_process_checked, no_server_change;
    std::string default_user, default_pass, default_background_image, default_background_adjust;
    std::string font_name, font_name2;
    int font_size = 0, font_size2 = 0;
    int test_activate2 = 0;
    int default_ssl_port = 8133;
    int default_use_ssl = 1;
    bool user_data_in_profile = false;
    bool set_windows_user_name = false;
};

StartValues values;
// Before the reader runs the product's name serves, so that a data folder
// asked for early (a test, a tool) is never nameless.
std::string program_name = kDefaultProgramName;
std::string folder_read;  // the folder of the last ConfigIniReadIn

}  // namespace

int StrToIntDef(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return fallback;
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9') return fallback;
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno || v > INT_MAX || v < INT_MIN) return fallback;
    return static_cast<int>(v);
}

namespace {

bool is_delim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void apply_setting(const std::string& key, const std::string& value) {
    StartValues& v = values;
    if (key == "host_port") v.host_port = value;
    else if (key == "language") v.language = value;
    else if (key == "program_name") SetProgramName(value);
    else if (key == "run_process") v.run_process = value;
    else if (key == "run_process_checked") v.run_process_checked = value;
    else if (key == "no_server_change") v.no_server_change = value;
    else if (key == "default_font_name") SetDefaultFont(v.font_name = value);
    else if (key == "default_font_name2") SetDefaultFont2(v.font_name2 = value);
    else if (key == "default_font_size") SetDefaultFontSize(v.font_size = StrToIntDef(value, 0));
    else if (key == "default_font_size2") SetDefaultFontSize2(v.font_size2 = StrToIntDef(value, 0));
    else if (key == "install_font") InstallFont(value, true);
    else if (key == "default_user") v.default_user = value;
    else if (key == "default_pass") v.default_pass = value;
    else if (key == "default_background_image") v.default_background_image = value;
    else if (key == "default_background_adjust") v.default_background_adjust = value;
    else if (key == "test_activate2") v.test_activate2 = StrToIntDef(value, 0);
    else if (key == "default_ssl_port") v.default_ssl_port = StrToIntDef(value, 8133);
    else if (key == "default_use_ssl") v.default_use_ssl = StrToIntDef(value, 1);
    else if (key == "default_user_data_in_profile_directory") v.user_data_in_profile = StrToIntDef(value, 1) != 0;
    else if (key == "default_set_windows_user_name") v.set_windows_user_name = StrToIntDef(value, 1) != 0;
}

// One line (a piece of at most 998 characters without its line break).
void read_line(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t k = i;
    while (k < line.size() && !is_delim(line[k])) k++;
    if (k == i || k >= line.size()) return;  // no key, or a key alone
    std::string key = line.substr(i, k - i);
    std::string value = line.substr(k + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    if (value.empty()) return;
    apply_setting(key, value);
}

}  // namespace

int ConfigIniRead() { return ConfigIniReadIn(GetExePath()); }

int ConfigIniReadIn(const std::string& folder) {
    CL_FN_HERE();
    folder_read = folder;
    SetProgramName(GetProgramNameFromDisk());
    for (const char* name : {"config0.ini", "config1.ini", "config.ini"}) ConfigIniReadFile(name, false);
    return 1;
}

bool ConfigIniReadFile(const std::string& name, bool remove) {
    CL_FN_HERE();
    std::string path = folder_read + name;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            read_line(line);
            line.clear();
            continue;
        }
        line += static_cast<char>(c);
        // A longer line goes on as a line of its own.
        if (line.size() == kPieceMax) {
            read_line(line);
            line.clear();
        }
    }
    if (!line.empty()) read_line(line);
    std::fclose(f);
    if (remove) ::unlink(path.c_str());
    return true;
}

void ConfigIniReset() {
    values = StartValues{};
    program_name = kDefaultProgramName;
    folder_read.clear();
}

std::string ConfigIniDefaultHostPort() { return values.host_port; }
std::string ConfigIniDefaultLang() { return values.language; }
std::string ConfigIniDefaultRunProcess() { return values.run_process; }
std::string ConfigIniDefaultRunProcessChecked() { return values.run_process_checked; }
bool NoServerChange() { return values.no_server_change == "true" || values.no_server_change == "1"; }
std::string DefaultUserName() { return values.default_user; }
std::string DefaultPassword() { return values.default_pass; }
std::string DefaultBackgroundImage() {
    std::string v = values.default_background_image.substr(0, 999);
    // "2": on when the display has no palette; X displays here are true colour.
    if (!v.empty() && v[0] == '2') v[0] = '1';
    return v;
}
std::string DefaultBackgroundAdjust() { return values.default_background_adjust; }
int TestActivate2() { return values.test_activate2; }
int ConfigIniDefaultSSLPort() { return values.default_ssl_port; }
bool ConfigIniUseSSL() { return values.default_use_ssl != 0; }
bool DefaultUserDataInProfileDirectory() { return values.user_data_in_profile; }
bool DefaultSetWindowsUserName() { return values.set_windows_user_name; }
std::string DefaultFontName() { return values.font_name; }
std::string DefaultFontName2() { return values.font_name2; }
int DefaultFontSize() { return values.font_size; }
int DefaultFontSize2() { return values.font_size2; }

std::string ProgramName() { return program_name; }
const char* CProgramName() { return program_name.c_str(); }
void SetProgramName(const std::string& name) { program_name = name.substr(0, kProgramNameMax); }
std::string DefaultProgramName() { return kDefaultProgramName; }

std::string ProgramNameReplace(const std::string& text) {
    return TextReplace(text, DefaultProgramName(), ProgramName());
}

std::string TextReplace(const std::string& text, const std::string& from, const std::string& to) {
    constexpr size_t kMax = 49994;
    std::string out;
    size_t i = 0;
    while (i < text.size() && i < kMax) {
        if (!from.empty() && text.compare(i, from.size(), from) == 0) {
            if (out.size() + to.size() > kMax) break;
            out += to;
            i += from.size();
        } else {
            if (out.size() + 1 > kMax) break;
            out += text[i++];
        }
    }
    return out;
}

std::string GetFileValue(const std::string& pattern, bool remove) {
    CL_FN_HERE();
    // The pattern is a prefix, '*' and a suffix; no log or trace call here,
    // the data folder is not named yet.
    size_t star = pattern.find('*');
    std::string prefix = pattern.substr(0, star);
    std::string suffix = star == std::string::npos ? "" : pattern.substr(star + 1);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder_read.empty() ? "." : folder_read.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
            std::string n = d->d_name;
            if (n.size() >= prefix.size() + suffix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
                n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > 9) names.resize(9);
    if (remove)
        for (const auto& n : names) ::unlink((folder_read + n).c_str());
    if (names.empty()) return "";
    const std::string& first = names.front();
    if (first.size() <= 20) return "";
    size_t dat = first.find(".dat", 20);
    if (dat == std::string::npos) return "";
    std::string value = first.substr(20, dat - 20);
    if (!value.empty() && value[0] == ' ') return "";
    return value;
}

std::string GetProgramNameFromDisk() {
    std::string value = GetFileValue("name_______________x*.dat", false);
    if (value.empty()) return kDefaultProgramName;
    return value.substr(0, value.find('_'));
}

}  // namespace cl
