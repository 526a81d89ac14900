// Tray: the desktop's notification area, where the client keeps its one
// icon, and the receiver of that icon's clicks. The core declares the
// service; the platform layer implements it: platform/x11/tray_x11.cpp
// (QSystemTrayIcon, the pictures from platform/tray_pictures.h),
// platform/fake/tray_fake.h.
#pragma once

#include <functional>
#include <string>

namespace cl::platform {

// The identifier of the client's only icon.
inline constexpr int kTrayIconId = 123;

// Click types handed to the receiver.
enum TrayEvent { kTrayLeftDown = 1, kTrayRightDown = 2, kTrayLeftDouble = 3, kTrayRightDouble = 4 };

class Tray {
public:
    virtual ~Tray() = default;
    // Makes the receiver of the icons' clicks; false when there is none.
    virtual bool create(std::function<void(int type)> on_event) = 0;
    // Each answers whether the notification area took the call. image is
    // an index of the login window's tray pictures.
    virtual bool add(int id, int image, const std::string& tip) = 0;
    virtual bool modify(int id, int image, const std::string& tip) = 0;
    virtual bool remove(int id) = 0;
    // Drops the receiver and every icon still shown.
    virtual void destroy() = 0;
};

Tray& tray();
void set_tray(Tray* t);  // the caller keeps it alive; nullptr: the system's
void set_system_tray(Tray* t);

}  // namespace cl::platform
