// Widget tests with the built-in language table, reset around each test.
#pragma once

#include "core/colors.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "forms/fonts.h"
#include "testsupport.h"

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
    FontSizeScope(const FontSizeScope&) = delete;
    FontSizeScope& operator=(const FontSizeScope&) = delete;
};

// As FontSizeScope, with the shipped colour schemes read as well: windows
// apply their fonts to their controls only then. The schemes reset at its end.
struct FormFontsOn : FontSizeScope {
    FormFontsOn() {
        cl::ColorSchemeInit(ktest::bin_path("no-such-scheme-file"), ktest::bin_path("ColorSchemes.default"));
    }
    ~FormFontsOn() { cl::ColorSchemeReset(); }
};

}  // namespace cltest
