// Chat-room pages, client data, listening and leaving against a real server.
// The room and its lines are written into the store while the server is
// stopped, so that each line's time, addressee and acceptance are exact.
#include "browser_driver.h"
#include "group.h"
#include "host_fixture.h"
#include "ifile.h"
#include "item.h"
#include "post_fixture.h"
#include "timer.h"

#include <ctime>
#include <regex>

namespace {

using posttest::has;
// The uids double as indexes into the names array in make_room, and the expected replies spell
// them as plain numbers, such as 1:3 for bob on host 1.
constexpr int ADMIN = 1, ALICE = 2, BOB = 3;

// An aggregate, so the tests fill it with brace lists and leave off trailing fields. A later field
// can only be given by writing those before it: {BOB, "awaiting approval", 8, 0, 1} needs the 0 of
// to_uid to reach waiting.
struct line {
    int uid;
    const char* text;
    int age;        // seconds before now
    int to_uid = 0; // a private line
    int waiting = 0; // not yet accepted
    const char* file = nullptr; // an attached file of file_size bytes
    int file_size = 0;
};

// Counts occurrences that do not overlap, since the search goes on after the whole of part: "aa"
// is found twice in "aaaa". The part must not be empty, because the position would then never move
// on.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

// The tests build the room with make_room and then act on the running server, through browser()
// for pages and through client() for the line-based replies that messages() picks apart.
class ChatTest : public posttest::PostServer {
protected:
    // Room gid 1 "Tea Room" (made as a group, its discussion flag then
    // cleared) with the lines given and an introduction.
    void make_room(const std::vector<line>& lines, const char* intro = "", int encrypted = 0) {
        // Written as a form value, where the plus stands for a blank; pages and transcripts show
        // "Tea Room".
        const char* title = "Tea+Room";
        make_group(title);
        const int gid = 1;
        // The lambda works on the store from the test's own process, so the server must not run
        // meanwhile. An ASSERT that fails in here returns from the lambda only: the steps after it
        // are skipped, and the test body goes on with the failure recorded.
        while_stopped([&] {
            group_init();
            gdat* g = group_getrec(1, gid);
            ASSERT_NE(g, nullptr);
            gdat_set_flag(g, GF_GROUP, 0);
            gdat_set_flag(g, GF_ENCRYPTED, encrypted);
            ASSERT_EQ(group_setrec2(g, 0), 1);
            if (*intro) group_set_intro(gid, intro);
            item_ini_loaded();
            const int64_t now = time(nullptr);
            // The lines take item numbers from 1 in list order, so a test can name the third entry
            // as msg_info 3. Their ages do not sort them; the tests list the oldest first
            // themselves.
            for (const line& l : lines) {
                item_parameters p;
                item_parameters_clear(&p);
                p.from_hid = 1;
                p.from_uid = l.uid;
                // The host is given only together with a user, so a line for everyone is addressed
                // to 0 and 0.
                p.to_hid = l.to_uid ? 1 : 0;
                p.to_uid = l.to_uid;
                const char* names[] = {"", "admin", "alice", "bob"};
                // What is said goes into the Subject header and the body stays empty. The uid
                // picks the sender's name here, so it must be 1 to 3; the empty first entry only
                // makes the indexes fit.
                const std::string text = std::string("From: ") + names[l.uid] + "\nSubject: " + l.text + "\n\n";
                // The number is taken before the file is added, because ifile_add records which
                // item the file belongs to.
                const int num = group_additem(gid);
                int32_t fid = 0;
                if (l.file) {
                    const std::string tmp = s.dir.file("upload.tmp");
                    // The content is filler; only the size and the name of the file matter to the
                    // tests.
                    ASSERT_TRUE(ktest::write_file(tmp, std::string(l.file_size, 'x')));
                    fid = ifile_add(tmp.c_str(), 1, l.uid, gid, names[l.uid], l.text, num, l.file, "image/jpeg");
                    ASSERT_GT(fid, 0);
                    p.num_fids = 1;
                    // Points at a local of this pass of the loop, which stays alive until
                    // item_put_tof below has used it.
                    p.fids = &fid;
                }
                int retry = 0;
                ASSERT_EQ(item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry), 1)
                    << item_err();
                // Time and waiting mark are set afterwards, by reading the stored index record
                // back, changing it and writing it again. With age 360 the date becomes 360
                // seconds before the one now taken ahead of the loop, so the ages stay exact
                // relative to each other.
                idx r{};
                ASSERT_NE(idx_read_item2(gid, num, &r), nullptr);
                r.date = static_cast<int32_t>(now - l.age);
                if (l.waiting) r.flags |= 1;
                ASSERT_EQ(idx_write_item(gid, &r), 1);
            }
            // Lets go of the files and cached records this process holds, so that nothing of them
            // is left over when the server works on the store again.
            item_close();
            idx_close();
            idx_cache_free_all();
            gindex_free_all();
            vars_defaults(); // the loaded room raised the last group id handed out
        });
    }
    // The "message" lines of a client reply, in order.
    static std::vector<std::string> messages(const std::string& reply) {
        std::vector<std::string> out;
        // The match takes in the line break before the word but not the one after the text. So
        // "message" counts only at the start of a line, and two such lines in a row are both
        // found, as the second still has its break.
        std::regex re("\r?\nmessage ([^\r\n]*)");
        for (auto it = std::sregex_iterator(reply.begin(), reply.end(), re); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1].str());
        return out;
    }
};

