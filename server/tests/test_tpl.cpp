// Templates: value lists and setters, define files, the interpreter, value
// lookup, callbacks, the page cache and the documentation generators.
#include "tpl.h"

#include "advert.h"
#include "cgilib.h"
#include "cmd.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "pair.h"
#include "timer.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cwd_guard.h"
#include "testsupport.h"

namespace {

std::string out; // what the interpreter printed

int out_print(const char* text) {
    out += text;
    return 0;
}

int out_printf(const char* fmt, ...) {
    char bf[10000];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    out += bf;
    return 0;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const german = "# German\nS:Hello\n:Hallo\n\nS:Colour\n:Farbe\n";

class Tpl : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        ini_set_by_name("log_debug", "off");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
        mkdir(dir.file("work").c_str(), 0700);
        mkdir(dir.file("tpl").c_str(), 0700);
        mkdir(dir.file("lang").c_str(), 0700);
        tpl_cache_init();
        tpl_clear();
        form_and_query_clear();
        out.clear();
    }
    void TearDown() override {
        form_and_query_clear();
        tpl_cache_clear();
        tpl_exit();
        tpl_reset_print_fn();
        lang_free();
        lang_set_tpl_layer(nullptr);
        cgi_set_template_hooks(nullptr);
        dfile_set_lang_sources(nullptr, nullptr);
        file_set_halvex_client(0);
        file_set_is_help(0);
        imsg_set_install(0);
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
        // The group counts a page's num_groups took at the real clock: a later
        // test's clock set before that time went on reading them.
        gindex_free_all();
    }
    void put(const std::string& name, const std::string& text) { ktest::write_file(dir.file(name), text); }
    void german_current() {
        put("lang/Deutsch(German).txt", german);
        testing::internal::CaptureStdout();
        lang_init_do("English,Deutsch(German)");
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    }
    // The page as shown with the cache on or off (a fresh cache each time).
    std::string render(const char* name, bool cached) {
        ini_set_by_name("tpl_cache", cached ? "true" : "false");
        tpl_cache_clear();
        out.clear();
        tpl_set_print_fn(out_printf, out_print);
        tpl_show(name);
        tpl_reset_print_fn();
        return out;
    }
    // Renders both ways, expecting the same bytes; returns them.
    std::string render_both(const char* name) {
        std::string plain = render(name, false);
        std::string cached = render(name, true);
        EXPECT_EQ(plain, cached) << name;
        return plain;
    }
    // Shows a page into the reply buffer, as a request's page goes out; returns it.
    std::string shown_into_reply(const char* name) {
        hclear();
        tpl_show(name);
        tpl_flush_output();
        std::string shown = cmd_get_hbuf();
        hclear();
        return shown;
    }
    std::string error_log() {
        imsg_flush();
        return ktest::read_file(dir.file("log/error.log"));
    }
};

// ---- Value lists ----

TEST_F(Tpl, ListSetAddWalkAndClear) {
    tpl_list* l = tpl_list_new();
    tpl_list_set(l, "a", "1");
    tpl_list_set(l, "a", "2");
    EXPECT_STREQ(tpl_list_get(l, "a"), "2");
    EXPECT_EQ(l->count, 1);
    EXPECT_EQ(tpl_list_length(l), 1);
    tpl_list_add(l, "b", "1");
    tpl_list_add(l, "b", "2");
    EXPECT_STREQ(tpl_list_get(l, "b"), "2");
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(tpl_list_get(l, "B"), nullptr); // names are case-sensitive
    std::vector<std::string> walk;
    const char *n, *v;
    tpl_list_scan_start(l);
    while (tpl_list_scan_next(l, &n, &v)) walk.push_back(std::string(n) + "=" + v);
    ASSERT_EQ(walk.size(), 3u);
    auto b2 = std::find(walk.begin(), walk.end(), "b=2"), b1 = std::find(walk.begin(), walk.end(), "b=1");
    EXPECT_LT(b2, b1); // newest first

    tpl_list* c = tpl_list_copy(l);
    EXPECT_EQ(tpl_list_length(c), 3);
    EXPECT_STREQ(tpl_list_get(c, "b"), "2");
    tpl_list_free(c);

    tpl_list_clear(l);
    tpl_list_clear(l);
    EXPECT_EQ(tpl_list_get(l, "a"), nullptr);
    tpl_list_scan_start(l);
    EXPECT_EQ(tpl_list_scan_next(l, &n, &v), 0);
    tpl_list_free(l);
    EXPECT_EQ(tpl_list_get(nullptr, "a"), nullptr);

    // A walk gives every node once, however the names share the chains,
    // and after emptying only what was set since.
    tpl_list* many = tpl_list_new();
    for (int i = 0; i < 3 * TPL_BUCKETS; i++) tpl_list_set(many, ("n" + std::to_string(i)).c_str(), "x");
    for (int round = 0; round < 2; round++) {
        std::set<std::string> names;
        int given = 0;
        tpl_list_scan_start(many);
        while (tpl_list_scan_next(many, &n, &v)) names.insert(n), given++;
        EXPECT_EQ(given, 3 * TPL_BUCKETS);
        EXPECT_EQ(names.size(), size_t{3 * TPL_BUCKETS});
        EXPECT_EQ(tpl_list_scan_next(many, &n, &v), 0); // and stays over
    }
    tpl_list_clear(many);
    EXPECT_EQ(tpl_list_scan_next(many, &n, &v), 0);
    tpl_list_set(many, "n7", "y");
    tpl_list_add(many, "n7", "z");
    walk.clear();
    tpl_list_scan_start(many);
    while (tpl_list_scan_next(many, &n, &v)) walk.push_back(std::string(n) + "=" + v);
    EXPECT_EQ(walk, (std::vector<std::string>{"n7=z", "n7=y"}));
    tpl_list_free(many);

    tpl_list* s = tpl_list_new();
    tpl_list_set(s, "pass", "hunter2");
    tpl_list_set(s, "x", "y");
    out.clear();
    tpl_list_vars_show(s, out_printf);
    EXPECT_TRUE(has(out, "pass=[***]\n"));
    EXPECT_TRUE(has(out, "x=[y]\n"));
    EXPECT_FALSE(has(out, "hunter2"));
    tpl_list_free(s);
}

TEST_F(Tpl, Setters) {
    tpl_set_checked("c", 1);
    EXPECT_STREQ(tpl_get("c"), "checked");
    file_set_halvex_client(1);
    tpl_set_checked("c", 1);
    EXPECT_STREQ(tpl_get("c"), "1");
    tpl_set_checked("c", 0);
    EXPECT_STREQ(tpl_get("c"), "0");
    tpl_set_checked2("c", 1);
    EXPECT_STREQ(tpl_get("c"), "checked");
    file_set_halvex_client(0);

    tpl_set_no_script("s", "hi <SCRIPT>x</script>");
    EXPECT_STREQ(tpl_get("s"), "script not allowed in template variables.");
    tpl_set_bool("b", 0);
    EXPECT_STREQ(tpl_get("b"), "false");
    tpl_set_on("o", 1);
    EXPECT_STREQ(tpl_get("o"), "true");
    tpl_set_alt("alt", "", "other");
    EXPECT_STREQ(tpl_get("alt"), "other");
    tpl_set2("pre_", "fix", "v");
    EXPECT_STREQ(tpl_get("pre_fix"), "v");
    tpl_setf("f", "%d-%s", 7, "x");
    EXPECT_STREQ(tpl_get("f"), "7-x");
    tpl_set_int("i", -3);
    EXPECT_STREQ(tpl_get("i"), "-3");

    tpl_set("r", "kept");
    form_add("r", "");
    EXPECT_EQ(tpl_reset("r"), 0);
    EXPECT_STREQ(tpl_get("r"), "kept");
    form_add("r", "new");
    EXPECT_EQ(tpl_reset("r"), 1);
    EXPECT_STREQ(tpl_get("r"), "new");
    EXPECT_EQ(tpl_check_reset("r"), 1);
    EXPECT_STREQ(tpl_get("r"), "checked");

    tpl_clear();
    EXPECT_STREQ(tpl_get("r"), "");
}

TEST_F(Tpl, DefineFiles) {
    ini_set_by_name("manager", "boss@example.com");
    put("defs.txt",
        "# comment\n"
        "title = A title\r\n"
        "word value\n"
        "nothing\n"
        "ref=[||u_title||][||u_later||]\n"
        "later=late\n"
        "mail=||ini_manager|| ||ini_smtp_pass||\n"
        "   =no name\n");
    ini_set_by_name("smtp_pass", "s3cret");
    tpl_list* l = tpl_list_new();
    tpl_init_file(l, dir.file("defs.txt").c_str());
    tpl_init_file(l, dir.file("missing.txt").c_str());
    EXPECT_STREQ(tpl_list_get(l, "u_title"), " A title");
    EXPECT_STREQ(tpl_list_get(l, "u_word"), "value");
    EXPECT_EQ(tpl_list_get(l, "u_nothing"), nullptr);
    EXPECT_STREQ(tpl_list_get(l, "u_ref"), "[ A title][]");
    EXPECT_STREQ(tpl_list_get(l, "u_mail"), "boss@example.com "); // secret settings stay out
    tpl_list_free(l);

    EXPECT_STREQ(tpl_do_replace("a-b-a", "a", "xy"), "xy-b-xy");
}

// ---- Rendering ----

void three_items(const char*) {
    for (const char* t : {"one", "two", "three"}) {
        tpl_set("item", t);
        tpl_show_cb();
    }
}

