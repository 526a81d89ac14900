// The user's input on the X server of $DISPLAY, over a connection of its own
// (made on first use): the pointer's position on the root window, and a
// counter that moves whenever the screensaver extension's idle time shows
// input since the last reading. The extension counts pointer and key input
// alike. Without an X server or the extension there is no counter.
#include "platform/x11/x11.h"

#include <chrono>
#include <cstdlib>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace cl::platform {

namespace {

// Readings taken a second apart differ by a few milliseconds of scheduling
// alone; input moves the last-input time by more.
constexpr std::int64_t kJitterMs = 50;

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class X11Idle : public Idle {
public:
    ~X11Idle() override {
        if (c_) xcb_disconnect(c_);
    }

    bool cursor_pos(int& x, int& y) override {
        if (!open()) return false;
        xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        if (!r) return false;
        x = r->root_x;
        y = r->root_y;
        std::free(r);
        return true;
    }

    bool key_count(std::int32_t& count) override {
        if (!open() || !saver_) return false;
        xcb_screensaver_query_info_reply_t* r =
            xcb_screensaver_query_info_reply(c_, xcb_screensaver_query_info(c_, root_), nullptr);
        if (!r) return false;
        std::int64_t last_input = monotonic_ms() - static_cast<std::int64_t>(r->ms_since_user_input);
        std::free(r);
        if (have_last_ && last_input > last_input_ + kJitterMs) counter_++;
        if (!have_last_ || last_input > last_input_ + kJitterMs) last_input_ = last_input;
        have_last_ = true;
        count = counter_;
        return true;
    }

private:
    bool open() {
        if (c_ || tried_) return screen_ != nullptr;
        tried_ = true;
        screen_ = x11_connect(c_);
        if (!screen_) return false;
        root_ = screen_->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_screensaver_id);
        saver_ = ext && ext->present;
        return true;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    bool tried_ = false, saver_ = false, have_last_ = false;
    std::int64_t last_input_ = 0;
    std::int32_t counter_ = 0;
};

}  // namespace

Idle& x11_idle() {
    static X11Idle idle;
    return idle;
}

}  // namespace cl::platform
