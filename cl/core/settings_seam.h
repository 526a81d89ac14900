// Temporary: what the saved accounts take from the settings, the start-up
// files and the data folders until those land here.
#pragma once

#include "core/paths.h"  // FileUser

#include <string>

namespace cl {

struct SettingsSeam {
    std::string host_match = ":8132";
    std::string default_user, default_pass;
    bool set_windows_username = false;
    std::string default_font_name;
    int default_font_size = 0;
};
SettingsSeam& settings_seam();

inline std::string CurrentHostMatch() { return settings_seam().host_match; }
inline std::string DefaultUserName() { return settings_seam().default_user; }
inline std::string DefaultPassword() { return settings_seam().default_pass; }
inline bool SettingSetWindowsUsername() { return settings_seam().set_windows_username; }
inline std::string SettingDefaultFontName() { return settings_seam().default_font_name; }
inline int SettingDefaultFontSize() { return settings_seam().default_font_size; }

}  // namespace cl