TEST_F(Tpl, PageWithPhrasesValuesConditionalsIncludeAndBlock) {
    german_current();
    put("tpl/head.htm", "# -- included head\n<h1>||title||</h1>\n");
    put("tpl/page.htm",
        "# a comment line\n"
        "## one hash\n"
        "||include||head.htm||"
        "$$Hello$$ ||name||!\n"
        "||ifdef||show||shown||else||hidden||endif||\n"
        "<ul>||begin_line||<li class=\"||ifdef||is_odd||odd||else||even||endif||\">||cb_id|| ||item||</li>\n"
        "||end_line||</ul>\n"
        "a || b, ||unclosed\n"
        "joined \\\n"
        "line\n");
    for (int shown : {0, 1}) {
        tpl_clear();
        tpl_set("title", "T");
        tpl_set("name", "Ann");
        if (shown) tpl_set("show", "yes");
        std::string pages[2];
        for (int cached : {0, 1}) {
            tpl_set_callback(three_items);
            pages[cached] = render("page.htm", cached);
        }
        EXPECT_EQ(pages[0], pages[1]);
        std::string expected = std::string("# one hash\n<h1>T</h1>\nHallo Ann!\n") + (shown ? "shown" : "hidden") +
                               "\n<ul><li class=\"odd\">1 one</li>\n<li class=\"even\">2 two</li>\n"
                               "<li class=\"odd\">3 three</li>\n</ul>\na || b, ||unclosed\njoined line\n";
        EXPECT_EQ(pages[0], expected);
    }
    // The callback was removed at the end of the page.
    EXPECT_EQ(render("page.htm", false).find("<li"), std::string::npos);
}

TEST_F(Tpl, DirectivesCachedAndUncached) {
    ini_set_by_name("smtp_listen", "true");
    ini_set_by_name("nntp_listen", "false");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"||ifeq||v||abc||A||else||B||else||C||endif||", "A"},
        {"||ifneq||v||abc||A||else||B||endif||", "B"},
        {"||ifdef||a||1||elseifdef||b||2||elseifndef||c||3||else||4||endif||", "2"},
        {"||ifdef||none||1||elseifdef||none||2||elseifndef||c||3||else||4||endif||", "4"},
        {"||ifdef||none||1||elseifndef||none||3||else||4||endif||", "3"},
        {"||ifdef||none||x||ifdef||b||in||else||inelse||endif||y||else||out||endif||", "out"},
        {"||ifdef||ini_smtp_listen||on||else||off||endif||", "on"},
        {"||ifdef||ini_smtp_listen||||ifdef||b||both||endif||||endif||", "both"},
        {"||ifdef||ini_nntp_listen||on||elseifdef||b||b||else||off||endif||", "b"},
        {"||ifdef||ini_nntp_listen||on||elseifndef||b||b||else||off||endif||", "off"},
        {"||define||v||1||||v||", "1"},
        {"[||define||x||]", "["},
        {"||td_none||,||length_5_long||,||truncate_3_long||,||truncate_5||", "&nbsp;,ab...,abc,"},
        {"||comma_big||", "1,234,567"},
        {"||document_writeln_begin||x\"y||document_writeln_end||z", "document.write(\"x\\\"y\");\nz"},
        {"||end_nothing||after", "after"},
        {"||begin_line||lost||end_line||after", "after"},
        {"||ini_int_port||", "8132"},
        {"[||ini_no_such_setting||]", "[]"},
        // A standard value beside a conditional the cache leaves for replay.
        {"[||ifdef||none||x||else||||std_p||||endif||]", "[/prog]"},
        {"||ifdef||v||[||std_p||]||endif||", "[/prog]"},
        {"||ifdef||v||a||else||b||endif||||std_p||", "a/prog"},
        {"||ifdef||none||a||elseifdef||b||||std_p||||endif||", "/prog"},
    };
    tpl_standard_set("std_p", "/prog");
    int i = 0;
    for (const auto& c : cases) {
        std::string name = "case" + std::to_string(i++) + ".htm";
        put("tpl/" + name, c.text);
        tpl_clear();
        tpl_set("v", "abc");
        tpl_set("b", "yes");
        tpl_set("c", "yes");
        tpl_set("long", "abcdefghij");
        tpl_set("big", "1234567");
        EXPECT_EQ(render_both(name.c_str()), c.expected) << c.text;
    }
}

void two_items(const char*) {
    for (const char* t : {"one", "<two>"}) {
        tpl_set("item", t);
        tpl_show_cb();
    }
}

// Pages made of random pieces of template text: the page cache never changes what is shown.
TEST_F(Tpl, RandomPagesRenderAlikeCachedAndUncached) {
    static const char* const pieces[] = {
        "||ifdef||v||", "||ifdef||ini_smtp_listen||", "||ifndef||ini_nntp_listen||", "||ifdef||none||",
        "||ifeq||v||abc||", "||ifneq||ini_port||1||", "||else||", "||endif||", "||elseifdef||v||",
        "||elseifdef||ini_smtp_listen||", "||elseifndef||none||", "$$", "a", " ", "||", "|", "$", "||v||",
        "||html||", "||none||", "||ini_port||", "||ini_domain||", "||define||v||x||", "||define||ini_port||9||",
        "||include||part.htm||", "\n", "\\\n", "#", "##", "||begin_line||", "||end_line||", "||end_sub||",
        "||show_item||", "||tpl_name||", "||document_writeln_begin||", "||document_writeln_end||",
        "||html_encode_html||", "||td_none||", "||cb_id||", "||item||", " || ", "\r\n", "||begin_line||[", "$$Q$$",
        "||ini_smtp_listen||", "||show_advert||", "||line||", "||end_line||x",
        "||std_p||", "||ifdef||std_p||", "||ifndef||std_p||",
    };
    ini_set_by_name("smtp_listen", "true");
    tpl_standard_set("std_p", "/prog");
    put("tpl/part.htm", "P||v||$$Q$$||ifdef||ini_smtp_listen||R||endif||\n");
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 400; round++) {
        std::string page;
        int n = 1 + next() % 24;
        for (int i = 0; i < n; i++) page += pieces[next() % (sizeof pieces / sizeof *pieces)];
        put("tpl/r.htm", page);
        std::string shown[2];
        for (int cached : {0, 1}) {
            tpl_clear();
            tpl_set("v", "abc");
            tpl_set("html", "<script>x</script>");
            tpl_set_callback(two_items);
            shown[cached] = render("r.htm", cached);
        }
        ASSERT_EQ(shown[0], shown[1]) << "page: [" << page << "]";
        EXPECT_FALSE(has(shown[0], "<script>")) << page;
    }
}

TEST_F(Tpl, PreparedPagesKeepOnlyWhatVariesPerRequest) {
    ini_set_by_name("smtp_listen", "true");
    put("tpl/p.htm", "||ifdef||ini_smtp_listen||A||else||B||endif||\n||ifdef||user_name||C||else||D||endif||\n"
                     "||ini_smtp_listen||,||who||,||define||d||1||\n");
    ini_set_by_name("tpl_cache", "true");
    out.clear();
    EXPECT_EQ(tpl_cache_show_to("p.htm", out_printf), 0);
    // Conditionals wait for the request; settings, phrases and included files do not.
    EXPECT_TRUE(has(out, "||ifdef||ini_smtp_listen||A||else||B||endif||\n||ifdef||user_name||C||else||D||endif||\n"
                         "checked,||who||,||define||d||1||\n[End]\n"))
        << out;

    // Settings changed later reach prepared pages only after a clear.
    ini_set_by_name("smtp_listen", "false");
    out.clear();
    tpl_set_print_fn(out_printf, out_print);
    tpl_show("p.htm");
    EXPECT_EQ(out, "B\nD\nchecked,,\n");
    EXPECT_EQ(render("p.htm", false), "B\nD\n,,\n");

    out.clear();
    EXPECT_EQ(tpl_cache_show_to("missing.htm", out_printf), 1);
    EXPECT_TRUE(has(out, "Unable to read (missing.htm) (")) << out;
    EXPECT_EQ(tpl_cache_get_page("missing.htm", 0, 0, 0, "English", "Standard"), nullptr);
}

TEST_F(Tpl, CacheKeysTellPagesApart) {
    put("tpl/k.htm", "x\n");
    tpl_cache_page* web = tpl_cache_get_page("k.htm", 0, 0, 0, "English", "Standard");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(tpl_cache_get_page("k.htm", 0, 0, 0, "English", "Standard"), web);
    tpl_cache_page* client = tpl_cache_get_page("k.htm", 0, 0, 1, "English", "Standard");
    tpl_cache_page* other = tpl_cache_get_page("k.htm", 0, 0, 0, "Deutsch", "Standard");
    tpl_cache_page* pages = tpl_cache_get_page("k.htm", 1, 0, 0, "English", "Standard");
    for (tpl_cache_page* p : {client, other, pages}) {
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, web);
    }
    EXPECT_NE(client, other);
    EXPECT_TRUE(has(web->texts->text, "x\n"));
}

// A kept page keeps how its lines are cut, not what they showed: replayed
// again and again with other values, it shows what the interpreter shows
// reading the file.
TEST_F(Tpl, KeptPageReplayedWithOtherValuesShowsThemEachTime) {
    put("tpl/again.htm", "<b||ifdef||f|| class=\"x\"||endif||>\n<p>||m||</p>\n||ifeq||a||admin||\n<a href=\"||v||\">$$Go$$</a>\n"
                         "||elseifdef||r||\n<a href=\"||r||\">r</a>\n||else||\nnone||td_m||\n||endif||\nplain | text $ end\n");
    const struct {
        const char *f, *m, *a, *v, *r;
    } asks[] = {{"1", "<x>", "admin", "v1", ""}, {"", "", "no", "", "r1"}, {"", "m2", "", "", ""}, {"1", "m3", "admin", "", "r"}};
    for (int round = 0; round < 2; round++)
        for (const auto& k : asks) {
            std::string shown[2];
            for (int cached : {0, 1}) {
                tpl_clear();
                for (auto [name, value] : {std::pair{"f", k.f}, {"m", k.m}, {"a", k.a}, {"v", k.v}, {"r", k.r}})
                    if (value[0]) tpl_set(name, value);
                ini_set_by_name("tpl_cache", cached ? "true" : "false");
                out.clear();
                tpl_set_print_fn(out_printf, out_print);
                tpl_show("again.htm"); // the kept page is used again, not prepared anew
                tpl_reset_print_fn();
                shown[cached] = out;
            }
            EXPECT_EQ(shown[1], shown[0]) << "round " << round << ", m=" << k.m;
            EXPECT_TRUE(has(shown[1], "plain | text $ end\n")) << shown[1];
        }
}

