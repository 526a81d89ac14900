// Widget tests with the built-in language table, reset around each test.
#pragma once

#include "core/lang.h"

#include <gtest/gtest.h>

#include "app.h"

namespace cltest {

class LangTest : public testing::Test {
protected:
    void SetUp() override {
        TestApp();
        cl::LangReset();
        cl::lang_init();
    }
    void TearDown() override { cl::LangReset(); }
};

}  // namespace cltest
