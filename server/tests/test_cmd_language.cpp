/*
 * Checks which client phrase data a language request gets, first by calling the command functions
 * in the test process, then by asking a running server. The fixture builds German from a small
 * phrase file and selects it, and each test then overwrites or removes the client file before
 * calling. The copy number a client reports is compared with the loaded version 1: a lower one
 * gets the lines, an equal one does not. Request state and the reply buffer are global, so they
 * are reset around tests.
 */
#include "cmd_language.h"

#include "cgilib.h"
#include "cmd.h"
#include "lang.h"
#include "lib.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "lang_fixture.h"
#include "server_store.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

namespace fs = std::filesystem;

// German loaded with a client phrase file of version 1, whose text the test then sets.
class LanguageData : public LangDataTest {
protected:
    void SetUp() override {
        LangDataTest::SetUp();
        put("Deutsch(German).txt", "SC:Open\n:Öffnen\n");
        // The capture only keeps what loading prints out of the test output; the text is dropped.
        testing::internal::CaptureStdout();
        lang_init_do("English,Deutsch(German)");
        testing::internal::GetCapturedStdout();
        reset_request(); // back to language 0
        // Languages count from 0 in list order, so 1 is German.
        lang_set_num(1);
        ASSERT_EQ(lang_current_client_version(), 1);
    }
    void TearDown() override {
        reset_request();
        LangDataTest::TearDown();
    }
    std::string reply() { return cmd_get_hbuf(); }
};

TEST_F(LanguageData, OlderCopyGetsEveryLineButComments) {
    // The line ends are mixed on purpose: the bare newline after xlt_version must come back as CR
    // LF like the rest.
    put("Deutsch(German).cl", "# made by the server\r\nxlt_name Deutsch(German)\r\nxlt_version 1\nxlt Open:Öffnen\r\n");
    cmd_language_data(nullptr, 0, 0);
    EXPECT_EQ(reply(), "result success\r\nxlt_name Deutsch(German)\r\nxlt_version 1\r\nxlt Open:Öffnen\r\n");
}

TEST_F(LanguageData, CurrentCopyOrNoFileGetsNothingWithoutTheFlag) {
    cmd_language_data(nullptr, 1, 0);
    EXPECT_EQ(reply(), "");
    // Copy 0 is older than version 1, so only the missing file can explain the empty reply.
    unlink(lang_current_cl_file());
    cmd_language_data(nullptr, 0, 0);
    EXPECT_EQ(reply(), "");
}

TEST_F(LanguageData, InsideRepliesOnlyForClientsFrom12b) {
    put("Deutsch(German).cl", "xlt_version 1\n");
    const struct {
        int client;
        const char* version;
        const char* copy; // the form value lang_Deutsch(German); null: none
        const char* expected;
    } cases[] = {
        {0, "2.5a", nullptr, ""}, // a browser
        {1, "1.2a", nullptr, ""},
        {1, "1.2b", nullptr, "result success\r\nxlt_version 1\r\ncur_language Deutsch(German)\r\n"},
        {1, "2.5a", "1", "cur_language Deutsch(German)\r\n"},
    };
    // The reset clears the previous case's reply and form value but also the language, hence the
    // new selection. In the last case copy 1 equals version 1, so only the cur_language line
    // remains.
    for (const auto& c : cases) {
        reset_request();
        lang_set_num(1);
        is_halvex_client = c.client;
        halvex_client_version = lib_version_to_int(c.version);
        if (c.copy) form_add("lang_Deutsch(German)", c.copy);
        cmd_maybe_language_data(nullptr);
        EXPECT_EQ(reply(), c.expected) << c.client << " " << c.version;
    }
}

using serverstore::client_ask;

TEST(LanguageServer, GetLanguageOnTheShippedFiles) {
    ktest::ServerRun s;
    fs::copy(fs::path(ktest::source_dir()) / "lang", fs::path(s.dir.path()) / "lang", fs::copy_options::recursive);
    ASSERT_TRUE(s.start()) << s.proc.out();
    const std::string all = client_ask(s, "v1=2.5a&cmd=get_language&lang_name=English");
    // A find result of 0 means the reply starts with this line.
    EXPECT_EQ(all.rfind("result success\r\n", 0), 0u) << all;
    EXPECT_NE(all.find("\r\nxlt_version 1\r\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("\n#"), std::string::npos) << all;
    EXPECT_NE(client_ask(s, "v1=2.5a&cmd=get_language&lang_name=English&lang_version=1").find("No new language data"),
              std::string::npos);
    const std::string none = client_ask(s, "v1=2.5a&cmd=get_language&lang_name=Klingon");
    EXPECT_NE(none.find("result failure"), std::string::npos) << none;
    EXPECT_NE(none.find("No such language (Klingon)"), std::string::npos) << none;
}

} // namespace
