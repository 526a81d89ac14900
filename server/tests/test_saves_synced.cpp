// What a save answered as done takes through a power cut, seen in the syncs
// a real kestrumsvr makes: a whole file replaced (a new version renamed over
// it) is followed by a sync of its folder before the answer, and a file an
// append makes is synced with its folder.
#include "group_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(text.substr(from, end - from));
    return out;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

class SavesSynced : public GroupServerTest {
protected:
    std::string log;
    void SetUp() override {
        log = s.dir.file("syncs");
        ktest::libc_log_syncs(s.env, log);
        start("smtp_host 127.0.0.1:1\nemail_add @example.org\n"); // mail waits in the queue

    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // The syncs logged since from (a length of the log).
    std::vector<std::string> syncs_since(size_t from) { return lines_of(ktest::read_file(log).substr(from)); }
};

// Each save's new version of its file ("NAME.XXXXXX.tmp") is synced, and its
// folder after it (the rename comes between), before the answer.
TEST_F(SavesSynced, EachWholeFileSaveSyncsItsFolderAfterTheNewVersion) {
    struct Save {
        const char* what;
        const char* user;
        bool client; // the desktop client's request, else a browser's
        const char* form;
        const char* done; // in the answer
        const char* file; // the name of the file replaced
        bool new_folder;  // its folder is made by the save
    } saves[] = {
        {"preferences", "bob", false, "cmd=cmd_save_prefs&is_message_signature=1&message_signature=Synced",
         "Preferences Saved", "info.dat", false},
        {"to-do list", "bob", false, "cmd=save_todo&todo=Synced+item&visible_to=0", "Successfully saved.", "todo", false},
        {"user group", "admin", true, "cmd=cmd_ugroup_save&ugid=0&ugroup_name=crew&mv_1=1:3:011110000:Bob",
         "result success", "members.txt", true},
        {"default preferences", "admin", true,
         "cmd=cmd_save_default_prefs&is_for_all=true&is_message_signature=true&message_signature=Default",
         "result success", "info.dat", false},
        {"account", "alice", true, "cmd=update_details&user=alice&pass=&pass2=&display=Alicia&set_im=1", "result success",
         "info.dat", false},
    };
    const std::regex version("^(.*)/([^/]+)\\.[A-Za-z0-9]{6}\\.tmp$");
    for (const Save& v : saves) {
        SCOPED_TRACE(v.what);
        const std::string tok = v.client ? token(v.user) : "";
        const size_t from = ktest::read_file(log).size();
        const std::string answer = v.client ? post("v1=2.6b&tok=" + tok + "&" + v.form) : browser(v.user, v.form);
        ASSERT_TRUE(has(answer, v.done)) << answer.substr(0, 2000);
        const std::vector<std::string> syncs = syncs_since(from);
        int versions = 0;
        for (size_t i = 0; i < syncs.size(); i++) {
            std::smatch m;
            if (!std::regex_match(syncs[i], m, version) || m[2].str().rfind(v.file, 0) != 0) continue;
            versions++;
            bool folder = false;
            for (size_t j = i + 1; j < syncs.size() && !folder; j++) folder = syncs[j] == m[1].str();
            EXPECT_TRUE(folder) << syncs[i] << " was renamed into place with no sync of its folder after it";
            // A folder made for it is in the one holding it only once that is synced, before the file.
            if (v.new_folder) {
                bool holder = false;
                for (size_t j = 0; j < i && !holder; j++) holder = syncs[j] == folder_of(m[1].str());
                EXPECT_TRUE(holder) << "the folder made for " << syncs[i] << " was not synced into its own";
            }
        }
        EXPECT_GT(versions, 0) << "no new version of " << v.file << " was synced: " << ktest::read_file(log).substr(from);
    }
}

// The first queued mail makes the queue file: the file and then its folder
// are synced before the answer.
TEST_F(SavesSynced, TheFirstQueuedMailSyncsTheQueueFilesFolder) {
    const std::string que = s.dir.file("work/email.que");
    ASSERT_FALSE(ktest::file_exists(que));
    const size_t from = ktest::read_file(log).size();
    const std::string answer =
        browser("bob", "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=Queued&msg=Body");
    ASSERT_TRUE(has(answer, "Email sent to X")) << answer.substr(0, 2000);
    const std::vector<std::string> syncs = syncs_since(from);
    size_t file = 0;
    while (file < syncs.size() && syncs[file] != que) file++;
    ASSERT_LT(file, syncs.size()) << ktest::read_file(log).substr(from);
    bool folder = false;
    for (size_t j = file + 1; j < syncs.size(); j++) folder = folder || syncs[j] == folder_of(que);
    EXPECT_TRUE(folder) << ktest::read_file(log).substr(from);
}

} // namespace
