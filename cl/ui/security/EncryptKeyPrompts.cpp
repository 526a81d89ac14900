/*
 * Connects the key code in core and the tick code in net to the windows by filling two tables of
 * hooks. SetEncryptKeyWindowHooks has to run before a hook is called. The password box can show
 * the settings for clearing the password, and the tick hooks read those same preferences afresh at
 * each call.
 */
#include "ui/security/EncryptKeyPrompts.h"

#include "core/encrypt_keys.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/text.h"
#include "net/ticks.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"

namespace cl {

namespace {

// The main menu window is the parent once it exists; until then the login window is.
QWidget* owner() {
    if (Main_MenuExists()) return Main_Menu();
    return ui::Login();
}

bool password_prompt(const std::string& title, const std::string& text, bool options, std::string& value) {
    TPreferences& prefs = Prefs();
    // The prompt gets pointers to these copies, so the preferences themselves stay unchanged while
    // the box is open.
    bool clear_on_idle = prefs.encrypt_clear_password != 0;
    bool clear_after = prefs.encrypt_clear_password_time_on != 0;
    const std::string idle_text =
        options ? alang_get("Clear password from memory when state is set to offline or idle") : std::string();
    const std::string time_text =
        options ? LangAnsiStringf("Clear password from memory after %d seconds", prefs.encrypt_clear_password_time)
                : std::string();
    value.clear();
    bool ok = TMain::ModalTextPrompt(true, value, owner(), title, text, alang_get("OK"), alang_get("Cancel"),
                                     idle_text, options ? &clear_on_idle : nullptr, false, time_text,
                                     options ? &clear_after : nullptr, false);
    // Preferences are saved only when a setting differs from its stored value. Without options the
    // prompt had null pointers, so there is nothing to store.
    if (options && (prefs.encrypt_clear_password != (clear_on_idle ? 1 : 0) ||
                    prefs.encrypt_clear_password_time_on != (clear_after ? 1 : 0))) {
        prefs.encrypt_clear_password = clear_on_idle ? 1 : 0;
        prefs.encrypt_clear_password_time_on = clear_after ? 1 : 0;
        TMain_Menu::SavePrefs();
    }
    return ok;
}

}  // namespace

void SetEncryptKeyWindowHooks() {
    encrypt_key_hooks& h = EncryptKeyHooks();
    h.password_prompt = password_prompt;
    h.show_encryption_prefs = [] { TMain_Menu::ShowEncryptionPrefs(); };
    // With no main menu window the notice counts as not shown, and the setter below does nothing.
    h.copy_key_notice_shown = [] { return Main_MenuExists() && Main_Menu()->LocalPrefs.copy_key_notice_shown != 0; };
    h.set_copy_key_notice_shown = [] {
        if (!Main_MenuExists()) return;
        Main_Menu()->LocalPrefs.copy_key_notice_shown = 1;
        TMain_Menu::SavePrefs();
    };
    // The key is forgotten a number of seconds after its password was typed.
    tick_hooks().ClearPasswordTimeOn = [] { return Prefs().encrypt_clear_password_time_on != 0; };
    tick_hooks().ClearPasswordTime = [] { return static_cast<int>(Prefs().encrypt_clear_password_time); };
    tick_hooks().ReadPasswordTime = [] { return static_cast<std::time_t>(encrypt_get_read_password_time()); };
    tick_hooks().FreePrivateKey = [] { encrypt_free_private_key(); };
}

}  // namespace cl
