// Helpers of the e2e runs: the tools they need, the test's shots folder and a script of this
// folder run inside xvfb-run on the real X11 platform.
#pragma once

#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

// The first of the tools that is not on the path; "" when all are.
inline std::string missing_tool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return tool;
    return "";
}

// build/e2e-shots/<suite>.<test>/, emptied.
inline std::string shots_folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = ktest::bin_dir() + "/../e2e-shots/" + info->test_suite_name() + "." + info->name();
    ktest::remove_tree(dir);
    return dir;
}

// cl/tests/e2e/SCRIPT with the arguments, in xvfb-run, at most two minutes.
inline ktest::RunResult run_script(const std::string& script, const std::vector<std::string>& args) {
    ktest::RunOptions x;
    x.env["QT_QPA_PLATFORM"] = "xcb";  // the real X11 platform, not the tests' offscreen one
    x.timeout = std::chrono::seconds(120);
    std::vector<std::string> argv{"/bin/sh", "-c",
                                  "exec xvfb-run -a -s '-screen 0 1280x1024x24 -dpi 96' /bin/sh \"$0\" \"$@\"",
                                  ktest::source_dir() + "/cl/tests/e2e/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv, x);
}

}  // namespace e2e
