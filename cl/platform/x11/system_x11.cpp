#include "platform/system.h"

#include "platform/x11/x11.h"

namespace cl::platform {

void use_system() {
    set_system_folders(&x11_folders());
    set_system_online(&x11_online());
    set_system_registry(&x11_registry());
    set_system_shell(&x11_shell());
    set_system_instance(&x11_instance());
    set_system_shutdown(&x11_shutdown());
    set_system_desktop(&x11_desktop());
    set_system_sound(&x11_sound());
    set_system_hot_keys(&x11_hot_keys());
    set_system_idle(&x11_idle());
    set_system_tray(&x11_tray());
    set_system_sendto(&x11_sendto());
    set_system_process(&x11_process());
    set_system_trash(&x11_trash());
}

}  // namespace cl::platform