// Items whose values differ: hidden, shown, empty and outside text in turn.
void varied_items(const char*) {
    const struct {
        const char *ok, *n, *name;
    } items[] = {{"", "2", "Bob"}, {"true", "1", "<Ann>"}, {"true", "3", ""}, {"true", "", "a||b"}};
    for (const auto& i : items) {
        tpl_set("ok", i.ok);
        tpl_set("n", i.n);
        tpl_set("name", i.name);
        tpl_show_cb();
    }
}

// The page as one more request shows it: the kept page and its blocks used
// again with the cache on, read afresh with it off.
std::string show_again(const char* name, bool cached) {
    ini_set_by_name("tpl_cache", cached ? "true" : "false");
    out.clear();
    tpl_set_print_fn(out_printf, out_print);
    tpl_show(name);
    tpl_reset_print_fn();
    return out;
}

// A result row as the search pages write it: directives with text and
// references after them on the same line, conditionals inside the row, a
// reference right after another. Each request's rows show its own values,
// with the cache as without it.
TEST_F(Tpl, BlockRowsShowEachRequestsValuesCachedAndUncached) {
    put("tpl/rows.htm", "<table>\n||begin_line||\n||ifdef||ok||\n<tr><td>||n||.||ifdef||del|| <input name=\"c_||n||\">"
                        "||endif||</td><td>||name||||n||</td>||ifeq||n||2||<td>two ||n||</td>||else||<td>||td_n||"
                        "</td>||endif||\n<td>||ifdef||ok||a || b ||name||||endif||</td></tr>\n||endif||\n"
                        "||ifdef||ok||<b>||ifdef||name||N||elseifdef||n||M||n||||endif||</b>||endif||\n||end_line||\n"
                        "</table>||n||\n");
    for (int request = 0; request < 3; request++) {
        std::string shown[2];
        for (int cached : {0, 1}) {
            tpl_clear();
            if (request == 1) tpl_set("del", "true");
            tpl_set_callback(varied_items);
            shown[cached] = show_again("rows.htm", cached);
        }
        EXPECT_EQ(shown[1], shown[0]) << "request " << request;
        if (request != 1) continue;
        // Each item: the line ends of the block and of its conditionals' lines, then the row.
        EXPECT_EQ(shown[1], "<table>\n\n\n\n\n\n"
                            "<tr><td>1. <input name=\"c_1\"></td><td>&lt;Ann&gt;1</td><td>1</td>\n"
                            "<td>a || b &lt;Ann&gt;</td></tr>\n\n<b>N</b>\n\n\n"
                            "<tr><td>3. <input name=\"c_3\"></td><td>3</td><td>3</td>\n<td>a || b </td></tr>\n\n"
                            "<b>M3</b>\n\n\n"
                            "<tr><td>. <input name=\"c_\"></td><td>a||b</td><td>&nbsp;</td>\n"
                            "<td>a || b a||b</td></tr>\n\n<b>N</b>\n\n"
                            "</table>\n");
    }
}

// A standard value in a row, then an input value of its name, then a
// request value: each comes before the one before it.
void standard_items(const char*) {
    tpl_show_cb();
    tpl_set_input("sv", "<in>");
    tpl_show_cb();
    tpl_clear_input();
    tpl_set("sv", "req");
    tpl_show_cb();
    tpl_clear_input();
}

// A row's reference to a standard value is placed as a full lookup would
// place it, and a standard value changed or made anew shows on the next page.
TEST_F(Tpl, StandardValuesInRowsGiveWayAndFollowTheirChanges) {
    put("tpl/std_rows.htm", "||begin_line||[||sv||]||end_line||\n");
    const struct {
        const char* standard;
        bool fresh; // the standard values made again first
        const char* want;
    } pages[] = {
        {"<b>std</b>", false, "[<b>std</b>][&lt;in&gt;][req]\n"},
        {"two", false, "[two][&lt;in&gt;][req]\n"},
        {"three", true, "[three][&lt;in&gt;][req]\n"},
    };
    for (const auto& p : pages)
        for (int cached : {0, 1}) {
            auto begin = [&] {
                if (p.fresh) tpl_define_reload();
                tpl_standard_set("sv", p.standard);
                tpl_clear();
                tpl_clear_input();
                tpl_set_callback(standard_items);
            };
            begin();
            EXPECT_EQ(show_again("std_rows.htm", cached), p.want) << p.standard << " cached " << cached;
            // Into the reply buffer, where a kept row places values in place.
            begin();
            hclear();
            tpl_show("std_rows.htm");
            tpl_flush_output();
            EXPECT_EQ(std::string(cmd_get_hbuf()), p.want) << p.standard << " cached " << cached;
            hclear();
        }
}

// Items that change x's node between them: set, shadowed by an added one,
// set again (the newest), left alone while other names are added, and
// emptied with the request's values.
void shifting_items(const char*) {
    tpl_set("x", "1");
    tpl_show_cb();
    tpl_add("x", "2");
    tpl_show_cb();
    tpl_set("x", "3");
    tpl_show_cb();
    for (int i = 0; i < 300; i++) tpl_set(("other" + std::to_string(i)).c_str(), "o"); // in every chain
    tpl_show_cb();
    tpl_clear();
    tpl_show_cb();
    tpl_set("x", "5");
    tpl_show_cb();
}

// A kept reference remembers where its name was found: it finds the value
// a fresh look would, whatever the request's values did in between.
TEST_F(Tpl, KeptReferencesFollowEveryChangeOfTheRequestValues) {
    put("tpl/shift.htm", "||begin_line||[||x||||ifdef||x||+||endif||]||end_line||\n");
    for (int request = 0; request < 2; request++) {
        std::string shown[2];
        for (int cached : {0, 1}) {
            tpl_clear();
            tpl_set_callback(shifting_items);
            shown[cached] = show_again("shift.htm", cached);
        }
        EXPECT_EQ(shown[1], shown[0]);
        EXPECT_EQ(shown[1], "[1+][2+][3+][3+][][5+]\n");
    }
}

// A setter of a fixed name remembers its node the same way.
TEST_F(Tpl, FixedNamesSetTheNodeAFreshLookFinds) {
    static tpl_fixed_name fx{"fx"};
    tpl_set_named(fx, "a");
    EXPECT_STREQ(tpl_get("fx"), "a");
    tpl_add("fx", "b");
    tpl_set_named(fx, "c");
    EXPECT_STREQ(tpl_get("fx"), "c");
    tpl_clear();
    EXPECT_STREQ(tpl_get("fx"), "");
    tpl_set_named(fx, "d");
    EXPECT_STREQ(tpl_get("fx"), "d");
    tpl_exit(); // the lists are made again
    EXPECT_STREQ(tpl_get("fx"), "");
    tpl_set_named(fx, "e");
    EXPECT_STREQ(tpl_get("fx"), "e");
}

// A fixed name's number reads as tpl_set_int writes it, the extremes too.
TEST_F(Tpl, FixedNameNumbersReadAsTheNamedSetterWritesThem) {
    static tpl_fixed_name fn{"fn"};
    for (int v : {0, 7, -7, 1234567, INT_MAX, INT_MIN}) {
        tpl_set_int("plain_number", v);
        tpl_set_int_named(fn, v);
        EXPECT_STREQ(tpl_get("fn"), tpl_get("plain_number")) << v;
        EXPECT_EQ(std::string(tpl_get("fn")), std::to_string(v));
    }
}

// Flags set together read as set one after another: new names, a name the
// request already holds, and the node each remembers for the next setter.
TEST_F(Tpl, FlagsSetTogetherReadAsSetOneByOne) {
    static tpl_fixed_name fa{"fa"}, fb{"fb"}, fc{"fc"};
    for (int request = 0; request < 3; request++) {
        tpl_clear();
        if (request == 1) tpl_set("fb", "<held>");
        tpl_set_on_named_all({{fa, 1}, {fb, 0}, {fc, request}});
        const struct {
            const char* name;
            const char* value;
        } expect[] = {{"fa", "true"}, {"fb", ""}, {"fc", request ? "true" : ""}};
        for (const auto& e : expect) {
            int html = 0;
            EXPECT_STREQ(tpl_get3(e.name, nullptr, &html), e.value) << e.name << " in request " << request;
            EXPECT_EQ(html, 1) << e.name;
        }
        tpl_set_on_named(fa, 0);
        tpl_set_named(fc, "c");
        EXPECT_STREQ(tpl_get("fa"), "");
        EXPECT_STREQ(tpl_get("fc"), "c");
        tpl_add("fb", "added");
        EXPECT_STREQ(tpl_get("fb"), "added");
    }
}

// A text a fixed name points at, written again in place between rows as
// the search's rows write theirs.
char resets_text[32];
tpl_fixed_name resets_v{"v"};
void put_resets_text(const char* t) { snprintf(resets_text, sizeof resets_text, "%s", t); }

