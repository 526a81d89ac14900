// Folders a test sets: every answer is a field.
#pragma once

#include "core/folders.h"

namespace cl::platform {

class FakeFolders : public Folders {
public:
    std::string data_dir, program_dir, runtime_dir, home_dir;  // each with its trailing '/' but home
    std::string data() const override { return data_dir; }
    std::string program() const override { return program_dir; }
    std::string runtime() const override { return runtime_dir; }
    std::string home() const override { return home_dir; }
};

}  // namespace cl::platform
