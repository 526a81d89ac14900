// A data folder of its own with a lang folder, for tests that load
// languages; languages, their sources and the settings are put back after.
#pragma once

#include "dfile.h"
#include "ini.h"
#include "lang.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

class LangDataTest : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("lang").c_str(), 0700);
    }
    void TearDown() override {
        lang_free();
        lang_set_english(0);
        lang_set_tpl_layer(nullptr);
        dfile_set_lang_sources(nullptr, nullptr);
        ini_reset_defaults();
    }
    void put(const std::string& name, const std::string& text) { ktest::write_file(dir.file("lang/" + name), text); }
};
