// The saved accounts' tests: a fresh list, run and login window, on a server
// of the given host key.
#pragma once

#include "core/folders.h"
#include "core/saved_users.h"
#include "core/settings_seam.h"
#include "core/standins.h"

#include <string>

inline void SettingsSeamHostMatch(const std::string& key) { cl::settings_seam().host_match = key; }

inline void ResetSavedUsersState(const std::string& key) {
    cl::settings_seam() = cl::SettingsSeam{};
    SettingsSeamHostMatch(key);
    cl::SavedUsers().clear();
    cl::ResetSavedUsersRun();
    cl::TLogin::fields() = cl::TLogin::Fields{};
    cl::GetLoginAsUser();
    cl::DefaultsGeometry() = cl::prefs_geometry{0, 0, 1024, 768, 350, 550, 100};
    cl::main_host() = cl::server{};
    cl::platform::make_private_folder(cl::GetPath());
}
