// Folders: where the client keeps its files. On Linux the data folder
// "${XDG_DATA_HOME:-~/.local/share}/<program name>/" (0700) takes every file
// the client writes; the program folder holds only shipped files.
// The core declares the service and calls through it; the platform layer
// implements it: platform/x11/folders_x11.cpp (the system's, put in place by
// platform::use_system(), platform/system.h), platform/fake/folders_fake.h.
#pragma once

#include <string>

namespace cl::platform {

class Folders {
public:
    virtual ~Folders() = default;
    // The data folder with its trailing '/'; not created here.
    virtual std::string data() const = 0;
    // The running program's folder with its trailing '/'.
    virtual std::string program() const = 0;
    // "$XDG_RUNTIME_DIR/<program name>/", empty when XDG_RUNTIME_DIR is unset.
    virtual std::string runtime() const = 0;
    // The user's home folder without a trailing '/'.
    virtual std::string home() const = 0;
};

// The folders in use: the system's unless a test set others.
Folders& folders();
// Puts f in use (the caller keeps it alive); nullptr goes back to the system's.
void set_folders(Folders* f);
// Names the system's folders (the platform layer does, at start).
void set_system_folders(Folders* f);

// Makes the folder and its missing parents; the folder itself gets mode 0700
// when it is made. True when it exists as a folder afterwards.
bool make_private_folder(const std::string& path);

}  // namespace cl::platform
