// A sound service a test sets: every file asked for and every beep is
// recorded with the test's clock; a file plays when the test says so.
#pragma once

#include "core/sound.h"

#include <string>
#include <vector>

namespace cl::platform {

class FakeSound : public Sound {
public:
    struct Play {
        std::string file;  // "" for the beep
        long long at_ms = 0;
        bool operator==(const Play&) const = default;
    };
    bool result = true;   // what play_file answers
    long long now_ms = 0;  // the test's clock, moved by the test
    std::vector<Play> plays;

    bool play_file(const std::string& path) override {
        plays.push_back({path, now_ms});
        return result;
    }
    void beep() override { plays.push_back({"", now_ms}); }
};

}  // namespace cl::platform
