// The listening group (see MivraListeningGroup.h).
#include "net/MivraListeningGroup.h"

#include "core/log.h"
#include "core/reply.h"
#include "net/cons_calls.h"

namespace cl {

MivraListeningGroup::MivraListeningGroup() {
    LogMemoryNew("MivraListeningGroup");
    timer = net::loop().make_timer([this]() { TimerCall(); });
    LogMemoryNew("ListeningGroupTimer");
}

MivraListeningGroup::~MivraListeningGroup() {
    timer->stop();
    timer.reset();
    LogMemoryDelete("ListeningGroupTimer");
    // No queued or running request may answer a destroyed group.
    TMain::CancelConnectionWithCallback(package, this, false);
    LogMemoryDelete("MivraListeningGroup");
}

void MivraListeningGroup::MeGotMid(int mid) {
    if (mid > last_me_mid) last_me_mid = mid;
}

void MivraListeningGroup::HimGotMid(int mid) {
    if (mid > last_him_mid) last_him_mid = mid;
}

void MivraListeningGroup::GroupGotMid(int mid) {
    if (mid > last_group_mid) last_group_mid = mid;
}

void MivraListeningGroup::CallMeInX(int milliseconds, GroupTimerFn fn, void* context) {
    timer_callback = {fn, context};
    timer->set_interval(milliseconds);
    timer->start();
}

void MivraListeningGroup::TimerCall() {
    timer->stop();
    if (timer_callback) timer_callback.fn(timer_callback.context, hid, id, is_group);
}

void MivraListeningGroup::package(void* self, const std::string& header, const std::string& body) {
    auto* g = static_cast<MivraListeningGroup*>(self);
    std::string text = body;
    if (header.empty() || !SuccessNoSpecials(text)) {
        g->joined = false;
        // The failure callback may destroy the group: nothing touches it afterwards.
        ConsCallback<GroupReplyFn> failure = g->failure_callback;
        if (failure) failure.fn(failure.context, g->hid, g->id, g->is_group, header, text);
        return;
    }
    g->joined = true;
    ConsCallback<GroupReplyFn> success = g->success_callback;
    if (success) success.fn(success.context, g->hid, g->id, g->is_group, header, body);
}

}  // namespace cl
