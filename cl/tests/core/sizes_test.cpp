// Byte counts, the attachment size check, saving with an error notice and
// the connection settings text.
#include "core/sizes.h"
#include "core/login_items.h"
#include "core/main_calls.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

TEST(Sizes, BytesString) {
    struct Row {
        long long n;
        const char* text;
    };
    const Row rows[] = {
        {0, "0 bytes"},          {1, "1 byte"},         {2, "2 bytes"},        {9999, "9,999 bytes"},
        {10000, "9 KB"},         {10239999, "9,999 KB"}, {10240000, "9 MB"}, {5000000000000LL, "4,768,371 MB"},
    };
    for (const auto& r : rows) EXPECT_EQ(lib_bytes_string(r.n), r.text) << r.n;
}

TEST(Sizes, AttachmentLimit) {
    ktest::TempDir dir;
    std::string file = dir.file("a.bin");
    ASSERT_TRUE(ktest::write_file(file, std::string(2000, 'x')));
    const char* message = nullptr;
    EXPECT_EQ(file_size_ok2(file, 2000, &message), 1);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(file_size_ok2(file, 1999, &message), 0);
    EXPECT_STREQ(message, "Attachment (2,000 bytes) is too large. Maximum allowed is 1,999 bytes");
    EXPECT_EQ(file_size_ok2("", 1, &message), 1);
    EXPECT_EQ(file_size_ok2(dir.file("missing"), 1, &message), 1);
    // Limit 0: the controller's, 1000 until the login data gives another.
    EXPECT_EQ(AttachmentSizeLimit(), 1000);
    EXPECT_EQ(file_size_ok2(file, 0, &message), 0);
    EXPECT_EQ(file_size_ok(file, &message), 0);
    TMain_Menu::TakeSerData("5000:12:x");
    EXPECT_EQ(file_size_ok(file, &message), 1);
    SetAttachmentSizeLimit(0);
    EXPECT_EQ(file_size_ok2(file, 0, &message), 1);
    SetAttachmentSizeLimit(1000);
}

TEST(Sizes, SaveFileWithErrorBox) {
    ktest::TempDir dir;
    TMain_Menu::ClearNotices();
    EXPECT_TRUE(SaveFileWithErrorBox(dir.file("out/saved.txt"), "data", true));
    EXPECT_EQ(ktest::read_file(dir.file("out/saved.txt")), "data");
    EXPECT_TRUE(TMain_Menu::Notices().empty());
    ASSERT_TRUE(ktest::write_file(dir.file("plain"), "x"));
    std::string bad = dir.file("plain/under.txt");  // a file stands where the folder should be
    EXPECT_FALSE(SaveFileWithErrorBox(bad, "data", true));
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    const ok_message_type n = TMain_Menu::Notices()[0];
    EXPECT_EQ(n.caption, "Failed to Save File");
    EXPECT_EQ(n.text, "Can not write to " + bad);
    EXPECT_EQ(n.button1_caption, "&OK");
    EXPECT_EQ(TMain_Menu::ok_messages1().size(), 1u) << "the first queue";
    TMain_Menu::ClearNotices();
}

TEST(Sizes, ConnectionString) {
    connection_settings s;
    s.program = "/kestrum";
    s.update_time = 30;
    s.time_out = 120;
    EXPECT_EQ(ConnectionString(s),
              "Connection Settings:\nProgram:/kestrum\nstream requests:false\ncan_listen:false\n"
              "keep_alive:false\nupdate_time:30\ntime_out:120\n");
    s.stream_requests = s.can_listen = s.keep_alive = true;
    EXPECT_NE(ConnectionString(s).find("stream requests:true\ncan_listen:true\nkeep_alive:true\n"),
              std::string::npos);
    EXPECT_EQ(BString(true), "true");
}