// Five lines cover one case each: too old, plain, private, waiting and newest. The first, 360
// seconds old, is left out while the second, at 240, is shown, so the age limit lies between the
// two.
TEST_F(ChatTest, TheClientSeesTheLinesMeantForHimOldestFirst) {
    make_room({{ALICE, "six minutes ago", 360},
               {BOB, "four minutes ago", 240},
               {BOB, "secret for alice", 10, ALICE},
               {BOB, "awaiting approval", 8, 0, 1},
               {ADMIN, "latest words", 5}},
              "Welcome to tea");
    const std::string alice = client("alice", "cmd=cmd_chat_data&gid=1&first_time=1");
    ASSERT_TRUE(has(alice, "result success\r\n")) << alice;
    EXPECT_TRUE(has(alice, "\r\nintro Welcome to tea\r\n")) << alice;
    EXPECT_TRUE(has(alice, "\r\nchat_info ")) << alice;
    EXPECT_EQ(messages(alice), (std::vector<std::string>{"four minutes ago", "secret for alice", "latest words"}))
        << alice;
    // The private line is marked private; its sender is told by name and id.
    EXPECT_TRUE(std::regex_search(alice, std::regex("msg_info 3:0:1:0:0:0::[^\r\n]*\r\nmsg_from 1:3::bob\r\n"
                                                    "message secret for alice")))
        << alice;
    EXPECT_TRUE(has(alice, "useri 0:1:2:")) << alice; // alice herself is present

    // Bob sees his own waiting line (not accepted) but not the private one he did not get... he sent it.
    const std::string bob = client("bob", "cmd=cmd_chat_data&gid=1");
    EXPECT_FALSE(has(bob, "\r\nintro ")) << bob; // only with first_time
    EXPECT_EQ(messages(bob), (std::vector<std::string>{"four minutes ago", "secret for alice", "awaiting approval",
                                                       "latest words"}))
        << bob;
    // The second field is the waiting mark and the third the private mark: 4:1:0 for this line
    // against 3:0:1 for the private one alice was shown.
    EXPECT_TRUE(has(bob, "msg_info 4:1:0:")) << bob;
    // Admin is neither sender nor addressee of the private line.
    const std::string admin = client("admin", "cmd=cmd_chat_data&gid=1");
    EXPECT_FALSE(has(admin, "secret for alice")) << admin;
}

