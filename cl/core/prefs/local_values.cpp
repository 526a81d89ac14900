#include "core/local_values.h"

#include "core/local_prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <iterator>
#include <utility>

namespace cl::TMain_Menu {

namespace {
// Each key has its own byte of the block; the order is the lookup's.
const std::pair<const char*, std::uint8_t local_prefs::*> kFlagSlots[] = {
    {"encrypt_no_cert_on_server", &local_prefs::encrypt_no_cert_on_server},
    {"encrypt_clear_password", &local_prefs::encrypt_clear_password},
    {"encrypt_save_to_disk", &local_prefs::encrypt_save_to_disk},
    {"encrypt_sign", &local_prefs::encrypt_sign},
    {"encrypt_messages", &local_prefs::encrypt_messages},
    {"encrypt_warn", &local_prefs::encrypt_warn},
    {"encrypt_check_keys_on_send", &local_prefs::encrypt_check_keys_on_send},
    {"encrypt_warn_download_certs", &local_prefs::encrypt_warn_download_certs},
    {"encrypt_warn_user_groups_changing", &local_prefs::encrypt_warn_user_groups_changing},
    {"command_line_sending_on", &local_prefs::command_line_sending_on},
    {"encrypt_clear_password_time_on", &local_prefs::encrypt_clear_password_time_on},
    {"lock_on_idle", &local_prefs::lock_on_idle},
    {"tool_show_friends_checkboxes", &local_prefs::tool_show_friends_checkboxes},
    {"tool_show_window_checkboxes", &local_prefs::tool_show_window_checkboxes},
    {"tool_show_buttons", &local_prefs::tool_show_buttons},
    {"tool_show_caption", &local_prefs::tool_show_caption},
};
static_assert(std::size(kFlagSlots) == 16);
}  // namespace

std::uint8_t* GetPrefPointer(const std::string& key) {
    CL_FN("TMain_Menu::GetPrefPointer");
    local_prefs* block = LocalPrefsBlock();
    if (!block) return nullptr;
    for (const auto& [name, slot] : kFlagSlots)
        if (key == name) return &(block->*slot);
    return nullptr;
}

std::int32_t* GetIntPrefPointer(const std::string& key) {
    CL_FN("TMain_Menu::GetIntPrefPointer");
    local_prefs* block = LocalPrefsBlock();
    if (!block || key != "encrypt_clear_password_time") return nullptr;
    return &block->encrypt_clear_password_time;
}

}  // namespace cl::TMain_Menu