// The value v set again before each row in every way a setter may: the same
// kept text rewritten (longer, shorter, now needing encoding, now HTML, its
// length told or not), a copied text set to what it already reads, the flags
// and numbers.
void resetting_items(const char*) {
    const std::function<void()> sets[] = {
        [] { put_resets_text("abc"); tpl_set_named_fixed(resets_v, resets_text); },
        [] { put_resets_text("a<b"); tpl_set_named_fixed(resets_v, resets_text); },
        [] { put_resets_text("abcdefghijkl"); tpl_set_named_fixed(resets_v, resets_text); },
        [] { put_resets_text("ab"); tpl_set_named_fixed(resets_v, resets_text); },
        [] { put_resets_text("<i>"); tpl_set_raw_named_fixed(resets_v, resets_text); },
        [] { tpl_set_named_fixed(resets_v, resets_text); },
        [] { tpl_set("v", "x&y"); },
        [] { tpl_set_raw("v", "x&y"); },
        [] { tpl_set("v", "x&y"); },
        [] { tpl_set_int_named(resets_v, 42); },
        [] { tpl_set_int_named(resets_v, -7); },
        [] { tpl_set_on_named(resets_v, 1); },
        [] { tpl_set_on_named_all({{resets_v, 0}}); },
        [] { tpl_set_named(resets_v, "q\"r"); },
        [] { put_resets_text("12345"); tpl_set_raw_named_fixed(resets_v, resets_text, 5); },
        [] { put_resets_text("<b>"); tpl_set_raw_named_fixed(resets_v, resets_text); },
        [] { put_resets_text("6"); tpl_set_raw_named_fixed(resets_v, resets_text, 1); },
        [] { tpl_setf("v", "%s", "plain again"); },
    };
    for (const auto& set : sets) {
        set();
        tpl_show_cb();
    }
}

// What a placed value's node knows of its text (length, whether it needs
// encoding) is found anew after each setting: every row shows v as it reads
// then, placed twice in the row, into the reply buffer as through the output.
TEST_F(Tpl, PlacedValuesFollowEachSettingOfTheirText) {
    put("tpl/resets.htm", "||begin_line||[||v||,||v||]||end_line||\n");
    const std::string want = "[abc,abc][a&lt;b,a&lt;b][abcdefghijkl,abcdefghijkl][ab,ab][<i>,<i>]"
                             "[&lt;i&gt;,&lt;i&gt;][x&amp;y,x&amp;y][x&y,x&y][x&amp;y,x&amp;y][42,42][-7,-7]"
                             "[true,true][,][q&quot;r,q&quot;r][12345,12345][<b>,<b>][6,6][plain again,plain again]\n";
    for (int request = 0; request < 2; request++)
        for (int cached : {0, 1}) {
            ini_set_by_name("tpl_cache", cached ? "true" : "false");
            tpl_clear();
            tpl_set_callback(resetting_items);
            EXPECT_EQ(shown_into_reply("resets.htm"), want) << "cached " << cached << " request " << request;
            tpl_clear();
            tpl_set_callback(resetting_items);
            EXPECT_EQ(show_again("resets.htm", cached), want) << "cached " << cached << " request " << request;
        }
}

// Values set when read: in before any reader or setter of the request's
// values, so that a later setter still wins, once only, and gone with the
// values they would have joined.
int when_read_runs = 0;
std::string when_read_value;
void when_read_put() {
    when_read_runs++;
    tpl_set("wr", when_read_value.c_str());
}
void when_read_other() {
    when_read_runs += 100;
    tpl_set("wr2", "other");
}

TEST_F(Tpl, ValuesSetWhenReadAreInBeforeAnyReaderOrSetter) {
    put("tpl/wr.htm", "[||wr||]\n");
    enum step { lookup, page, page_uncached, later_setter, other_setter, emptied };
    const struct {
        const char* what;
        step how;
        const char* value; // of wr afterwards
        int runs;
    } cases[] = {
        {"a lookup", lookup, "v", 1},
        {"a page", page, "v", 1},
        {"a page without the cache", page_uncached, "v", 1},
        {"a later setter", later_setter, "later", 1},
        {"a setter of another name", other_setter, "v", 1},
        {"emptied first", emptied, "", 0},
    };
    for (const auto& c : cases) {
        tpl_clear();
        when_read_runs = 0;
        when_read_value = "v";
        tpl_set_when_read(when_read_put);
        EXPECT_EQ(when_read_runs, 0) << c.what;
        switch (c.how) {
        case lookup: EXPECT_STREQ(tpl_get("wr"), "v"); break;
        case page: EXPECT_EQ(render("wr.htm", true), "[v]\n"); break;
        case page_uncached: EXPECT_EQ(render("wr.htm", false), "[v]\n"); break;
        case later_setter: tpl_set("wr", "later"); break;
        case other_setter: tpl_set("x", "1"); break;
        case emptied: tpl_clear(); break;
        }
        EXPECT_EQ(when_read_runs, c.runs) << c.what;
        EXPECT_STREQ(tpl_get("wr"), c.value) << c.what;
        EXPECT_EQ(when_read_runs, c.runs) << c.what;
    }
    // Another one puts the waiting one's values in first; the same one again
    // only waits.
    tpl_clear();
    when_read_runs = 0;
    tpl_set_when_read(when_read_put);
    tpl_set_when_read(when_read_put);
    EXPECT_EQ(when_read_runs, 0);
    tpl_set_when_read(when_read_other);
    EXPECT_EQ(when_read_runs, 1);
    tpl_settle();
    EXPECT_EQ(when_read_runs, 101);
    tpl_settle();
    EXPECT_EQ(when_read_runs, 101);
    EXPECT_STREQ(tpl_get("wr2"), "other");
    tpl_clear();

    // A kept page written straight into the reply reads its values through
    // what it found on its last showing: a setter waiting since then goes first.
    ini_set_by_name("tpl_cache", "true");
    tpl_cache_clear();
    for (const char* v : {"first", "second", "third"}) {
        when_read_value = v;
        tpl_set_when_read(when_read_put);
        EXPECT_EQ(shown_into_reply("wr.htm"), std::string("[") + v + "]\n");
    }
    tpl_clear();
}

// A prepared row looks each reference's name up by what the name may be: a
// value of every kind, and a conditional on it, read in a kept block as
// without the cache, item by item and on the next request.
TEST_F(Tpl, EveryKindOfNameReadsAlikeInAKeptBlock) {
    static const char* const names[] = {
        "n", "name", "ok", "std_x", "in", "d", "cb_id", "is_odd", "no_such_name", "td_name", "html_encode_name",
        "html_encode2_name", "html_ref_encode_name", "textarea_encode_name", "url_encode_name", "comma_n",
        "length_2_name", "truncate_1_name", "quote_encode_name", "smiley_replace_name", "tourl_name", "td_td_n",
        "num_groups", "show_group_search_options", "default_pref_x", "pref_value_x", "ini_port", "ini_int_port",
        "ini_help_port", "tpl_name", "use_todo", "use_ini_todo", "user_name", "u_top", "uptime_",
    };
    std::string row = "||begin_line||";
    for (const char* n : names) row += std::string("[") + n + "=||" + n + "||||ifdef||" + n + "||+||endif||]\n";
    put("tpl/kinds.htm", "||define||d||dv||\n" + row + "||end_line||\n");
    tpl_standard_set("std_x", "standard");
    ini_set_by_name("use_todo", "true");
    for (int request = 0; request < 2; request++) {
        std::string shown[2];
        for (int cached : {0, 1}) {
            tpl_clear();
            tpl_set_input("in", request ? "<input>" : "");
            tpl_set_callback(varied_items);
            shown[cached] = show_again("kinds.htm", cached);
        }
        ASSERT_EQ(shown[1], shown[0]) << "request " << request;
        for (const char* part : {"[n=2+]", "[td_name=&nbsp;+]", "[std_x=standard+]", "[d=dv+]", "[no_such_name=]",
                                 "[html_encode_name=&lt;Ann&gt;+]", "[truncate_1_name=B+]", "[use_ini_todo=true+]"})
            EXPECT_TRUE(has(shown[1], part)) << part << " in " << shown[1];
        EXPECT_EQ(has(shown[1], "[in=&lt;input&gt;+]"), request == 1);
    }
}

// Blocks of random pieces, shown on several requests with items of their
// own: the page cache never changes what is shown.
TEST_F(Tpl, RandomBlocksRenderAlikeCachedAndUncachedOnEveryRequest) {
    static const char* const pieces[] = {
        "||ifdef||ok||", "||ifndef||ok||", "||ifeq||n||2||", "||ifneq||n||4||", "||else||", "||endif||",
        "||elseifdef||name||", "||elseifndef||ok||", "||n||", "||name||", "||td_name||", "||html_encode_name||", "a",
        " || ", "||", "|", "\n", "||define||n||9||", "||begin_line||", "||end_line||", "||end_sub||", "||cb_id||",
        "||is_odd||", "||ini_port||", "$$", "$$Q$$", "||include||part.htm||", "x||ifdef||ok||y",
    };
    put("tpl/part.htm", "P||n||||ifdef||ok||R||endif||\n");
    unsigned seed = 4242;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; round++) {
        std::string page = "<";
        int n = 1 + next() % 16;
        for (int i = 0; i < n; i++) page += pieces[next() % (sizeof pieces / sizeof *pieces)];
        page += "||begin_line||[";
        for (int i = 0; i < n; i++) page += pieces[next() % (sizeof pieces / sizeof *pieces)];
        page += "]||end_line||>\n";
        put("tpl/b.htm", page);
        tpl_cache_clear();
        for (int request = 0; request < 2; request++) {
            std::string shown[2];
            for (int cached : {0, 1}) {
                tpl_clear();
                tpl_set_callback(varied_items);
                shown[cached] = show_again("b.htm", cached);
            }
            ASSERT_EQ(shown[1], shown[0]) << "request " << request << ", page: [" << page << "]";
        }
    }
}