// The chat window's first fetch is its visit; its polls after it do not put a
// user who took the room off his list back on it.
TEST_F(ChatTest, OnlyTheWindowsFirstFetchSubscribes) {
    make_room({{ALICE, "hello", 5}});
    // Asks the server afresh on every call, so each check sees the effect of the request just
    // before it.
    auto listed = [&] { return has(client("bob", "cmd=cmd_sub_data"), "Tea Room"); };
    // Without first_time this stands for a poll, which must not subscribe bob.
    ASSERT_TRUE(has(client("bob", "cmd=cmd_chat_data&gid=1"), "result success"));
    EXPECT_FALSE(listed());
    ASSERT_TRUE(has(client("bob", "cmd=cmd_chat_data&gid=1&first_time=1"), "result success"));
    EXPECT_TRUE(listed());
    // del=1 takes the room off bob's list; the plain fetch after it has to leave it off.
    ASSERT_TRUE(has(client("bob", "cmd=cmd_sub_set&hid=1&gid=1&email=0&im=0&auto_open=0&del=1"), "result success"));
    EXPECT_FALSE(listed());
    ASSERT_TRUE(has(client("bob", "cmd=cmd_chat_data&gid=1"), "result success"));
    EXPECT_FALSE(listed());
}

TEST_F(ChatTest, OlderClientsGetTheLinesPageAndTheirOwnUserLines) {
    make_room({{BOB, "first", 20}, {BOB, "second", 10}}, "Welcome to tea");
    // One token serves both requests, so the version in v1 is the only thing that differs between
    // them.
    const std::string tok = token("alice");
    // Before 2.3f: the lines page, the intro where it belongs, the users page.
    const std::string old = post("v1=2.3a&tok=" + tok + "&cmd=cmd_chat_data&gid=1");
    // Values are line-encoded on the client's pages, the colons of msg_info too.
    EXPECT_TRUE(std::regex_search(
        old, std::regex(R"(\nline 1\\c0\\c0\\c0\\c:1:3:bob:[^\r\n]*:first\r?\nline [^\r\n]*:second\r?\nintro Welcome to tea\r?\n)")))
        << old;
    EXPECT_FALSE(has(old, "useri ")) << old;
    // From 2.3f to before 2.4c: host, user, idle seconds and display.
    const std::string mid = post("v1=2.3f&tok=" + tok + "&cmd=cmd_chat_data&gid=1");
    EXPECT_TRUE(has(mid, "useri 1:2:0:Alice\r\n")) << mid;
}

// The introduction stands where the reader came in: after the lines that were there before alice
// entered, and before those said later. Her first request for the page is what enters her.
TEST_F(ChatTest, TheBrowserPageShowsTheIntroAfterTheOldLinesAndTheNextLink) {
    make_room({{ALICE, "first line", 20}, {BOB, "second line", 10}}, "Welcome to tea");
    const std::string page = browser("alice", "cmd=cmd_chat_items&gid=1");
    const size_t first = page.find("first line"), second = page.find("second line"), intro = page.find("Welcome to tea");
    // Must be checked before the comparisons: npos is the largest size_t, so a missing
    // introduction would pass as standing after the second line. A missing first or second line
    // needs no such check, since npos is never less than another position.
    ASSERT_NE(intro, std::string::npos) << page;
    EXPECT_LT(first, second) << page;
    EXPECT_LT(second, intro) << page;
    EXPECT_FALSE(has(page, "id=\"no_items\"")) << page;
    // A line said since alice entered comes after the introduction.
    ASSERT_TRUE(has(client("bob", "cmd=cmd_chat_say&gid=1&message=said+since"), "result success"));
    const std::string later = browser("alice", "cmd=cmd_chat_items&gid=1");
    EXPECT_LT(later.find("Welcome to tea"), later.find("said since")) << later;
    EXPECT_LT(later.find("second line"), later.find("Welcome to tea")) << later;

    // Nothing new since line 4: the refresh page says so and asks from 4 again.
    const std::string refresh = browser("alice", "cmd=cmd_chat_refresh&gid=1&chat_from=4");
    EXPECT_FALSE(has(refresh, "said since")) << refresh;
    EXPECT_TRUE(has(refresh, "cmd=cmd_chat_refresh&amp;chat_from=4&amp;hid=1&amp;gid=1")) << refresh;
    const std::string menu = browser("alice", "cmd=cmd_chat_menu&gid=1");
    // The 5 is the length of the display name "Alice": 210 * 4.5 = 945. A longer name leaves less
    // room for the text.
    EXPECT_TRUE(has(menu, "maxlength=\"945\"")) << menu; // (215 - 5) * 4.5
    EXPECT_TRUE(has(menu, "cmd=cmd_chat_leave&amp;hid=1&amp;gid=1")) << menu;
}

