// Linked into every program of the server's tests. A test that points the
// server's logs into a folder of its own must point them away again before
// the folder goes: left there, the next test's lines made the folder again
// (a log makes the folders that hold it) and it stayed behind after the run.
// The test that left them is named, and the logs go nowhere again.
#include "emsg.h"
#include "ini.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// Whether the folder holding path (a log file, or a log folder ending in /) is gone.
bool holder_gone(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos || cut == 0) return false;
    struct stat st;
    return stat(path.substr(0, cut).c_str(), &st) != 0;
}

class LogFolderGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { check(); }
    // Folders a suite made for all its tests.
    void OnTestSuiteEnd(const testing::TestSuite&) override { check(); }
    static void check() {
        for (const char* path : {imsg_log_folder(), imsg_getfile(), emsg_getfile()}) {
            if (!holder_gone(path)) continue;
            ADD_FAILURE() << "the server's logs still go to " << path
                          << " after its folder was removed: put them back (ini_reset_defaults, ini_apply, "
                             "imsg_setfile(\"\")) before the folder goes";
            ini_reset_defaults();
            ini_apply();
            imsg_setfile("");
            return;
        }
    }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LogFolderGuard);
    return true;
}();

} // namespace