int64_t tpl_clock = 0;
int64_t tpl_fake_clock() { return tpl_clock; }

// A kept page is served without a look at its file for the rest of the
// second; in the next one an edited file is prepared again, a removed one
// reads as missing.
TEST_F(Tpl, CachedPageFollowsItsFileWithinASecond) {
    tpl_clock = 1800000000;
    time_set_system_clock_hook(tpl_fake_clock);
    ini_set_by_name("tpl_cache", "true");
    auto show = [this](const char* name) {
        out.clear();
        tpl_set_print_fn(out_printf, out_print);
        tpl_show(name);
        tpl_reset_print_fn();
        return out;
    };
    put("tpl/e.htm", "first\n");
    EXPECT_EQ(show("e.htm"), "first\n");
    put("tpl/e.htm", "second, longer\n");
    EXPECT_EQ(show("e.htm"), "first\n") << "the same second: the kept page";
    tpl_clock++;
    EXPECT_EQ(show("e.htm"), "second, longer\n");
    // The same size and a new time: still a new file.
    put("tpl/e.htm", "third, longer!\n");
    struct timespec later[2] = {{0, UTIME_OMIT}, {1900000000, 0}};
    utimensat(AT_FDCWD, dir.file("tpl/e.htm").c_str(), later, 0);
    tpl_clock++;
    EXPECT_EQ(show("e.htm"), "third, longer!\n");
    unlink(dir.file("tpl/e.htm").c_str());
    tpl_clock++;
    EXPECT_TRUE(has(show("e.htm"), "Unable to read (e.htm)")) << out;
    time_set_system_clock_hook(nullptr);
}

TEST_F(Tpl, MissingPageAndNestingBounds) {
    std::string missing = render("nope.htm", true);
    EXPECT_TRUE(has(missing, "Unable to read (nope.htm) (")) << missing;

    put("tpl/self.htm", "a||include||self.htm||b\n");
    for (bool cached : {false, true}) {
        std::string page = render("self.htm", cached);
        std::string expected(50, 'a');
        for (int i = 0; i < 50; i++) expected += "b\n";
        EXPECT_EQ(page, expected) << cached;
    }
    EXPECT_TRUE(has(error_log(), "To many nested tpl includes (maximum of 50) in ")) << error_log();

    std::string deep;
    for (int i = 0; i < 1001; i++) deep += "||ifdef||v||\n";
    deep += "in\n";
    for (int i = 0; i < 1001; i++) deep += "||endif||\n";
    put("tpl/deep.htm", deep + "after\n");
    tpl_set("v", "1");
    EXPECT_EQ(render("deep.htm", false), std::string(2001, '\n') + "after\n");
    EXPECT_TRUE(has(error_log(), "To many nested if statements (maximum of 1000) in "));

    put("tpl/bad.htm", "||else||rest\n||endif||x\n||ifdef||open||\n");
    EXPECT_EQ(render("bad.htm", false), "");
    std::string log = error_log();
    EXPECT_TRUE(has(log, "||else|| no matching if in ")) << log;
    EXPECT_TRUE(has(log, "/tpl/bad.htm line 1")) << log;
    EXPECT_TRUE(has(log, "||endif|| - no matching if in "));
    EXPECT_TRUE(has(log, "Unterminated if statement at end of "));
}

// A file that includes itself twice would show 2^50 files; the page stops at its bound.
TEST_F(Tpl, FilesShownPerPageAreBounded) {
    put("tpl/twice.htm", "a||include||twice.htm||||include||twice.htm||");
    std::string page = render_both("twice.htm");
    // Files refused for their depth count too, so somewhat fewer than the bound show.
    EXPECT_EQ(page, std::string(page.size(), 'a'));
    size_t most = TPL_PAGE_BUDGET / TPL_FILE_COST;
    EXPECT_LE(page.size(), most);
    EXPECT_GE(page.size(), most / 2);
    EXPECT_TRUE(has(error_log(), "Too many tpl files in one page (at most 1000, fewer when long) in ")) << error_log();
    // The count is per page: the next page is shown whole.
    put("tpl/small.htm", "x||include||part.htm||");
    put("tpl/part.htm", "y");
    EXPECT_EQ(render_both("small.htm"), "xy");
}

// The page's budget can be lowered and its files read through another
// reader, as the fuzzing does: ten files of that cost show, all read there.
TEST_F(Tpl, LoweredBudgetAndOwnReaderServeEveryFileOfThePage) {
    static const std::string text = "a||include||twice.htm||||include||twice.htm||";
    static int reads;
    reads = 0;
    struct Back {
        ~Back() {
            tpl_set_page_budget(0);
            tpl_set_file_reader(nullptr);
        }
    } back;
    put("tpl/twice.htm", ""); // found by the name lookup; its text comes from the reader
    tpl_set_file_reader([](const char*, char** data, int64_t* length) {
        reads++;
        *data = d_strdup(text.c_str());
        *length = static_cast<int64_t>(text.size());
        return 1;
    });
    tpl_set_page_budget(10 * (TPL_FILE_COST + static_cast<int>(text.size())));
    EXPECT_EQ(render("twice.htm", false), "aaaaaaaaaa");
    EXPECT_EQ(reads, 10);
    EXPECT_TRUE(has(error_log(), "Too many tpl files in one page (at most 10, fewer when long) in ")) << error_log();
    EXPECT_EQ(render("twice.htm", true), "aaaaaaaaaa");
    tpl_set_page_budget(0);
    tpl_set_file_reader(nullptr);
    EXPECT_EQ(render_both("twice.htm"), "");
}

// A file including itself with hundreds of conditionals open and an unended
// block: the page cache once replayed its prepared copies again at every level.
TEST_F(Tpl, SelfIncludeWithOpenConditionalsAndBlockReplaysOnce) {
    std::string page = "||include||part.htm||$$Hello$$ ||v||!\n";
    for (int i = 0; i < 150; i++) page += "||ifdef||v||\n";
    page += "<ul>||begin_line||<li>||item||\n";
    for (int i = 0; i < 300; i++) page += "||ifdef||v||\n";
    page += "in\n";
    for (int i = 0; i < 300; i++) page += "||endif||\n";
    put("tpl/fuzz.htm", page);
    put("tpl/part.htm", page);
    tpl_set("v", "abc");
    std::string shown[2];
    int cost[2] = {};
    for (int cached : {0, 1}) {
        tpl_clear();
        tpl_set("v", "abc");
        tpl_set_callback(two_items);
        shown[cached] = render("fuzz.htm", cached);
        // One file per nesting level, as without the cache.
        cost[cached] = tpl_page_cost();
    }
    EXPECT_EQ(cost[0], (TPL_MAX_INCLUDE + 1) * (TPL_FILE_COST + int(page.size())));
    EXPECT_EQ(cost[1], cost[0]);
    EXPECT_EQ(shown[0], shown[1]);
}