// The menu frame lists every participant, each linked to his page, and offers a file to who may post.
TEST_F(ChatTest, TheMenuListsEveryoneThereAndOffersAFileToPosters) {
    // The room starts without lines; the two chat_list requests below are what put alice and bob
    // in it.
    make_room({});
    browser("alice", "cmd=chat_list&gid=1");
    browser("bob", "cmd=chat_list&gid=1");
    const std::string menu = browser("alice", "cmd=cmd_chat_menu&gid=1");
    const size_t users = menu.find("<ul id=\"users\">");
    ASSERT_NE(users, std::string::npos) << menu;
    // Cut down to the list itself, so that links and items elsewhere on the page cannot satisfy or
    // upset the checks.
    const std::string list = menu.substr(users, menu.find("</ul>", users) - users);
    EXPECT_EQ(count(list, "<li>"), 2) << list;
    // These are regex pieces: the token differs from run to run and is matched by a class, while
    // id, name and room are fixed. Ampersands appear as entities because the links stand in HTML.
    for (const char* who : {"uid=2&amp;tok=[^\"]*&amp;display=Alice&amp;gid=1\"[^>]*>Alice</a>",
                            "uid=3&amp;tok=[^\"]*&amp;display=Bob&amp;gid=1\"[^>]*>Bob</a>"})
        EXPECT_TRUE(std::regex_search(list, std::regex(std::string("href=\"/kestrum\\?cmd=user_list&amp;hid=1&amp;") + who)))
            << who << "\n" << list;
    EXPECT_TRUE(has(menu, "name=\"cmd_chat_attach\"")) << menu;
}

TEST_F(ChatTest, LeavingSavesATranscriptOfWhatWasSaid) {
    make_room({{BOB, "before alice", 30}});
    // Opening the frame page enters alice, so bob's line after it falls within her session.
    // Without it there would be no session for the leave request to save.
    ASSERT_TRUE(has(browser("alice", "cmd=chat_list&gid=1"), "c_items"));
    ASSERT_TRUE(has(client("bob", "cmd=cmd_chat_say&gid=1&message=hello+room"), "result success"));
    const std::string left = browser("alice", "cmd=cmd_chat_leave&hid=1&gid=1");
    EXPECT_TRUE(std::regex_search(left, std::regex("A chat room transcript has been automatically saved[^<]* <a "
                                                   "href=\"[^\"]*cmd=show_msg(_content)?&amp;mid=[0-9]+\">View "
                                                   "transcript</a>")))
        << left;
    // The transcript is looked for in alice's own store as well, so the link on the page is not
    // the only proof that it was saved.
    EXPECT_TRUE(user_store_has(ALICE, "Transcript of chat room session for Tea Room")) << left;
    EXPECT_TRUE(user_store_has(ALICE, "hello room"));
    // Left already: nothing more to save, the subscribed groups again.
    const std::string again = browser("alice", "cmd=cmd_chat_leave&hid=1&gid=1");
    EXPECT_TRUE(has(again, "<title>Discussion groups</title>")) << again;
}

