/*
 * Connects the core's encryption and attachment checks to the windows by filling two shared tables
 * of hooks. EncryptHooksSet installs the functions and EncryptHooksClear puts empty tables back.
 * Both question hooks pass their answer through ButtonOf, so the core sees 1 for the first button
 * and 2 for the second, whatever numbering the box uses.
 */
#include "ui/main/MivraMainEncrypt.h"

#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <functional>
#include <memory>

namespace cl::ui {

namespace {

// The shared box answers 1 for its second button, 2 for the first.
int ButtonOf(int confirm_answer) { return confirm_answer == 1 ? 2 : 1; }

}  // namespace

void EncryptHooksSet(TMain_MenuForm* main) {
    encrypt_cert_hooks& h = EncryptCertHooks();
    h.post = [](const std::string& args, encrypt_cert_hooks::ReplyFn reply, void* context) {
        TMain::Post(args, nullptr, reply, context);
    };
    h.call_soon = [](std::function<void()> call) {
        TLogin::MakeCallSoonRun(std::move(call), __FILE__, __LINE__);
    };
    h.confirm = [](const std::string& text, const std::string& first, const std::string& second,
                   const std::string& check_text, bool* check, bool invert) {
        return ButtonOf(TMain::ShowConfirm(nullptr, text, first, second, check_text, check, invert));
    };
    h.wrap = [](const std::string& text) { return TMain::ConfirmWrapMessage(text); };
    // Keeps the raw pointer to the main window, so EncryptHooksClear has to run before that window
    // is destroyed.
    h.redo_headers = [main] { main->ReDoMessageHeaders(); };
    attachment_verify_hooks& a = AttachmentVerifyHooks();
    a.status_text = [](void* bar, const std::string& text) { StatusText(static_cast<StatusBar*>(bar), text); };
    a.confirm = [](const std::string& text, const std::string& first, const std::string& second) {
        return ButtonOf(TMain::ShowConfirm(nullptr, text, first, second));
    };
    a.add_ok_message_wrapped = [](const std::string& text) { TMain_Menu::AddOKMessageWrapped(text); };
}

void EncryptHooksClear() {
    // Assigning a fresh table resets every member at once, including the hook that holds the main
    // window's pointer.
    EncryptCertHooks() = encrypt_cert_hooks{};
    AttachmentVerifyHooks() = attachment_verify_hooks{};
}

}  // namespace cl::ui