// Pages the cache once showed differently: lines longer than one read piece,
// closing conditionals spread over lines, more conditionals than the table,
// files put in at an include that replay showed past the page's bounds or
// under the includer's name, defines the prepared text did not see, blocks
// left open that took in prepared text.
TEST_F(Tpl, LongLinesAndUnbalancedConditionalsRenderAlikeCachedAndUncached) {
    std::string long_line;
    for (int i = 0; i < 500; i++) long_line += "||ifdef||v||";
    long_line += "in\n";
    for (int i = 0; i < 375; i++) long_line += "||endif||";
    std::string deep;
    for (int i = 0; i < 1001; i++) deep += "||ifdef||v||\n";
    deep += "in\n";
    for (int i = 0; i < 900; i++) deep += "||endif||\n";
    // A refused include kept for replay behind more endifs than ifs.
    std::string missing_include = "||else||rest\n||endif||x\n||ifdef||open||\n||begin_line||never ended\n||include||";
    for (int i = 0; i < 112; i++) missing_include += "||ifdef||v||";
    missing_include += "in\n";
    for (int i = 0; i < 384; i++) missing_include += "||endif||";
    missing_include += "\n||include||/abs||\n";
    const struct {
        std::string page;
        const char* part = nullptr; // tpl/part.htm; null: a copy of the page
        const char* other = "";     // tpl/q.htm
    } cases[] = {
        {long_line},
        {"||ifdef||v||||ifdef||v||||||||endif||||endif||||endif||||endif||||endif|||ndif|\n"
         "|endif||||endif||||endif||||endif||||endif||||endif||||endif||||endif|if||||endif||||endif||\n"},
        {deep},
        {std::string(6000, 'x') + "||v||" + std::string(6000, 'y') + "\n"},
        {missing_include},
        // Skipped conditionals followed at once by a keyword: cut there where shown, not where skipped.
        {"||ifdef||||||ifdef||||||endif||||ifdef||include||||endif||b\n"},
        {"||ifdef||||||endif||include||\n"},
        // Included past the nesting bound, then again from a block less deep.
        {"||include||part.htm||||begin_line||||include||part.htm||||end_line||/"},
        // A block's include reaching the page budget part way through what the cache put in.
        {"||begin_line||[||include||part.htm||]||end_line||", "y||include||part.htm||||include||part.htm||"},
        {"||include||part.htm||", "||begin_line||[||tpl_name||]||end_line||"},
        // An end_ of no block sets the block values.
        {"||end_\n||cb_id||"},
        // Defines of the page reaching files prepared later, and set by files a block includes.
        {"||define||ini_port||9||||begin_line||||include||part.htm||||end_line||", "[||ini_port||]"},
        {"||begin_line||||include||part.htm||||end_line||[||ini_port||]", "||define||ini_port||9||"},
        {"||if||define||tpl_name|||||\n||tpl_name||"},
        // An include naming the template folder, its error not written as document.write.
        {"||document_writeln_begin||||include||||"},
        // A block begun in a rest of a line the cache keeps as written takes in the include after it.
        {"||endif||||begin_line||\n||include||part.htm||||", "||end_line||"},
        // A block an included file leaves open takes in the includes after it.
        {"||include||part.htm||||include||u.htm|||||end_sub||", "||begin_line||"},
        {"||begin_line||||include||part.htm||||end_line||||include||q.htm||", "||begin_line||", "||end_sub||x"},
        // A file put in ends where it ends, though what it includes leaves a conditional or a block open.
        {"||include||part.htm||||elseifdef||v||[||tpl_name||]", "||include||q.htm||", "||ifdef||||"},
        {"||include||part.htm||||end_sub||[||tpl_name||]", "||begin_line||||include||q.htm||||end_line||",
         "||begin_line||"},
        // Includes the cache leaves for replay leave a block open: it collects what follows as written,
        // held to its length bound as without the cache.
        {"||include||part.htm||||end_line||||end_line||||include||part.htm||$$x||begin_line||"},
        {"||begin_line||||include||q.htm||||end_sub||||include||part.htm||" + std::string(40000, '$') + "||end_line||",
         "||begin_line||"},
        // A variable left for replay before text a phrase joined to it ("||" "end").
        {"||||e$$$$nd\n"},
        {"ab||||$$$$end\n"},
        // A command block's end whose argument holds a phrase.
        {"||end_group_moderators_$$$$||\n"},
        // Bars at a phrase's edge: judged on the translated line, not on the pieces.
        {" $$|| ||$$\n"},
        {"a||$$v$$||\n"},
        // A value left for replay whose name begins with a bar: not cut at "||end" there.
        {"||$$|end$$||\n"},
        {"||$$|v$$||x||v||\n"},
        // ... or that is a keyword once a phrase is translated.
        {"||$$$$begin_line|||\n"},
        {"||$$$$include||part.htm||\n", "p"},
        // A block an include leaves open takes in text the cache cut apart: an else with no if
        // drops its own segment only, not the "||endif" printed as text after it.
        {"||if||include||part.htm||\n||else||n||endif||endif||\n||end_line||\n", "||begin_line||"},
        // A block's text joined across a continued line reads as one without the cache ("||" "||").
        {"||begin_line||||\\\n||||end_line||\n"},
        // A block an include in a line kept as written leaves open takes in the lines after it as they
        // read: "||" "||begin_line|" join into an empty value, and a value a phrase made stays one.
        {"||if||include||part.htm||\nels|v||||begin_line|||end_line||", "||begin_line||"},
        {"||if||include||part.htm||\n||||e$$$$nd\n||$$v||$$end\n||end_line||", "||begin_line||"},
        // A block whose first item leaves a block open (its include, a nested block whose end names no
        // block, the advert's page) takes in the text after its end.
        {"||begin_line||||ifndef||d||\n||include||part.htm||\n||endif||\n||define||d||1||\n"
         "||end_line||a||||begin_line|||end_line||",
         "||begin_line||"},
        {"||begin_line||||ifndef||d||\n||define||d||1||\n||begin_line||\n||endif||\n||end_zz||\n"
         "||end_line||a||||begin_line|||end_line||",
         "||begin_line||"},
        {"||begin_line||||ifndef||d||\n||define||d||1||\n||show_advert||\n||endif||\n"
         "||end_line||a||||begin_line|||end_line||",
         "x", "||begin_line||"},
        // The advert's page, as an included file, may leave a block open or define a name.
        {"||show_advert||a||||begin_line|||end_line||", "x", "||begin_line||"},
        {"||show_advert||[||ini_port||]", "x", "||define||ini_port||9||"},
        {"||ifdef||v||||show_advert||\na||||begin_line|||end_line||", "x", "||begin_line||"},
    };
    // The advert shows tpl/q.htm.
    tpl_set_show_ad_callback([] { tpl_show_sub("q.htm"); });
    struct Back {
        ~Back() { tpl_set_show_ad_callback(cmd_show_ad); }
    } back;
    for (const auto& c : cases) {
        put("tpl/u.htm", c.page);
        put("tpl/part.htm", c.part ? c.part : c.page);
        put("tpl/q.htm", c.other);
        for (const char* v : {"abc", ""}) {
            std::string shown[2];
            int cost[2] = {};
            for (int cached : {0, 1}) {
                tpl_clear();
                tpl_set("v", v);
                tpl_set_callback(two_items);
                shown[cached] = render("u.htm", cached);
                cost[cached] = tpl_page_cost();
            }
            EXPECT_EQ(shown[0], shown[1]) << c.page;
            EXPECT_EQ(cost[0], cost[1]) << c.page;
        }
    }
}

// A line's phrases are translated before its values are replaced, so bars
// that meet across a phrase's edge are read on the whole line (a fuzzed page
// showed " || ||" without the cache and "" with it).
TEST_F(Tpl, PhrasesAreTranslatedBeforeTheLinesValuesAreRead) {
    const struct {
        const char* page;
        const char* shown;
    } cases[] = {
        {" $$|| ||$$\n", " || ||\n"},  // a script's " || " begun before the phrase
        {"a||$$v$$||\n", "aabc\n"},    // a value named by a phrase
        {"$$Hello$$ ||v||!\n", "Hello abc!\n"},
        {"||$$|end$$||x\n", "x\n"},                  // a value named "|end", not a keyword
        {"||$$$$begin_line|||\n", "|\n"},            // a value named "begin_line"
    };
    for (const auto& c : cases) {
        put("tpl/u.htm", c.page);
        for (int cached : {0, 1}) {
            tpl_clear();
            tpl_set("v", "abc");
            EXPECT_EQ(render("u.htm", cached), c.shown) << c.page << " cached " << cached;
        }
    }
}

// Standard values reach every part of a page the cache keeps as written for
// replay: a line an include inside a conditional cuts apart, the else and
// endif branches after it, conditionals on them, repeated blocks. Such a
// line once lost a form's action further down the page.
TEST_F(Tpl, StandardValuesAroundIncludesAndConditionalsRenderAlikeCachedAndUncached) {
    put("tpl/menu.htm", "<p>menu</p>\n");
    put("tpl/admin.htm", "||ifdef||admin||<p>||program||</p>||endif||\n");
    put("tpl/menu_std.htm", "<p>||program||,||who||</p>\n");
    tpl_standard_set("program", "/kestrum");
    tpl_standard_set("admin_program", "/admin");
    const struct {
        const char* page;
        const char* unset; // shown without the value admin
        const char* set;   // and with it
    } cases[] = {
        {"||ifdef||admin||||include||menu.htm||||endif||<a ||program||>", "<a /kestrum>",
         "<p>menu</p>\n<a /kestrum>"},
        {"<a ||program||>||ifdef||admin||||include||menu.htm||||endif||[||who||]", "<a /kestrum>[ann]",
         "<a /kestrum><p>menu</p>\n[ann]"},
        {"||ifndef||admin||||include||menu.htm||||endif||[||program||,||who||]", "<p>menu</p>\n[/kestrum,ann]",
         "[/kestrum,ann]"},
        {"||ifdef||admin||A||else||||include||menu.htm||||endif||||program||", "<p>menu</p>\n/kestrum", "A/kestrum"},
        {"||ifdef||admin||\n||include||menu.htm||\n||endif||\n<form action=\"||program||\">\n",
         "\n<form action=\"/kestrum\">\n", "\n<p>menu</p>\n\n\n<form action=\"/kestrum\">\n"},
        {"||ifdef||admin||||include||menu.htm||||endif||\\\n||ifdef||msg||\\\n<p>||msg||</p>\n||endif||\\\n"
         "<form action=\"||ifdef||admin||||admin_program||||else||||program||||endif||\">\n",
         "<form action=\"/kestrum\">\n", "<p>menu</p>\n<form action=\"/admin\">\n"},
        {"||ifdef||who||||ifdef||admin||||include||menu.htm||||endif||||endif||||program||", "/kestrum",
         "<p>menu</p>\n/kestrum"},
        {"||ifdef||admin||||ifdef||who||||include||menu_std.htm||||endif||||endif||[||program||]", "[/kestrum]",
         "<p>/kestrum,ann</p>\n[/kestrum]"},
        {"||include||admin.htm||[||program||]", "\n[/kestrum]", "<p>/kestrum</p>\n[/kestrum]"},
        {"||ifdef||admin||||include||admin.htm||||endif||||who||", "ann", "<p>/kestrum</p>\nann"},
        // Conditionals on a standard value, and a block showing one per item.
        {"||ifdef||program||yes||else||no||endif||,||ifndef||program||no||endif||", "yes,", "yes,"},
        {"||ifdef||admin||A||elseifdef||program||B||endif||", "B", "A"},
        {"||ifeq||program||/kestrum||eq||endif||", "eq", "eq"},
        {"<ul>||begin_line||<li>||program||/||item||</li>||end_line||</ul>",
         "<ul><li>/kestrum/one</li><li>/kestrum/&lt;two&gt;</li></ul>",
         "<ul><li>/kestrum/one</li><li>/kestrum/&lt;two&gt;</li></ul>"},
    };
    for (const auto& c : cases) {
        put("tpl/s.htm", c.page);
        for (bool admin : {false, true}) {
            std::string shown[2];
            for (int cached : {0, 1}) {
                tpl_clear();
                tpl_set("who", "ann");
                if (admin) tpl_set("admin", "yes");
                tpl_set_callback(two_items);
                shown[cached] = render("s.htm", cached);
            }
            EXPECT_EQ(shown[0], admin ? c.set : c.unset) << c.page;
            EXPECT_EQ(shown[1], shown[0]) << c.page;
        }
    }
}

