// Saves of a user's own values on a real kestrumsvr whose writes fail: a
// save answered as failed leaves what was stored, shows it, and holds it
// after a restart; a save answered as done is there after a restart.
#include "server_store.h"
#include "user_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

class SavesAnswered : public ::testing::Test {
protected:
    ktest::ServerRun s;
    int uid = 0;
    std::string jar;

    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "bob"}, "pw")) << s.logs();
        jar = s.dir.file("cookies");
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // Starts again with these faults (none: as it runs) and logs bob in in a browser.
    void restart(const std::string& faults) {
        s.stop();
        s.env.clear();
        if (!faults.empty()) s.env["KESTRUM_FAIL"] = faults;
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        std::filesystem::remove(jar);
        ASSERT_TRUE(s.start()) << s.proc.out();
    }
    // Starts again with these faults at the libc level, below the server's own file layer.
    void restart_libc(const std::string& faults) {
        s.stop();
        s.env.clear();
        ktest::libc_faults(s.env, faults);
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        std::filesystem::remove(jar);
        ASSERT_TRUE(s.start()) << s.proc.out();
    }
    std::string browser(const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-b", jar, "-c", jar, "-H",
                                   "Pragma: no-cache", "-d", form, s.url("/kestrum")})
            .out;
    }
    std::string login() {
        const std::string frame = browser("r_login=1&user=bob&pass=bobpw");
        const std::string mark = "tok=";
        const size_t at = frame.find(mark);
        if (at == std::string::npos) return "";
        const size_t from = at + mark.size();
        return frame.substr(from, frame.find_first_of("\"&' ", from) - from);
    }
    std::string info_file() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users")))
            if (e.path().filename() == "info.dat" && e.path().parent_path().filename() == std::to_string(uid))
                return e.path().string();
        return "";
    }
};

