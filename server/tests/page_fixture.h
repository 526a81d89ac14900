// Shared set-up of the page tests: a temporary data folder (optionally with
// the shipped template sets), a request channel without a socket as the
// current channel, and the request state emptied around every case.
#pragma once

#include "bare_chan.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "tcplib.h"
#include "testsupport.h"
#include "tpl.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace pagetest {

// The repository root, for the shipped template sets.
inline std::string repo_root() { return ktest::source_dir(); }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies the web set tpl and the desktop-client set tplhx into a data folder.
inline void copy_template_sets(const ktest::TempDir& dir) {
    namespace fs = std::filesystem;
    fs::copy(repo_root() + "/tpl", dir.file("tpl"), fs::copy_options::recursive);
    fs::copy(repo_root() + "/tplhx", dir.file("tplhx"), fs::copy_options::recursive);
}

class PageTest : public ::testing::Test {
protected:
    ktest::TempDir dir;
    bare_chan c = make_bare_chan();

    // Settings beyond the data folder, before they are applied.
    virtual void settings() {}
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        ini_set_by_name("domain", "localhost");
        settings();
        ini_apply();
        mkdir(dir.file("work").c_str(), 0700);
        c->socket = CHAN_NO_SOCKET;
        c->head = chan_head_space(c.get());
        cur_chan = c.get();
        reset();
    }
    void TearDown() override {
        reset();
        cur_chan = nullptr;
        cmd_page_set_sources(nullptr);
        imsg_close();
        ini_reset_defaults();
        ini_apply();
    }
    // Empties the request state and the channel's output queue.
    void reset() {
        chan_file_release(c.get());
        if (c->out) d_free(c->out);
        c->out = nullptr;
        c->outlen = c->outat = 0;
        form_and_query_clear();
        hclear();
        tpl_clear();
        cmd_free();
        is_admin_cmd = 0;
        client(false);
    }
    static void client(bool on) {
        is_halvex_client = on;
        file_set_halvex_client(on);
    }
    static std::string body() { return cmd_get_hbuf(); }
};

} // namespace pagetest