// ---- Encoding and secrets ----

TEST_F(Tpl, OutsideValuesAreEncodedRawOnesAreNot) {
    put("tpl/e.htm", "[||form||][||stored||][||raw||][||html_encode_stored||][||url_encode_stored||]\n");
    form_add("tpl_set_form", "<script>alert(1)</script>");
    tpl_set("stored", "<script>x</script>");
    tpl_set_raw("raw", "<b>bold</b>");
    std::string page = render_both("e.htm");
    EXPECT_EQ(page, "[&lt;script&gt;alert(1)&lt;/script&gt;][&lt;script&gt;x&lt;/script&gt;][<b>bold</b>]"
                    "[&lt;script&gt;x&lt;/script&gt;][%3Cscript%3Ex%3C%2Fscript%3E]\n");
    EXPECT_FALSE(has(page, "<script"));

    tpl_set("q", "a\"<i>");
    tpl_quote_set("qs", "a\"b");
    put("tpl/q.htm", "||quote_encode_q||,||qs||\n");
    EXPECT_EQ(render_both("q.htm"), "a&quot;&lt;i&gt;,a&quot;b\n");

    file_set_halvex_client(1);
    mkdir(dir.file("tplhx").c_str(), 0700);
    put("tplhx/c.htm", "v=||lines||\n");
    tpl_set("lines", "a\nb:c");
    EXPECT_EQ(render_both("c.htm"), "v=a\\nb\\cc\n");
    // Every length, escapes throughout or none, up to and past the bound of
    // a reply line's value (120,002 characters out, an escape never split).
    const struct {
        size_t n;
        char c;
        std::string want;
    } values[] = {
        {0, 'x', ""},
        {1, ':', "\\c"},
        {60000, ':', [] { std::string w; for (int i = 0; i < 60000; i++) w += "\\c"; return w; }()},
        {60001, '|', [] { std::string w; for (int i = 0; i < 60001; i++) w += "\\b"; return w; }()},
        {70000, '\n', [] { std::string w; for (int i = 0; i < 60001; i++) w += "\\n"; return w; }()},
        {120002, 'y', std::string(120002, 'y')},
        {200000, 'y', std::string(120002, 'y')},
    };
    for (const auto& v : values) {
        tpl_set("lines", std::string(v.n, v.c).c_str());
        EXPECT_EQ(render_both("c.htm"), "v=" + v.want + "\n") << v.n << " of " << static_cast<int>(v.c);
    }
}

TEST_F(Tpl, LookupsNeverGiveSecrets) {
    ini_set_by_name("smtp_pass", "s3cret");
    ini_set_by_name("slave_pass", "1234");
    put("tpl/s.htm",
        "[||ini_smtp_pass||][||ini_int_slave_pass||][||user_pass||][||user_password||][||ini_smtp_user||]\n");
    ini_set_by_name("smtp_user", "relay");
    EXPECT_EQ(render_both("s.htm"), "[][][][][relay]\n");
    EXPECT_EQ(tpl_ini_is_secret("SMTP_PASS"), 1);
    EXPECT_EQ(tpl_ini_is_secret("guest_admin_password"), 1);
    EXPECT_EQ(tpl_ini_is_secret("pass_disk_cache"), 0); // a flag
    EXPECT_EQ(tpl_ini_is_secret("min_password_length"), 0);
}

TEST_F(Tpl, LookupOrder) {
    // A define hides a handler's value; standard values are in the prepared pages, not for tpl_get.
    tpl_standard_set("std_x", "standard");
    tpl_set("x", "handler");
    put("tpl/o.htm", "||define||x||page||||x||,||std_x||,||tpl_name||\n");
    std::string page = render_both("o.htm");
    EXPECT_EQ(page, "page,standard," + dir.file("tpl/o.htm") + "\n");
    ini_set_by_name("tpl_cache", "true");
    EXPECT_STREQ(tpl_get("std_x"), "");
    ini_set_by_name("tpl_cache", "false");
    EXPECT_STREQ(tpl_get("std_x"), "standard");

    // Help pages: help values, no input values.
    tpl_help_set("h", "help value");
    tpl_set_input("in", "input");
    EXPECT_STREQ(tpl_get("in"), "input");
    file_set_is_help(1);
    EXPECT_STREQ(tpl_get("in"), "");
    EXPECT_STREQ(tpl_get("h"), "help value");
    file_set_is_help(0);
    EXPECT_STREQ(tpl_get("h"), "");

    // Feature names follow the settings while no user is known.
    ini_set_by_name("use_todo", "false");
    EXPECT_STREQ(tpl_get("use_todo"), "");
    EXPECT_STREQ(tpl_get("use_ini_todo"), "");
    ini_set_by_name("use_todo", "true");
    EXPECT_STREQ(tpl_get("use_ini_todo"), "true");
    EXPECT_EQ(tpl_use_lookup(nullptr, "todo"), 2);
    EXPECT_EQ(tpl_use_lookup(nullptr, "no_feature"), 0);
}

TEST_F(Tpl, DefineValuesOfTheTemplateSetAreTranslated) {
    put("tpl/std_define.txt", "colour=red\nsay=$$Colour$$\n");
    put("tpl/define.txt", "colour=blue\n");
    put("tpl/d.htm", "||u_colour||/||u_say||\n");
    german_current();
    EXPECT_STREQ(tpl_uget("u_colour"), "blue");
    EXPECT_EQ(render_both("d.htm"), "blue/Farbe\n");
}

// ---- Callbacks ----

void inner_items(const char*) {
    for (int i = 0; i < 2; i++) tpl_show_cb();
}
void outer_items(const char*) {
    tpl_set_callback_sub(inner_items);
    for (int i = 0; i < 2; i++) tpl_show_cb();
}
void no_items(const char*) {}

TEST_F(Tpl, NestedBlocksAndEmptySlots) {
    put("tpl/n.htm", "||begin_line||[||cb_id||:||begin_line||(||cb_id||)||end_sub||/||cb_id||]||end_line||.\n");
    tpl_set_callback(outer_items);
    EXPECT_EQ(render("n.htm", false), "[1:(1)(2)/1][2:(1)(2)/2].\n");
    tpl_set_callback(no_items);
    EXPECT_EQ(render("n.htm", true), ".\n");
    EXPECT_EQ(render("n.htm", false), ".\n"); // no slot: nothing of the block, the text after it shown

    put("tpl/i.htm", "a||show_item||b||show_item||c\n");
    static int calls;
    calls = 0;
    tpl_set_callback([](const char* block) {
        EXPECT_STREQ(block, "");
        calls++;
    });
    EXPECT_EQ(render("i.htm", true), "abc\n");
    EXPECT_EQ(calls, 1);
}

void recurse_block(const char*) { tpl_show_cb(); }

TEST_F(Tpl, BlockDepthIsBounded) {
    std::string t;
    for (int i = 0; i < 12; i++) t += "||begin_line||<";
    for (int i = 0; i < 12; i++) t += ">||end_line||";
    put("tpl/b.htm", t + "\n");
    tpl_set_callback(recurse_block);
    std::string page = render("b.htm", false);
    EXPECT_EQ(page.substr(0, 10), std::string(9, '<') + ">") << page;
    EXPECT_TRUE(has(error_log(), "To many nested tpl blocks (maximum of 9) in "));
}

// ---- Documentation ----

TEST_F(Tpl, TemplateDocs) {
    put("tpl/main.htm", "<html>\n# -- not read\n");
    put("tpl/hidden.js", "# -- Sends the data\n# -- Contains no visible output\n<html>\n");
    put("tpl/pile.dat", "# -- no\n");
    put("tpl/notes.doc", "# -- no\n");
    mkdir(dir.file("tpl/sub.htm").c_str(), 0700);
    ktest::Cwd cwd(dir.path());
    testing::internal::CaptureStdout();
    tpl_make_docs(1);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(console, "Created template docs in [tpldocs.htm]"));
    std::string docs = ktest::read_file(dir.file("tpldocs.htm"));
    EXPECT_EQ(docs.rfind("<html><body", 0), 0u);
    EXPECT_TRUE(has(docs, "<font color=\"green\">hidden.js</font></small></td>\n"
                          "<td align=\"left\" valign=\"top\"><small>\nSends the data\nContains no visible output\n\n"));
    EXPECT_TRUE(has(docs, "<font color=\"black\"><b>main.htm</b></font>"));
    EXPECT_TRUE(has(docs, "&nbsp;\n"));
    EXPECT_FALSE(has(docs, "pile.dat"));
    EXPECT_FALSE(has(docs, "sub.htm"));
    EXPECT_FALSE(has(docs, "notes.doc"));
    EXPECT_TRUE(has(docs, "There are 1 non visible pages<br>\nThere are 0 included pages<br>\n"
                          "There are 1 normal pages<br>\n</body></html>\n"));

    testing::internal::CaptureStdout();
    tpl_make_docs(0);
    testing::internal::GetCapturedStdout();
    docs = ktest::read_file(dir.file("tpldocs.htm"));
    EXPECT_EQ(docs.rfind("<tr><td", 0), 0u) << docs;
    EXPECT_FALSE(has(docs, "</body></html>"));
}

TEST_F(Tpl, TpldocsOptionWritesBothDocuments) {
    put("tpl/page.htm", "# -- The page\n<html>\n");
    put("vars.txt", "name * value * a value\n");
    mkdir(dir.file("docs").c_str(), 0700);
    ktest::RunOptions opt;
    opt.cwd = dir.path();
    ktest::RunResult r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-tpldocs"}, opt);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(ktest::read_file(dir.file("tpldocs.htm")), "page.htm</b></font>"));
    EXPECT_TRUE(has(ktest::read_file(dir.file("docs/tplvars.htm")), "a value\n"));
}

