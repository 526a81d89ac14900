// A hot-key service a test sets: grabs and releases are recorded in order,
// the grabs in force kept by id; a combination the test marks as held
// elsewhere is refused; press() delivers a press as the desktop would.
#pragma once

#include "core/hotkeys.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cl::platform {

class FakeHotKeys : public HotKeys {
public:
    struct Grab {
        unsigned modifiers = 0;
        int vk = 0;
        bool operator==(const Grab&) const = default;
    };
    // "grab id mods vk" (with "=0" when refused) and "ungrab id", in order.
    std::vector<std::string> calls;
    std::map<int, Grab> grabbed;
    std::set<std::pair<unsigned, int>> held_elsewhere;

    bool grab(int id, unsigned modifiers, int vk) override {
        bool ok = !held_elsewhere.count({modifiers, vk});
        calls.push_back("grab " + std::to_string(id) + " " + std::to_string(modifiers) + " " + std::to_string(vk) +
                        (ok ? "" : "=0"));
        if (ok) grabbed[id] = Grab{modifiers, vk};
        return ok;
    }
    void ungrab(int id) override {
        calls.push_back("ungrab " + std::to_string(id));
        grabbed.erase(id);
    }
    void set_on_press(std::function<void(int id)> on_press) override { on_press_ = std::move(on_press); }
    // A press of the combination: reaches the handler only while it is grabbed.
    void press(unsigned modifiers, int vk) {
        for (const auto& [id, g] : grabbed)
            if (g == Grab{modifiers, vk}) {
                if (on_press_) on_press_(id);
                return;
            }
    }

private:
    std::function<void(int id)> on_press_;
};

}  // namespace cl::platform
