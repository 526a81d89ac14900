// Input a test sets: the cursor position and the key counter (none when
// has_counter is off); the readings are counted.
#pragma once

#include "core/idle.h"

namespace cl::platform {

class FakeIdle : public Idle {
public:
    int x = 0, y = 0;
    bool has_cursor = true;
    bool has_counter = true;
    std::int32_t count = 0;
    int cursor_reads = 0;

    bool cursor_pos(int& out_x, int& out_y) override {
        cursor_reads++;
        if (!has_cursor) return false;
        out_x = x;
        out_y = y;
        return true;
    }
    bool key_count(std::int32_t& out) override {
        if (!has_counter) return false;
        out = count;
        return true;
    }
};

}  // namespace cl::platform
