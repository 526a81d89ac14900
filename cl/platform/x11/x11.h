// The system's services on Linux, each in its own file of this folder;
// use_system() (system_x11.cpp) puts them in place.
#pragma once

#include "core/folders.h"
#include "core/online.h"
#include "core/registry.h"
#include "core/shell_exec.h"
#include "core/desktop.h"
#include "core/instance.h"
#include "core/sound.h"
#include "core/hotkeys.h"
#include "core/idle.h"
#include "core/tray.h"
#include "core/sendto.h"
#include "core/process.h"
#include "core/trash.h"

#include <xcb/xcb.h>

namespace cl::platform {

Folders& x11_folders();    // folders_x11.cpp
Online& x11_online();      // online_x11.cpp
Registry& x11_registry();  // registry_file.cpp: registry.dat of the data folder
Shell& x11_shell();        // shell_x11.cpp
Instance& x11_instance();  // instance_x11.cpp
Shutdown& x11_shutdown();  // shutdown_x11.cpp
Desktop& x11_desktop();    // desktop_x11.cpp
Sound& x11_sound();        // sound_x11.cpp
HotKeys& x11_hot_keys();   // hotkeys_x11.cpp
Idle& x11_idle();          // idle_x11.cpp
Tray& x11_tray();          // tray_x11.cpp
SendTo& x11_sendto();      // sendto_x11.cpp
Process& x11_process();    // process_x11.cpp
Trash& x11_trash();        // trash_x11.cpp

// An fcntl write lock on the file (made 0600 when missing), held while the
// descriptor stays open; -1 when another process holds it or it cannot be opened.
int x11_take_lock(const std::string& path);  // instance_x11.cpp

// A connection of its own to the X server of $DISPLAY (c null without one,
// possibly in error) and its default screen, null when there is none.
xcb_screen_t* x11_connect(xcb_connection_t*& c);  // desktop_x11.cpp

}  // namespace cl::platform