TEST_F(ChatTest, EncryptedRoomsKeepToClientsWithCertificates) {
    make_room({{BOB, "sealed", 5}}, "", 1);
    // The requests are sent while this array is being filled, in the order written, since a brace
    // list is evaluated from left to right. The loop below only looks at the replies.
    const struct {
        std::string reply, refusal;
    } cases[] = {
        {browser("alice", "cmd=cmd_chat_items&gid=1"), "You need to use the Windows client to use encrypted chat rooms"},
        {post("v1=2.4b&tok=" + token("alice") + "&cmd=cmd_chat_data&gid=1"),
         "You need version 2.4c or later to use encrypted chat rooms"},
        {client("alice", "cmd=cmd_chat_data&gid=1"), "need_encryption"},
        {client("alice", "cmd=cmd_changes&gid=1"), "need_encryption"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(has(c.reply, c.refusal)) << c.reply;
        // A refusal is not enough: the stored line must not slip out beside it in any of the four
        // replies.
        EXPECT_FALSE(has(c.reply, "sealed")) << c.reply;
    }
}

TEST_F(ChatTest, AnEmptyRoomHasNoItemsAndRefreshesFromTheFirstLine) {
    make_room({});
    const std::string page = browser("alice", "cmd=cmd_chat_items&gid=1");
    EXPECT_TRUE(has(page, "id=\"no_items\"")) << page;
    const std::string frame = browser("alice", "cmd=chat_list&gid=1");
    // The frame of an empty room starts the refresh at 0. The refresh page itself then asks from
    // 1, the number the first line will get, so that line is not missed.
    EXPECT_TRUE(has(frame, "cmd=cmd_chat_refresh&amp;chat_from=0&amp;hid=1&amp;gid=1")) << frame;
    const std::string refresh = browser("alice", "cmd=cmd_chat_refresh&gid=1&chat_from=0");
    EXPECT_TRUE(has(refresh, "cmd=cmd_chat_refresh&amp;chat_from=1&amp;hid=1&amp;gid=1")) << refresh;
}

TEST_F(ChatTest, AtMostTwentyLinesAreShown) {
    std::vector<line> lines;
    static char texts[25][20];
    for (int i = 0; i < 25; i++) {
        snprintf(texts[i], sizeof texts[i], "line %d", i + 1);
        // Ages run from 30 down to 6 seconds, so none of the lines drops out for being old and
        // only the number of lines can cut the list.
        lines.push_back({BOB, texts[i], 30 - i});
    }
    settings = "chat_messages 50\n";
    make_room(lines);
    const auto shown = messages(client("alice", "cmd=cmd_chat_data&gid=1"));
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front(), "line 6");
    EXPECT_EQ(shown.back(), "line 25");
}

TEST_F(ChatTest, ListeningIdleAndLeaving) {
    make_room({{BOB, "hello", 5}});
    // cmd_changes then cmd_nochanges on the same connection; then bob looks.
    const std::string url = s.url("/kestrum");
    const std::string tok = token("alice");
    // A single curl run sends both forms, parted by --next, so the second can go over the
    // connection of the first. Only the second has -w, so the mark [end] is printed once, right
    // after its reply.
    const auto run = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                         "v1=2.6b&tok=" + tok + "&cmd=cmd_changes&gid=1", url, "--next", "-s", "-m",
                                         "15", "-H", "Pragma: no-cache", "-w", "[end]", "-d",
                                         "v1=2.6b&tok=" + tok + "&cmd=cmd_nochanges&gid=1", url});
    EXPECT_TRUE(has(run.out, "message hello")) << run.out;
    EXPECT_TRUE(has(run.out, "useri 0:1:2:")) << run.out;
    EXPECT_TRUE(has(run.out, "Alice\r\n[end]")) << run.out; // the second reply is empty
    const std::string bob = client("bob", "cmd=cmd_chat_data&gid=1");
    // Alice's run is over by now, and bob is no longer told of her as present.
    EXPECT_FALSE(has(bob, "useri 0:1:2:")) << bob;

    const std::string none = client("alice", "cmd=cmd_changes");
    EXPECT_TRUE(has(none, "Must specify tid or gid for cmd_changes")) << none;
    // Counted, not just looked for: the error must appear exactly once in the reply.
    EXPECT_EQ(count(client("alice", "cmd=cmd_chat_idle&cmd_chat_idle=30"), "no gid given"), 1);
    EXPECT_TRUE(has(client("alice", "cmd=cmd_chat_idle&gid=1&cmd_chat_idle=30"), "OK"));
    EXPECT_TRUE(has(client("alice", "cmd=r_random_chat"), "Random Chat not implemented"));
}

