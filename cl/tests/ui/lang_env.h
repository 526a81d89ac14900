// Widget tests with the built-in language table, reset around each test.
#pragma once

#include "core/fonts.h"
#include "core/lang.h"
#include "forms/fonts.h"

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

// The built-in language table for one test, and the font sizes it sets
// back to the forms' own at its end.
struct FontSizeScope {
    FontSizeScope() {
        cl::LangReset();
        cl::lang_init();
    }
    ~FontSizeScope() {
        cl::SetDefaultFontSize(0);
        cl::SetFontSize(0);
        cl::FontsReset();
        cl::LangReset();
    }
};

}  // namespace cltest
