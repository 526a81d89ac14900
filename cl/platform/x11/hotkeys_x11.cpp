// System-wide hot keys on the X server of $DISPLAY: each combination is
// grabbed on the root window over a connection of our own (made on the first
// grab), four times, so that Num Lock and Caps Lock do not hide the press.
// Its key presses come to the loop through the connection's descriptor.
// Without an X server (or on Wayland) every grab is refused.
#include "platform/x11/x11.h"

#include "core/log.h"
#include "net/loop.h"

#include <cstdlib>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace cl::platform {

namespace {

// The keysym that types a virtual key on a US keyboard; 0 for none.
xcb_keysym_t KeysymOf(int vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<xcb_keysym_t>('a' + (vk - 'A'));
    if (vk >= '0' && vk <= '9') return static_cast<xcb_keysym_t>(vk);
    if (vk >= 0x60 && vk <= 0x69) return static_cast<xcb_keysym_t>(0xffb0 + (vk - 0x60));  // keypad digits
    if (vk >= 0x70 && vk <= 0x87) return static_cast<xcb_keysym_t>(0xffbe + (vk - 0x70));  // F1-F24
    static const std::map<int, xcb_keysym_t> named = {
        {0x08, 0xff08}, {0x09, 0xff09}, {0x0D, 0xff0d}, {0x13, 0xff13}, {0x1B, 0xff1b}, {0x20, 0x0020},
        {0x21, 0xff55}, {0x22, 0xff56}, {0x23, 0xff57}, {0x24, 0xff50}, {0x25, 0xff51}, {0x26, 0xff52},
        {0x27, 0xff53}, {0x28, 0xff54}, {0x2C, 0xff61}, {0x2D, 0xff63}, {0x2E, 0xffff}, {0x6A, 0xffaa},
        {0x6B, 0xffab}, {0x6D, 0xffad}, {0x6E, 0xffae}, {0x6F, 0xffaf}, {0xBA, 0x003b}, {0xBB, 0x003d},
        {0xBC, 0x002c}, {0xBD, 0x002d}, {0xBE, 0x002e}, {0xBF, 0x002f}, {0xC0, 0x0060}, {0xDB, 0x005b},
        {0xDC, 0x005c}, {0xDD, 0x005d}, {0xDE, 0x0027},
    };
    auto it = named.find(vk);
    return it == named.end() ? 0 : it->second;
}

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;

class X11HotKeys : public HotKeys {
public:
    bool grab(int id, unsigned modifiers, int vk) override {
        ungrab(id);
        xcb_keysym_t sym = KeysymOf(vk);
        if (!sym || !open()) return false;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, sym);
        xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        if (code == XCB_NO_SYMBOL) return false;
        std::uint16_t mods = 0;
        if (modifiers & kModShift) mods |= XCB_MOD_MASK_SHIFT;
        if (modifiers & kModControl) mods |= XCB_MOD_MASK_CONTROL;
        if (modifiers & kModAlt) mods |= XCB_MOD_MASK_1;
        bool ok = true;
        for (std::uint16_t e : lock_variants()) {
            xcb_void_cookie_t ck = xcb_grab_key_checked(c_, 1, root_, static_cast<std::uint16_t>(mods | e), code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* err = xcb_request_check(c_, ck)) {
                LogDebug("xcb_grab_key(%d,%d)=error %d", static_cast<int>(code), static_cast<int>(mods | e),
                         static_cast<int>(err->error_code));
                std::free(err);
                ok = false;
            }
        }
        Grab g{code, mods};
        if (!ok) {
            release(g);
            return false;
        }
        grabs_[id] = g;
        // Events read while waiting for the checks wait in xcb's queue.
        net::loop().post([this] { drain(); });
        return true;
    }

    void ungrab(int id) override {
        auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        Grab g = it->second;
        grabs_.erase(it);
        // Another id may hold the same combination (a failed re-grab keeps none).
        for (const auto& [other, h] : grabs_)
            if (h.code == g.code && h.mods == g.mods) return;
        release(g);
    }

    void set_on_press(std::function<void(int id)> on_press) override { on_press_ = std::move(on_press); }

private:
    struct Grab {
        xcb_keycode_t code = 0;
        std::uint16_t mods = 0;
    };

    // The lock states a press may come with: none, Caps Lock, Num Lock, both.
    std::vector<std::uint16_t> lock_variants() const {
        std::vector<std::uint16_t> v = {0, XCB_MOD_MASK_LOCK};
        if (num_lock_) {
            v.push_back(num_lock_);
            v.push_back(static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_));
        }
        return v;
    }

    bool open() {
        if (c_) return !xcb_connection_has_error(c_);
        if (tried_) return false;
        tried_ = true;
        xcb_screen_t* screen = x11_connect(c_);
        if (!screen) {
            LogError("Hot keys: no X server to grab them on");
            if (c_) xcb_disconnect(c_);
            c_ = nullptr;
            return false;
        }
        root_ = screen->root;
        syms_ = xcb_key_symbols_alloc(c_);
        num_lock_ = find_num_lock();
        net::loop().watch(xcb_get_file_descriptor(c_), net::kWatchRead, [this](int, int) { drain(); });
        return true;
    }

    // The modifier bit that Num Lock sets, 0 when no modifier carries it.
    std::uint16_t find_num_lock() {
        xcb_keycode_t* nl = xcb_key_symbols_get_keycode(syms_, kNumLockKeysym);
        std::uint16_t mask = 0;
        xcb_get_modifier_mapping_reply_t* m =
            xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr);
        if (m && nl) {
            xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(m);
            int per = m->keycodes_per_modifier;
            for (int mod = 0; mod < 8 && !mask; mod++)
                for (int k = 0; k < per && !mask; k++)
                    for (xcb_keycode_t* n = nl; *n != XCB_NO_SYMBOL; n++)
                        if (codes[mod * per + k] == *n) mask = static_cast<std::uint16_t>(1u << mod);
        }
        std::free(m);
        std::free(nl);
        return mask;
    }

    void release(const Grab& g) {
        for (std::uint16_t e : lock_variants()) xcb_ungrab_key(c_, g.code, root_, static_cast<std::uint16_t>(g.mods | e));
        xcb_flush(c_);
    }

    void drain() {
        if (!c_) return;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
            if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
                std::uint16_t mods = k->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
                int id = -1;
                for (const auto& [gid, g] : grabs_)
                    if (g.code == k->detail && g.mods == mods) id = gid;
                if (id >= 0 && on_press_) {
                    std::free(ev);
                    on_press_(id);
                    continue;
                }
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(c_)) {
            LogError("Hot keys: the X connection broke");
            net::loop().watch(xcb_get_file_descriptor(c_), 0, nullptr);
        }
    }

    xcb_connection_t* c_ = nullptr;
    bool tried_ = false;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* syms_ = nullptr;
    std::uint16_t num_lock_ = 0;
    std::map<int, Grab> grabs_;
    std::function<void(int id)> on_press_;
};

}  // namespace

HotKeys& x11_hot_keys() {
    // Never destroyed: the main window lets its grabs go when it ends, which
    // may be after static objects are gone; the process's end closes the connection.
    static X11HotKeys* h = new X11HotKeys;
    return *h;
}

}  // namespace cl::platform
