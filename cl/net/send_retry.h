// The timed resend of an instant message whose request got no answer. The
// server knows a resent message by its client_mid, so a resend after a lost
// answer is not delivered twice.
#pragma once

#include <functional>
#include <string>

namespace cl {

class SendRetry {
public:
    explicit SendRetry(std::function<void()> resend) : resend_(std::move(resend)) {}
    SendRetry(const SendRetry&) = delete;
    SendRetry& operator=(const SendRetry&) = delete;
    ~SendRetry() { Cancel(); }

    // After a failed reply: schedules the resend when the window is visible,
    // preference send_retry is on, no answer came and no draft was being
    // saved. The delay is 15 seconds, or 0 the first time with preference
    // immediate_reconnect on. Returns the delay, or -1 when none is scheduled.
    int AfterFailure(bool visible, bool answered, bool saving_draft);
    // An edit, a new send or the window's end: the resend goes.
    void Cancel();
    bool Pending() const { return pending_; }
    // The one resend without delay has been used (for the window's life).
    bool retry_now_used = false;

    // What the second status panel gets appended (translated).
    static std::string Notice(int delay);

private:
    static void Fire(void* self);
    std::function<void()> resend_;
    bool pending_ = false;
};

}  // namespace cl
