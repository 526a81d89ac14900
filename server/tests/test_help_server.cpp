// Help pages through a running server: the cache, page names, search and highlighting.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string get(ktest::ServerRun& s, const std::string& path) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-g", "--max-time", "10", s.url(path)}).out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The shipped help pages and a few of the test's own, in a fresh data folder.
void help_pages(ktest::ServerRun& s) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(ktest::source_dir()) / "help", s.dir.file("help"), fs::copy_options::recursive);
    ktest::write_file(s.dir.file("help/faq.htm"),
                      "<html><head><title>FAQ</title></head><body><img alt=\"Kestrum\">Kestrum talks.</body></html>\n");
    ktest::write_file(s.dir.file("help/msgpost.htm"),
                      "<ul>||begin_line||<li>||msgpost_platform||: <a href=\"||msgpost_href||\">||msgpost_name||</a></li>"
                      "||end_line||</ul>\n");
    ktest::write_file(s.dir.file("msgpost_linux"), "binary");
    ktest::write_file(s.dir.file("msgpost.exe"), "binary");
    ktest::write_file(s.dir.file("smileys.txt"), "# faces\n[smile]\n:-)\n:)\n\n[wink]\n;-)\n");
    ktest::write_file(s.dir.file("help/smileys.htm"),
                      "<table>||begin_line||<tr><td>||smiley_from||</td><td>||smiley_to||</td></tr>||end_line1||"
                      "</table>\n");
    ktest::write_file(s.dir.file("help/preferences.htm"),
                      "<h2>one</h2>||begin_line||<dt>||pref_name||</dt>||end_line1||"
                      "<h2>two</h2>||begin_line||<dt>||pref_name||</dt>||end_line2||<h2>end</h2>\n");
    ktest::write_file(s.dir.file("help/values.htm"),
                      "||ifdef||user_broadcasts||broadcasts on||endif|| domain=||domain|| size=||i_group_page_size||\n");
    ktest::write_file(s.dir.file("tpl/std_define.txt"), "help_highlight_start=<mark>\nhelp_highlight_end=</mark>\n");
    ktest::write_file(s.dir.file("changes.txt"), "d 2.6k 10 May 2004\n2.6k s f Fixed a crash\n"
                                                  "2.6k b n Kestrum now shows\n2.6j w f Client fix\n"
                                                  "2.6k b n Listed again\n");
}

TEST(HelpServer, PagesFromTheCache) {
    ktest::ServerRun s;
    s.domain = "chat.test";
    std::filesystem::create_directories(s.dir.file("tpl"));
    help_pages(s);
    ASSERT_TRUE(s.start("languages English\nprogram_name Team Chat\nuser_broadcasts true\ngroup_page_size 17\n"));

    std::string contents = get(s, "/help/");
    EXPECT_TRUE(has(contents, "<h3>Help Contents</h3>")) << contents;
    EXPECT_TRUE(ktest::file_exists(s.dir.file("help/cache/English/Standard/contents.htm")));
    EXPECT_EQ(contents, ktest::read_file(s.dir.file("help/cache/English/Standard/contents.htm")));

    struct row {
        const char* path;
        const char* part;
    } rows[] = {
        {"/help/English/Standard/faq.htm", "<img alt=\"Kestrum\">Kestrum talks."},
        {"/help/english/faq.htm", "Kestrum talks."},
        {"/help/Nowhere/faq.htm", "Kestrum talks."}, // an unknown language is the default one
        {"/help/faq.htm", "Kestrum talks."},
        {"/help/nosuch.htm", "There is no help page called nosuch.htm."},
        {"/help/faq.txt", "There is no help page called faq.txt."},
        {"/help/faq.htm?search=KESTRUM", "<img alt=\"Kestrum\"><mark>Kestrum</mark> talks."},
        {"/help/changes.htm", "<li>Team Chat now shows</li>"},
        {"/help/values.htm", "broadcasts on domain=chat.test size=17"},
        {"/help/msgpost.htm", "<li>Windows: <a href=\"/files/msgpost.exe\">msgpost.exe</a></li>"
                              "<li>linux: <a href=\"/files/msgpost_linux\">msgpost_linux</a></li>"},
        {"/help/search.htm?search=talks", "<a href=\"faq.htm?search=talks\">FAQ</a> (1)"},
        {"/help/search.htm?search=%22now%20shows%22", "<a href=\"changes.htm?search=%22now%20shows%22\">"},
    };
    for (const row& r : rows) {
        std::string got = get(s, r.path);
        EXPECT_TRUE(has(got, r.part)) << r.path << "\n" << got;
    }
    // Smileys in the order of smileys.txt, each with its replacement; preferences by where they apply.
    EXPECT_TRUE(has(get(s, "/help/smileys.htm"), "<table><tr><td>:-)</td><td>[smile]</td></tr><tr><td>:)</td>"
                                                 "<td>[smile]</td></tr><tr><td>;-)</td><td>[wink]</td></tr></table>"));
    const std::string prefs = get(s, "/help/preferences.htm");
    const size_t two = prefs.find("<h2>two</h2>");
    ASSERT_NE(two, std::string::npos) << prefs;
    const std::string first_list = prefs.substr(0, two), second_list = prefs.substr(two);
    for (const char* both : {"<dt>online_focus</dt>", "<dt>sent_attachments</dt>"}) {
        EXPECT_TRUE(has(first_list, both)) << prefs;
        EXPECT_TRUE(has(second_list, both)) << prefs;
    }
    EXPECT_TRUE(has(first_list, "<dt>reply_below</dt>") && !has(second_list, "<dt>reply_below</dt>")) << prefs;
    EXPECT_TRUE(has(second_list, "<dt>page_size</dt>") && !has(first_list, "<dt>page_size</dt>")) << prefs;
    std::string changes = get(s, "/help/changes.htm");
    EXPECT_FALSE(has(changes, "Fixed a crash")); // server entries stay out
    // 2.6k, 2.6j, 2.6k again: three blocks; each lacks one class, which shows "None".
    size_t first = changes.find("<h4>2.6k"), j = changes.find("<h4>2.6j"), again = changes.rfind("<h4>2.6k");
    ASSERT_NE(first, std::string::npos) << changes;
    EXPECT_LT(first, j);
    EXPECT_LT(j, again);
    EXPECT_TRUE(has(changes.substr(first, j - first), "<li>None</li>")) << changes;
    EXPECT_TRUE(has(changes.substr(j, again - j), "<li>None</li>\n</ul>\n<p>Fixed:</p><ul>\n<li>Client fix</li>"))
        << changes;
    EXPECT_TRUE(has(changes.substr(again), "<li>Listed again</li>"));
}

// Without the Windows build beside the server the page offers only what is there.
TEST(HelpServer, MsgpostPageLinksOnlyFilesTheServerHas) {
    ktest::ServerRun s;
    std::filesystem::create_directories(s.dir.file("tpl"));
    help_pages(s);
    std::remove(s.dir.file("msgpost.exe").c_str());
    ASSERT_TRUE(s.start("languages English\n"));
    const std::string page = get(s, "/help/msgpost.htm");
    EXPECT_FALSE(has(page, "msgpost.exe")) << page;
    EXPECT_TRUE(has(page, "<li>linux: <a href=\"/files/msgpost_linux\">msgpost_linux</a></li>")) << page;
    EXPECT_TRUE(has(get(s, "/files/msgpost_linux"), "binary"));
}

} // namespace
