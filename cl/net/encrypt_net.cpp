// The connection manager's side of the own key and certificate.
#include "core/encrypt_keys.h"
#include "net/MivraConsManager.h"
#include "net/capabilities.h"
#include "net/prompts.h"
#include "net/tcplib.h"

namespace cl {

// Fills the table of hooks that the key code calls back through. The lambdas capture nothing and
// ask cons_manager() again on each call, so the login reads as empty while that returns null and
// follows whichever manager is set later.
void InstallEncryptKeyHooks() {
    encrypt_key_hooks& h = EncryptKeyHooks();
    h.login_user = [] {
        MivraConsManager* m = cons_manager();
        return m ? m->login_user : std::string();
    };
    h.login_password = [] {
        MivraConsManager* m = cons_manager();
        return m ? m->login_password : std::string();
    };
    h.server_cert = [] { return TMain_Menu::ServerSideValues().cert; };
    h.doing_callback = [] { return tcp_doing_callback() != 0; };
    h.wrap = [](const std::string& text) { return TMain::ConfirmWrapMessage(text); };
}

}  // namespace cl
