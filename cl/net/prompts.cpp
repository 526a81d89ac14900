/*
 * Keeps the certificate questions that wait for an answer and ties each to its box in the notice
 * queue by a serial number. AddModalMessage stores a message, then either the hook answers it at
 * once or a box is queued whose buttons lead through AnswerBySerial to AnswerModalMessage.
 * Answering and dropping both take the message off the shared list and release its value. Two
 * small relays hand text wrapping and the plain-connection offer to handlers set elsewhere.
 */
#include "net/prompts.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/paths.h"

#include <algorithm>

namespace cl {

namespace TMain {
namespace {
std::function<std::string(const std::string&, int)> confirm_wrap;
}
std::string ConfirmWrapMessage(const std::string& text) { return confirm_wrap ? confirm_wrap(text, 400) : text; }
void SetConfirmWrapHandler(std::function<std::string(const std::string&, int)> handler) {
    confirm_wrap = std::move(handler);
}
}  // namespace TMain

namespace TMain_Menu {
namespace {
ModalMessageHook modal_hook;
unsigned next_serial = 1;

// The box carries the serial and not an index, because indexes shift when an earlier message
// leaves: with serials 4, 5 and 6 waiting, answering 4 moves 6 from index 2 to 1. A serial that is
// no longer listed does nothing.
void AnswerBySerial(unsigned serial, int button) {
    std::vector<ModalMessage>& waiting = ModalMessages();
    for (size_t i = 0; i < waiting.size(); i++)
        if (waiting[i].serial == serial) {
            AnswerModalMessage(i, button);
            return;
        }
}

// A server's certificate: the first queue, shown at once. As on every
// question box the refusing answer ("No") comes first, takes the focus and
// is what closing the box answers, before login and while logged in alike.
void QueueQuestion(const ModalMessage& m) {
    ModalMessageParameters p;
    p.caption = m.title;
    p.text = m.text;
    // The box's first button is the message's button 1, so captions and callbacks must be crossed
    // together.
    p.button1_caption = m.button_text[1];
    p.button2_caption = m.button_text[0];
    unsigned serial = m.serial;
    p.button1_callback = [serial](void*) { AnswerBySerial(serial, 1); };
    p.button2_callback = [serial](void*) { AnswerBySerial(serial, 0); };
    p.focus_first = true;
    p.first_is_default = true;
    p.modal = true;
    p.show_now = true;
    p.kind = 0;
    p.ask_user = true;
    AddModalMessageDo(std::move(p));
}
void release(ModalMessage& m) {
    if (m.release) m.release(m.value);
    // Cleared so that a second call on the same message cannot release the value again.
    m.release = nullptr;
}
}  // namespace

std::vector<ModalMessage>& ModalMessages() {
    static std::vector<ModalMessage> waiting;
    return waiting;
}

std::function<void(const ModalMessage&)>& ModalMessageObserver() {
    static std::function<void(const ModalMessage&)> observer;
    return observer;
}

void SetModalMessageHook(ModalMessageHook hook) { modal_hook = std::move(hook); }

void AddModalMessage(ModalMessage message) {
    LogDebug("AddModalMessage [%s]", message.title.c_str());
    message.serial = next_serial++;
    if (ModalMessageObserver()) ModalMessageObserver()(message);
    ModalMessages().push_back(std::move(message));
    int button = modal_hook ? modal_hook(ModalMessages().back()) : -1;
    if (button == 0 || button == 1) AnswerModalMessage(ModalMessages().size() - 1, button);
    else if (!modal_hook) QueueQuestion(ModalMessages().back());
}

void AnswerModalMessage(size_t i, int button) {
    std::vector<ModalMessage>& waiting = ModalMessages();
    if (i >= waiting.size() || button < 0 || button > 1) return;
    // Moved out and erased before the button function runs, since that function may add or drop
    // messages and so shift or reallocate the list.
    ModalMessage m = std::move(waiting[i]);
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    if (m.button_fn[button]) m.button_fn[button](m.context, m.value);
    release(m);
}

void DropModalMessages(const void* context) {
    std::vector<ModalMessage>& waiting = ModalMessages();
    for (size_t i = 0; i < waiting.size();) {
        if (waiting[i].context != context) {
            i++;
            continue;
        }
        release(waiting[i]);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
}  // namespace TMain_Menu

namespace TLogin {
void NonSSLConnectionOK() {
    LogDebug("NonSSLConnectionOK");
    if (window_hooks().NonSSLConnectionOK) window_hooks().NonSSLConnectionOK();
}
void NonSSLConnectionOK2(void*, std::int32_t*) { NonSSLConnectionOK(); }
}  // namespace TLogin

}  // namespace cl
