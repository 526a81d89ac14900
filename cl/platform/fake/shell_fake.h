// A shell a test sets: records every address it was asked to open and
// answers what the test says.
#pragma once

#include "core/shell_exec.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::platform {

class FakeShell : public Shell {
public:
    bool result = true;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> on_open;  // called for each, when set
    bool open(const std::string& address) override {
        opened.push_back(address);
        if (on_open) on_open(address);
        return result;
    }
};

}  // namespace cl::platform
