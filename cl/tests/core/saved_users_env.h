// The saved accounts' tests: a fresh list, run, settings and login window,
// on a server of the given host key.
#pragma once

#include "core/config.h"
#include "core/folders.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "testsupport.h"

#include <string>

// The settings name the server of that key ("name:port"); the secure port
// is another, so the key is the address as it stands.
inline void UseServer(const std::string& key) {
    std::size_t colon = key.rfind(':');
    cl::Config.host = "http://" + key.substr(0, colon);
    cl::Config.port = std::stoi(key.substr(colon + 1));
    cl::Config.http_port_match = cl::Config.port;
    cl::Config.https_port_match = -1;
}

// The start-up files hold these lines.
inline void UseStartupLines(const std::string& lines) {
    ktest::TempDir program;
    ktest::write_file(program.file("config.ini"), lines);
    cl::ConfigIniReset();
    cl::ConfigIniReadIn(program.path() + "/");
}

inline void ResetSavedUsersState(const std::string& key) {
    cl::ConfigIniReset();
    cl::Config.Defaults();
    cl::Config.set_windows_username = false;
    UseServer(key);
    cl::SavedUsers().clear();
    cl::ResetSavedUsersRun();
    cl::TLogin::self() = cl::TLogin::Members{};
    cl::GetLoginAsUser();
    // A main window of 350 x 550 (message_from 100) on a 1024 x 768 work area.
    cl::DefaultsGeometrySource() = [] { return cl::prefs_geometry{0, 0, 1024, 768, 350, 550, 100}; };
    cl::main_host() = cl::server{};
    cl::platform::make_private_folder(cl::GetPath());
}
