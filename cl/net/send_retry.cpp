/*
 * Schedules a message's resend on the CallMe list and keeps at most one pending, since each new
 * schedule first cancels the old one.
 */
#include "net/send_retry.h"

#include "core/prefs.h"
#include "core/text.h"
#include "net/deferred.h"

namespace cl {

namespace {
constexpr int kRetrySeconds = 15;
}

int SendRetry::AfterFailure(bool visible, bool answered, bool saving_draft) {
    const TPreferences& p = Prefs();
    if (!visible || !p.send_retry || answered || saving_draft) return -1;
    int delay = kRetrySeconds;
    if (p.immediate_reconnect && !retry_now_used) {
        retry_now_used = true;
        delay = 0;
    }
    // Without this, two failures in a row would leave two resends queued.
    Cancel();
    pending_ = true;
    CallMeIn2(Fire, this, delay);
    return delay;
}

void SendRetry::Cancel() {
    if (!pending_) return;
    CallMeCancel2(Fire, this);
    pending_ = false;
}

std::string SendRetry::Notice(int delay) {
    return LangAnsiStringf("Will retry every %d seconds unless you edit the message", delay);
}

void SendRetry::Fire(void* self) {
    auto* retry = static_cast<SendRetry*>(self);
    // Cleared before resend_ runs, so that a failure reported from inside it can schedule anew and
    // keep its mark.
    retry->pending_ = false;
    if (retry->resend_) retry->resend_();
}

}  // namespace cl