// A data folder with only the shipped templates: both documents are written,
// from the usage lines of the pages and the vars.txt that ships beside them.
TEST_F(Tpl, TpldocsOnAFreshDataFolder) {
    ktest::copy_templates(dir.path());
    // Usage lines end where the document begins; words of the page below do not count.
    put("tpl/page5.htm", "# -- A page of its own\n<!DOCTYPE html>\n<html lang=\"en\">\n<body>included</body>\n");
    ktest::RunOptions opt;
    opt.cwd = dir.path();
    ktest::RunResult r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-tpldocs"}, opt);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string docs = ktest::read_file(dir.file("tpldocs.htm"));
    EXPECT_TRUE(has(docs, "<font color=\"black\"><b>login.htm</b></font></small></td>\n"
                          "<td align=\"left\" valign=\"top\"><small>\nThe login form: "))
        << docs;
    EXPECT_TRUE(has(docs, "<font color=\"black\"><b>page5.htm</b></font>")) << docs;
    EXPECT_TRUE(has(docs, "<font color=\"green\">vars.txt</font>")) << docs;
    EXPECT_TRUE(has(docs, "There are 0 included pages<br>\n")) << docs;
    // Every shipped page says what it is for.
    for (const char* page : {"error.htm", "ok.htm", "not_ok.htm", "relogin.htm", "request_error.htm", "main_frame.htm"}) {
        size_t at = docs.find(std::string(page) + "</b>");
        ASSERT_NE(at, std::string::npos) << page;
        EXPECT_EQ(docs.substr(at, 120).find("&nbsp;"), std::string::npos) << page;
    }
    std::string vars = ktest::read_file(dir.file("docs/tplvars.htm"));
    EXPECT_TRUE(has(vars, "<font color=\"purple\">program_name</font>")) << vars;
    EXPECT_TRUE(has(vars, "kestrum?tok=8_3_950217394&cmd=cmd_main\n")) << vars;
    EXPECT_TRUE(has(vars, "Configuration (initialisation) File Settings"));
    // A vars.txt of one's own in the folder comes first.
    put("vars.txt", "mine * x * my own value\n");
    r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-tpldocs"}, opt);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    vars = ktest::read_file(dir.file("docs/tplvars.htm"));
    EXPECT_TRUE(has(vars, "my own value"));
    EXPECT_FALSE(has(vars, "program_name</font>"));
}

TEST_F(Tpl, VariableDocs) {
    ktest::Cwd cwd(dir.path());
    EXPECT_EQ(tpl_make_var_docs(), 0); // no vars.txt
    put("vars.txt", "# skipped\n*Session\ntok * &cmd=cmd_main * the session\nshow_menu * x * menu shown\nbad line\n");
    put("user_fields.eg", "f_admin_name Administrator\nf_admin_help may do everything\n");
    mkdir(dir.file("docs").c_str(), 0700);
    put("docs/tplvars1.htm", "HEAD\n");
    ASSERT_EQ(tpl_make_var_docs(), 1);
    std::string d = ktest::read_file(dir.file("docs/tplvars.htm"));
    EXPECT_EQ(d.rfind("HEAD\n<tr><th colspan=3 align=\"left\" valign=\"top\">Session\n</th></tr>\n", 0), 0u) << d;
    EXPECT_TRUE(has(d, "<small>\nkestrum?tok=8_3_950217394&cmd=cmd_main\n</small>"));
    EXPECT_TRUE(has(d, "<small>\n||ifdef||show_menu||...||endif||\n</small>"));
    EXPECT_FALSE(has(d, "bad line"));
    EXPECT_TRUE(has(d, "user_f_admin</font>"));
    EXPECT_TRUE(has(d, "||ifdef||user_f_admin||...\n"));
    EXPECT_TRUE(has(d, "Administrator - may do everything\n"));
    EXPECT_TRUE(has(d, "user_f_is_guest"));
    EXPECT_TRUE(has(d, "For example ||ini_manager||\n</small></td></tr>\n"));
}

} // namespace

namespace {
// Rows whose outside values need encoding, one repeated over rows as a
// group's link is, then another, then the first again.
void encoded_rows(const char*) {
    for (const char* t : {"a&b <1>", "a&b <1>", "c\"d", "a&b <1>", "plain"}) {
        tpl_set("link", t);
        tpl_set_int("n", static_cast<int>(strlen(t)));
        tpl_show_cb();
    }
}
} // namespace

// The reply buffer gets a page as any other output does: straight appends of
// its pieces, encoded rows, the document.write form included.
TEST_F(Tpl, ReplyBufferGetsThePageAnyOutputGets) {
    put("tpl/rows.htm", "<p>||ifdef||x||X||endif||</p>\n||begin_line||\n<a href=\"||link||\">||n||</a>||raw||\n"
                        "||end_line||\nend ||raw||\n");
    put("tpl/dw.htm", "||document_writeln_begin||\n<i>||link||</i>\n||document_writeln_end||\nafter\n");
    for (const char* page : {"rows.htm", "dw.htm"})
        for (int cached : {0, 1}) {
            tpl_clear();
            tpl_set_raw("raw", "<b>r</b>");
            tpl_set("link", "x&y");
            tpl_set_callback(encoded_rows);
            const std::string printed = render(page, cached);
            hclear();
            tpl_set_callback(encoded_rows);
            tpl_show(page);
            EXPECT_EQ(std::string(cmd_get_hbuf()), printed) << page << " cached " << cached;
            hclear();
        }
    tpl_clear();
    tpl_set_raw("raw", "");
    tpl_set_callback(encoded_rows);
    EXPECT_EQ(render("rows.htm", true), "<p></p>\n\n<a href=\"a&amp;b &lt;1&gt;\">7</a>\n\n"
                                         "<a href=\"a&amp;b &lt;1&gt;\">7</a>\n\n<a href=\"c&quot;d\">3</a>\n\n"
                                         "<a href=\"a&amp;b &lt;1&gt;\">7</a>\n\n<a href=\"plain\">5</a>\n\nend \n");
}

namespace {
// Items with values of every length a row may place: short, encoded, one
// that makes the reply buffer grow and one too long to be placed whole.
void long_items(const char*) {
    const std::string grows(30000, 'g'), too_long = std::string(70000, 'L') + "<&>";
    const struct {
        const char *ok, *n, *name, *raw;
        const std::string* long_value;
    } items[] = {{"", "2", "Bob", "<i>r</i>", nullptr},
                 {"true", "1", "<Ann>", "", &grows},
                 {"true", "3", "", "<b>", &too_long},
                 {"true", "", "a||b", "&amp;", nullptr}};
    for (const auto& i : items) {
        tpl_set("ok", i.ok);
        tpl_set("n", i.n);
        tpl_set("name", i.name);
        tpl_set_raw("raw", i.raw);
        tpl_set("long", i.long_value ? i.long_value->c_str() : "");
        tpl_show_cb();
    }
}
} // namespace

// Blocks of random pieces shown into the reply buffer, where a kept row is
// written in place: the same bytes as without the cache and as any other
// output gets, whatever its values and conditionals do on the way (the
// document.write form begun or ended in a row, an else or end with no if,
// values encoded, cut or too long for the buffer as it was), on every request.
TEST_F(Tpl, RandomRowsIntoTheReplyBufferRenderAlikeCachedAndUncached) {
    static const char* const pieces[] = {
        "||ifdef||ok||", "||ifndef||ok||", "||ifeq||n||2||", "||else||", "||endif||", "||elseifdef||name||",
        "||n||", "||name||", "||raw||", "||long||", "||td_name||", "||cb_id||", "||program||", "a", "<b>",
        " || ", "|", "\n", "x||ifdef||ok||y", "||document_writeln_begin||", "||document_writeln_end||",
    };
    unsigned seed = 977;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::string fixed[] = {
        "<||begin_line||[||document_writeln_begin||a\nb||n||c\nd\n]||end_line||>||document_writeln_end||\n",
        "<||ifdef||ok||||begin_line||[a||endif||b||else||c||ifdef||ok||d]||end_line||>\n",
        "<||begin_line||[a||endif||b\nc||else||d\ne]||end_line||>\n",
        "||begin_line||||long||[||n||]||end_line||\n", // an empty value before anything else
    };
    auto into_reply = [&](const char* name, bool cached) {
        ini_set_by_name("tpl_cache", cached ? "true" : "false");
        cmd_reply_free(); // grown anew while the rows are written
        tpl_set_callback(long_items);
        return shown_into_reply(name);
    };
    for (int round = 0; round < 200; round++) {
        std::string page = "<";
        const int n = 1 + next() % 14;
        for (int i = 0; i < n; i++) page += pieces[next() % (sizeof pieces / sizeof *pieces)];
        page += "||begin_line||[";
        for (int i = 0; i < n; i++) page += pieces[next() % (sizeof pieces / sizeof *pieces)];
        page += "]||end_line||>||document_writeln_end||\n";
        if (round < 4) page = fixed[round];
        put("tpl/r.htm", page);
        tpl_cache_clear();
        for (int request = 0; request < 2; request++) {
            tpl_clear();
            const std::string plain = into_reply("r.htm", false);
            tpl_clear();
            const std::string kept = into_reply("r.htm", true);
            ASSERT_EQ(kept, plain) << "request " << request << ", page: [" << page << "]";
            tpl_clear();
            tpl_set_callback(long_items);
            ini_set_by_name("tpl_cache", "true");
            out.clear();
            tpl_set_print_fn(out_printf, out_print);
            tpl_show("r.htm");
            tpl_flush_output();
            tpl_reset_print_fn();
            ASSERT_EQ(out, plain) << "request " << request << ", page: [" << page << "]";
        }
    }
}