// The preferences page of a browser: a failed write of info.dat (an I/O
// error, a full disk) is answered as not saved, the page shows the stored
// value, and a restart keeps it; the save tried again is stored.
TEST_F(SavesAnswered, ThePreferencesPageTellsAFailedSave) {
    const std::string tok = login();
    ASSERT_FALSE(tok.empty());
    uid = atoi(tok.substr(tok.find('_') + 1).c_str());
    ASSERT_GT(uid, 0);
    ASSERT_EQ(browser("tok=" + tok + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=Kept+sig")
                  .find("Preferences Saved") != std::string::npos,
              true);
    ASSERT_FALSE(info_file().empty());
    const std::string path = "/" + std::to_string(uid) + "/info.dat";
    for (const char* fault : {"write", "fsync", "rename"}) {
        for (const char* err : {"EIO", "ENOSPC"}) {
            SCOPED_TRACE(std::string(fault) + " " + err);
            restart(std::string(fault) + ":" + path + ":1:" + err);
            const std::string t = login();
            ASSERT_FALSE(t.empty());
            const std::string page =
                browser("tok=" + t + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=Lost+sig");
            EXPECT_TRUE(has(page, "Preferences were not saved")) << page;
            EXPECT_FALSE(has(page, "Preferences Saved")) << page;
            EXPECT_FALSE(has(page, "Lost sig")) << page;
            EXPECT_TRUE(has(page, "Kept sig")) << page;
            EXPECT_TRUE(has(s.logs(), "Injected ")) << s.logs();
            EXPECT_TRUE(has(browser("tok=" + t + "&cmd=cmd_prefs"), "Kept sig"));
            restart("");
            EXPECT_EQ(serverstore::pref_of(s, uid, "message_signature"), "Kept sig");
        }
    }
    restart("");
    const std::string t = login();
    EXPECT_TRUE(has(browser("tok=" + t + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=New+sig"),
                    "Preferences Saved"));
    restart("");
    EXPECT_EQ(serverstore::pref_of(s, uid, "message_signature"), "New sig");
}

// The same save where libc itself fails the write, the sync or the rename of
// info.dat, as a failing or full disk does: answered as not saved, and the
// stored value is what a restart shows.
TEST_F(SavesAnswered, ThePreferencesPageTellsASaveThatLibcFailed) {
    std::string tok = login();
    ASSERT_FALSE(tok.empty());
    uid = atoi(tok.substr(tok.find('_') + 1).c_str());
    ASSERT_GT(uid, 0);
    ASSERT_TRUE(has(browser("tok=" + tok + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=Kept+sig"),
                    "Preferences Saved"));
    const std::string path = "/" + std::to_string(uid) + "/info.dat";
    for (const char* fault : {"write:%s:EIO", "write:%s:ENOSPC", "fsync:%s:EIO", "rename:%s:EROFS"}) {
        std::string rule = fault;
        rule.replace(rule.find("%s"), 2, path);
        SCOPED_TRACE(rule);
        restart_libc(rule);
        tok = login();
        ASSERT_FALSE(tok.empty()) << s.logs();
        const int told = count(s.logs(), "preferences not written");
        const std::string page =
            browser("tok=" + tok + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=Lost+sig");
        EXPECT_TRUE(has(page, "Preferences were not saved")) << page;
        EXPECT_FALSE(has(page, "Preferences Saved")) << page;
        EXPECT_TRUE(has(browser("tok=" + tok + "&cmd=cmd_prefs"), "Kept sig"));
        EXPECT_GT(count(s.logs(), "preferences not written"), told);
        restart("");
        EXPECT_EQ(serverstore::pref_of(s, uid, "message_signature"), "Kept sig");
        std::filesystem::path left;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users")))
            if (e.path().filename().string().rfind("info.dat.", 0) == 0) left = e.path();
        EXPECT_TRUE(left.empty()) << left;
    }
}

// The to-do page stores its show choices in the preferences: when they
// cannot be written, the list is not answered as saved and is not stored.
TEST_F(SavesAnswered, TheToDoListIsNotAnsweredSavedWhenItsChoicesAreNot) {
    std::string tok = login();
    ASSERT_FALSE(tok.empty());
    uid = atoi(tok.substr(tok.find('_') + 1).c_str());
    restart("write:/" + std::to_string(uid) + "/info.dat:1:ENOSPC");
    tok = login();
    const std::string page = browser("tok=" + tok + "&cmd=save_todo&todo=Lost+item&visible_to=0");
    EXPECT_TRUE(has(page, "Failed to save.")) << page;
    EXPECT_FALSE(has(page, "Successfully saved.")) << page;
    restart("");
    tok = login();
    EXPECT_FALSE(has(browser("tok=" + tok + "&cmd=todo"), "Lost item"));
    const std::string saved = browser("tok=" + tok + "&cmd=save_todo&todo=Kept+item&visible_to=0");
    EXPECT_TRUE(has(saved, "Successfully saved.")) << tok << saved;
    restart("");
    tok = login();
    EXPECT_TRUE(has(browser("tok=" + tok + "&cmd=todo"), "Kept item"));
}

// A write cut short (kill -9) leaves its new version's temporary file; the
// next start removes those, and only those.
TEST_F(SavesAnswered, TheStartRemovesTheTemporaryFilesOfUnfinishedWrites) {
    const std::string tok = login();
    ASSERT_FALSE(tok.empty());
    uid = atoi(tok.substr(tok.find('_') + 1).c_str());
    ASSERT_TRUE(has(browser("tok=" + tok + "&cmd=cmd_save_prefs&is_message_signature=1&message_signature=Stored"),
                    "Preferences Saved"));
    const std::string info = info_file();
    ASSERT_FALSE(info.empty());
    s.stop();
    const std::string left = info + ".Ab3xY9.tmp", deep = s.dir.file("work/x.dat.q1W2e3.tmp");
    const std::vector<std::string> kept = {info + ".tmp", info + ".Ab3xY.tmp", s.dir.file("notes.tmp"),
                                           info + ".Ab3xY9.tmpx"};
    for (const std::string& f : kept) ASSERT_TRUE(ktest::write_file(f, "kept"));
    ASSERT_TRUE(ktest::write_file(left, "half"));
    ASSERT_TRUE(ktest::write_file(deep, "half"));
    restart("");
    EXPECT_FALSE(ktest::file_exists(left));
    EXPECT_FALSE(ktest::file_exists(deep));
    for (const std::string& f : kept) EXPECT_EQ(ktest::read_file(f), "kept") << f;
    EXPECT_EQ(serverstore::pref_of(s, uid, "message_signature"), "Stored");
    for (const std::string& f : kept) std::filesystem::remove(f);
}

} // namespace
