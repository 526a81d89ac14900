// A real MivraClient logged in as alice acting on a discussion group of a
// real kestrumsvr that indexes its articles (fts_enabled, its index writer
// kestrumfts beside it): Ctrl+Shift+I marks both of bob's articles read; a
// double click opens "Zucchini harvest" in its own window, where Ctrl+F
// finds a word of its text and whose File menu prints and saves it; the
// words typed in Search For and "Full Text Search" list the article, and a
// double click on the hit brings its window up again. After the client
// ends the server has both articles read. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>

TEST(E2E, DiscussionActions) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun server;
    ktest::TempDir data;
    // The server starts the index writer it finds beside its data.
    std::filesystem::create_symlink(ktest::bin_path("kestrumfts"), server.dir.file("kestrumfts"));
    // An index folder there already: the server takes new articles into the
    // index as they come rather than starting with a full re-index.
    ASSERT_EQ(mkdir(server.dir.file("fts").c_str(), 0700), 0);
    ASSERT_TRUE(server.start("languages English\nfts_enabled 1\n")) << server.proc.out();
    for (const char* who : {"alice", "bob"}) {
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                        "-set_user", who, std::string(who) + "pw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                        std::to_string(server.port) + "\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("discussion_actions.sh",
                             {ktest::bin_dir(), data.path(), shots, std::to_string(server.port)},
                             std::chrono::seconds(300));
    std::cout << r.out;
    ktest::write_file(shots + "/server.log", server.logs());
    std::string index_files;
    for (const auto& e : std::filesystem::directory_iterator(server.dir.file("fts")))
        index_files += e.path().filename().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0) + "\n";
    ktest::write_file(shots + "/index_files.txt", index_files);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"viewer.png", "find.png", "viewer_file_menu.png", "fts.png", "hit.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    // The rows double clicked as the windows showed them: the newest article
    // first in the group's tree, the one hit in the search's results.
    e2e::expect_in_order(r.out, 0,
                         {"row clicked: Discussion - Garden Club: Zucchini harvest:Bob\n",
                          "row clicked: Full Text Search: 1 2 Garden Club - Zucchini harvest -Bob - "});

    // Saved from the viewer's File menu: the article's header lines and text.
    const std::string saved = ktest::read_file(shots + "/viewer.txt");
    EXPECT_EQ(saved.rfind("Subject: Zucchini harvest\r\nFrom: Bob\r\n", 0), 0u) << saved;
    const std::string tail = "\r\n\r\nzucchini everywhere";
    ASSERT_GE(saved.size(), tail.size()) << saved;
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    // One read mark for the whole group reached the server.
    EXPECT_EQ(ktest::read_file(shots + "/read_fields.txt"), "1\n");

    const std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing group 1:", "DISCUSSION EXAMPLE:Count {2 Items (2 unread)}",
                          "DISCUSSION EXAMPLE:Count {2 Items (0 unread)}", "TGroupMessage:Display Item"});
    EXPECT_EQ(log.find("zucchini everywhere"), std::string::npos) << "article texts stay out of the log";
}
