// The pictures the system's tray shows by image index: the login window
// hands over its tray pictures before the first icon is added.
#pragma once

#include <QIcon>
#include <functional>

namespace cl::platform {

void set_tray_pictures(std::function<QIcon(int image)> pictures);

}  // namespace cl::platform
