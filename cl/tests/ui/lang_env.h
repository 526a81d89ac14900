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

// For a test's span: the language module on and the shipped colour schemes
// read, as windows apply their fonts to their controls only then; the font
// sizes, fonts, schemes and languages reset at its end.
struct FormFontsOn {
    FormFontsOn() {
        cl::LangReset();
        cl::lang_init();
        cl::ColorSchemeInit(ktest::bin_path("no-such-scheme-file"), ktest::bin_path("ColorSchemes.default"));
    }
    ~FormFontsOn() {
        cl::SetDefaultFontSize(0);
        cl::SetFontSize(0);
        cl::FontsReset();
        cl::ColorSchemeReset();
        cl::LangReset();
    }
    FormFontsOn(const FormFontsOn&) = delete;
    FormFontsOn& operator=(const FormFontsOn&) = delete;
};

}  // namespace cltest