// The first two files have the same size, so it is the name with two dots that makes the first a
// link, while the capitals of JPG do no harm. The third has a plain name and fails on its size:
// the limit lies between 5000 and 20000 bytes.
TEST_F(ChatTest, OnlySmallPicturesNamedAsPicturesAreInline) {
    make_room({{BOB, "dotted", 30, 0, 0, "photo.2004.jpg", 5000},
               {BOB, "small", 20, 0, 0, "photo.JPG", 5000},
               {BOB, "large", 10, 0, 0, "big.gif", 20000}});
    const std::string page = browser("alice", "cmd=cmd_chat_items&gid=1");
    EXPECT_TRUE(std::regex_search(page, std::regex("<a class=\"attach\" href=\"[^\"]*\">photo.2004.jpg</a>"))) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("<img class=\"attach\" src=\"[^\"]*\" alt=\"photo.JPG\">"))) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("<a class=\"attach\" href=\"[^\"]*\">big.gif</a>"))) << page;
    // The client is told the file number and name of each.
    const std::string data = client("alice", "cmd=cmd_chat_data&gid=1");
    EXPECT_TRUE(has(data, "msg_info 2:0:0:0:0:2:photo.JPG:")) << data;
}

class ChatRemote : public hosttest::ServerPair {};

TEST_F(ChatRemote, LeavingARoomOfAnotherServerOnlyTellsThatServer) {
    start_pair();
    // The hid of 2 sends the request on to the other server. This test makes no room 5 on either
    // one, as passing the message on needs only the ids.
    const std::string page = serverstore::post(a, "auth_user=alice&auth_pass=alice&cmd=cmd_chat_leave&hid=2&gid=5");
    EXPECT_TRUE(has(page, "<title>Discussion groups</title>")) << page;
    EXPECT_FALSE(has(page, "transcript")) << page;
    // Server b hears it for alice (2) of host 1, the host that sent it.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(hosttest::info_log(b), "cmd_remote_chat_leave(1,2,5)"); }, std::chrono::seconds(10)))
        << hosttest::info_log(b);
}

TEST(ChatDisplay, FifteenLettersLeaveNineHundredCharacters) {
    // Runs its own server, not the fixture's, because it needs a user with a 15-letter name. Each
    // password is the name with "pw" added.
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "abcdefghijklmno"}, "pw"));
    auto post = [&](const std::string& body) { return serverstore::post(s, body); };
    ASSERT_TRUE(has(post("auth_user=admin&auth_pass=adminpw&cmd=r_newgroup&gid=&title=Tea+Room&days=30"),
                    "Create new group succeeded"));
    const std::string menu = post("auth_user=abcdefghijklmno&auth_pass=abcdefghijklmnopw&cmd=cmd_chat_menu&gid=1");
    // The same sum as for alice with a longer name: (215 - 15) * 4.5 = 900.
    EXPECT_TRUE(has(menu, "maxlength=\"900\"")) << menu;
}

TEST_F(ChatTest, AChatLineIsTextInTheBrowser) {
    // A machine without the browser fails the test and does not skip it.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    // If this went into the page as markup, it would become an image element whose failed load
    // runs the script.
    make_room({{BOB, "<img src=x onerror=alert(1)>", 5}});
    // The script prints each result after a key word, "text" or "images", and finding() picks it
    // out by that word.
    const auto run = browser::run(R"(
tok = login("alice", "alicepw")
d.get(base + "/kestrum?tok=" + tok + "&cmd=cmd_chat_items&gid=1")
lines = d.find_element(By.ID, "lines")
print("text " + lines.find_element(By.CLASS_NAME, "message").text)
print("images %d" % count_now(By.CSS_SELECTOR, "#lines img"))
d.quit()
)",
                                  s.url(""));
    EXPECT_EQ(browser::finding(run.out, "images"), "0") << run.out;
    // The visible text has to equal what was said, character for character. This also catches a
    // line escaped twice, which would show &lt; in place of the bracket.
    EXPECT_EQ(browser::finding(run.out, "text"), "<img src=x onerror=alert(1)>") << run.out;
}

} // namespace
