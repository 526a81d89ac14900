// What the certificate prompts and the plain-HTTP check ask of the
// controller and the login window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace cl {

// ---- The controller's wrap of a question's text to 400 pixels in the
// question box's font, through the measure the controller sets; the text
// stays as it is while none is set.
namespace TMain {
std::string ConfirmWrapMessage(const std::string& text);
void SetConfirmWrapHandler(std::function<std::string(const std::string& text, int width)> handler);
}  // namespace TMain

// ---- A certificate question with two buttons: answered at once by a hook
// (tests, the probe) when one is set, else handed to the notice queue as a
// question the user must answer. A button calls
// fn(context, value); release(value) runs once when the message is answered
// or dropped; the queued notice of a dropped message does nothing.
namespace TMain_Menu {
using ModalButtonFn = void (*)(void* context, void* value);
struct ModalMessage {
    std::string title, text;
    std::string button_text[2];
    ModalButtonFn button_fn[2] = {};
    void* context = nullptr;
    void* value = nullptr;
    void (*release)(void* value) = nullptr;
    unsigned serial = 0;  // set when added: the queued notice finds it by this
};
void AddModalMessage(ModalMessage message);
// The messages still waiting for an answer, oldest first.
std::vector<ModalMessage>& ModalMessages();
// Presses button 0 or 1 of waiting message i (it leaves the list first).
void AnswerModalMessage(size_t i, int button);
// Drops the waiting messages whose context is this one (unanswered).
void DropModalMessages(const void* context);
// The hook's answer: 0 or 1 presses that button at once, -1 leaves it waiting.
using ModalMessageHook = std::function<int(const ModalMessage&)>;
void SetModalMessageHook(ModalMessageHook hook);
// Told of every message asked, before the hook (tests).
std::function<void(const ModalMessage&)>& ModalMessageObserver();
}  // namespace TMain_Menu

// The plain-HTTP check's deferred call: handed to the login window's
// secure-to-plain offer when a window has set it.
namespace TLogin {
void NonSSLConnectionOK();
void NonSSLConnectionOK2(void* data, std::int32_t* key);
}  // namespace TLogin

}  // namespace cl
