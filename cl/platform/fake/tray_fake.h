// A tray service a test sets: every call is recorded; the test says whether
// the notification area takes them and clicks the icon through click().
#pragma once

#include "core/tray.h"

#include <string>
#include <vector>

namespace cl::platform {

class FakeTray : public Tray {
public:
    struct Call {
        std::string op;  // "add", "modify", "remove"
        int id = 0, image = -1;
        std::string tip;
        bool operator==(const Call&) const = default;
    };
    bool create_result = true, add_result = true, modify_result = true;
    bool created = false;
    std::vector<Call> calls;
    std::function<void(int)> on_event;

    bool create(std::function<void(int)> f) override {
        if (!create_result) return false;
        on_event = std::move(f);
        return created = true;
    }
    bool add(int id, int image, const std::string& tip) override {
        calls.push_back({"add", id, image, tip});
        return add_result;
    }
    bool modify(int id, int image, const std::string& tip) override {
        calls.push_back({"modify", id, image, tip});
        return modify_result;
    }
    bool remove(int id) override {
        calls.push_back({"remove", id, -1, ""});
        return true;
    }
    void destroy() override {
        created = false;
        on_event = nullptr;
    }
    void click(int type) {
        if (on_event) on_event(type);
    }
    // The image of the last add or modify, -1 when none.
    int last_image() const { return calls.empty() ? -1 : calls.back().image; }
};

}  // namespace cl::platform
