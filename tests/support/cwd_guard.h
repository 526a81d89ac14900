// Changes the working folder for one test and goes back at the end; for
// tool modes that read paths relative to where they run.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ktest {

class Cwd {
public:
    explicit Cwd(const std::string& to) {
        char bf[4096];
        if (getcwd(bf, sizeof bf)) old_ = bf;
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    ~Cwd() {
        if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
    }
    Cwd(const Cwd&) = delete;
    Cwd& operator=(const Cwd&) = delete;

private:
    std::string old_;
};

} // namespace ktest
