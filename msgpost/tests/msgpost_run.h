// Running the built msgpost with a time limit.
#pragma once

#include "testsupport.h"

#include <string>
#include <vector>

inline ktest::RunResult msgpost_run(const std::vector<std::string>& args, const ktest::RunOptions& opt = {}) {
    std::vector<std::string> argv = {ktest::bin_path("msgpost")};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv, opt);
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
