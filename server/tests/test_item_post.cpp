// Posting, editing, moderating and rating articles in the group store.
#include "item_fixture.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

using namespace itemtest;

// The limit counts the whole article, headers included, and a post of exactly that size is
// accepted. The rejected words come from one of two lists, chosen by is_discussion.
TEST_F(ItemPostTest, SizeLimitAndRejectedWords) {
    make_group(GID, false);
    // Commas, spaces and line ends all separate words here. If the line break were kept as part of
    // a word, the "Bad" case below would not be refused.
    set_ini("discussion_reject_words", "zq,  Bad\r\nword");
    set_ini("chat_reject_words", "chatty");
    std::string head = "From: alice\nSubject: s\n\n";
    std::string err;
    // The head is 24 bytes, so with a limit of 100,000 the body is 99,976 bytes and one more "x"
    // goes over.
    std::string exact = head + std::string(ITEM_MAX_LEN - head.size(), 'x');
    int num = post(exact, params(ALICE), &err);
    ASSERT_GT(num, 0) << err;
    EXPECT_EQ(text_of(num).size(), exact.size() + 1); // a line feed, and the footer (none) after it
    EXPECT_EQ(post(exact + "x", params(ALICE), &err), -1);
    EXPECT_EQ(err, "Your article (100,001 bytes) is too large. Maximum allowed is 100,000 bytes");

    // Each body runs against the list its discussion value selects. "zq" passes as a chat line
    // because the discussion list is not consulted there, just as "chatty" passes in a discussion.
    struct {
        const char* body;
        int discussion;
        bool refused;
    } cases[] = {
        {"a xzqx inside\n", 1, true},  // inside a longer word
        {"a XZQX inside\n", 1, false}, // case counts
        {"Bad\n", 1, true},
        {"chatty\n", 1, false},        // the chat list only
        {"so chatty\n", 0, true},
        {"zq\n", 0, false},
    };
    for (const auto& c : cases) {
        item_parameters p = params(ALICE);
        p.is_discussion = c.discussion;
        int got = post(head + c.body, p, &err);
        EXPECT_EQ(got == -1, c.refused) << c.body;
        if (c.refused) {
            EXPECT_EQ(err, c.discussion ? "Article rejected - it contains offensive words"
                                        : "Message rejected - it contains offensive words");
        }
    }
}

// The value of add_footers decides where post.add goes: 1 puts it after the text, 2 between the
// headers and the body.
TEST_F(ItemPostTest, FootersAndChatLinesWithoutText) {
    make_group(GID, false);
    std::string text = "From: alice\nSubject: s\n\nline one\n";
    int plain = post(text, params(ALICE)); // add_footers 1 and no post.add anywhere
    EXPECT_EQ(text_of(plain), text + "\n");

    char path[5000];
    ASSERT_EQ(lib_file_write(file_items(GID, "post.add", path), "FOOT", 4), 1);
    set_ini("add_footers", "2");
    EXPECT_EQ(text_of(post(text, params(ALICE))), "From: alice\nSubject: s\n\nFOOT\nline one\n");
    // Without an empty line there is no end of headers to put the footer after, so mode 2 leaves
    // it out and just the closing line feed is added.
    EXPECT_EQ(text_of(post("no empty line", params(ALICE))), "no empty line\n");
    set_ini("add_footers", "1");
    EXPECT_EQ(text_of(post(text, params(ALICE))), text + "\nFOOT\n");

    // A plain chat line is kept in its record only.
    make_group(GID + 1, false, false);
    item_parameters p = params(ALICE);
    p.is_discussion = 0;
    // No reply target; together with is_discussion 0 this makes "hello" a plain chat line.
    p.reply = -1;
    int chat = post("hello", p, nullptr, GID + 1);
    ASSERT_GT(chat, 0) << item_err();
    idx r = rec(chat, GID + 1);
    EXPECT_EQ(r.offset, -1);
    // The size still counts the 5 bytes of "hello" plus the fixed extra, even though no text was
    // stored. It must not be zero, because a zero size marks a deleted article.
    EXPECT_EQ(r.size, 5 + ITEM_ENTRY_EXTRA);
    int b, s;
    to_rel(chat, &b, &s);
    // This was the group's first post, so a text file here could have come from nothing else.
    EXPECT_FALSE(lib_exists(file_item_itm(GID + 1, b)));
}

// A reply is linked after the last article of the thread, not after the one it answers. Article 4
// answers 1, but 2 and 3 already follow 1, so its prev_in_thread is 3.
TEST_F(ItemPostTest, RepliesJoinTheEndOfTheirThread) {
    make_group(GID, false);
    int a1 = post_by(ALICE);
    int a2 = post_by(BOB, "b\n", a1);
    int a3 = post_by(ALICE, "c\n", a2);
    int a4 = post_by(BOB, "d\n", a1);
    int a5 = post_by(BOB, "e\n", a3); // the chain from 3 runs on to 4
    ASSERT_EQ(a5, 5);
    EXPECT_EQ(rec(a2).prev_in_thread, a1);
    EXPECT_EQ(rec(a4).prev_in_thread, a3);
    EXPECT_EQ(rec(a5).prev_in_thread, a4);
    EXPECT_EQ(rec(a4).next_in_thread, a5);
    EXPECT_EQ(rec(a5).next_in_thread, -1);
    for (int n : {a2, a3, a4, a5}) {
        // orig names the article that started the thread, even for 3, which answered 2.
        EXPECT_EQ(rec(n).orig, a1);
        EXPECT_EQ(rec(n).thread_id, a1);
    }
    // The starter has no orig, yet carries its own number as thread_id, so one thread_id covers
    // the whole thread.
    EXPECT_EQ(rec(a1).orig, -1);
    EXPECT_EQ(rec(a1).thread_id, a1);
    EXPECT_EQ(item_find_last_in_thread(GID, a1), a5);
    EXPECT_EQ(item_find_last_in_thread(GID, 99), -1);
    EXPECT_EQ(uinfo_geti(uinfo_find(1, BOB, 0), field_total_posts), 3);
}

// Bit 0 of flags marks an article that waits for a moderator. The group remembers the lowest
// waiting number, which moves on when that article is accepted.
TEST_F(ItemPostTest, ModeratedGroupHoldsPostsUntilAccepted) {
    make_group(GID, true);
    // Bob's address matters twice: his own posts skip the wait, and mailed commands are honoured
    // only from a moderator's address.
    make_moderator(BOB, "bob@example.org");
    int mine = post_by(ALICE);
    EXPECT_EQ(rec(mine).flags & 1, 1);
    EXPECT_EQ(first_waiting(), mine);
    int mod = post_by(BOB);
    EXPECT_EQ(rec(mod).flags & 1, 0);
    int second = post_by(ALICE);
    EXPECT_EQ(first_waiting(), mine); // still the first that waits

    // The code depends on the record's date too, so it has to be made from the stored record. It
    // has at most nine digits.
    int code = item_make_code(GID, mine, rec(mine).date);
    ASSERT_GE(code, 0);
    ASSERT_LE(code, 999999999);
    std::string good = item_accept_msg(GID, mine, code);
    EXPECT_EQ(good, "accept " + std::to_string(GID) + "-" + std::to_string(mine) + "-" + std::to_string(code));
    std::string off = "accept " + std::to_string(GID) + "-" + std::to_string(mine) + "-" + std::to_string(code + 1);
    // A result of 1 says the line was recognised as a command, not that it was carried out; the
    // flag shows that nothing changed.
    EXPECT_EQ(item_check_mod_line(off.c_str(), "Bob <bob@example.org>"), 1);
    EXPECT_EQ(rec(mine).flags & 1, 1);
    // The right code from an address that moderates nothing does nothing either.
    EXPECT_EQ(item_check_mod_line(good.c_str(), "Alice <alice@example.org>"), 1);
    EXPECT_EQ(rec(mine).flags & 1, 1);
    EXPECT_EQ(item_check_mod_line(good.c_str(), "Bob <bob@example.org>"), 1);
    EXPECT_EQ(rec(mine).flags & 1, 0);
    EXPECT_EQ(first_waiting(), second);

    char msg[5000];
    EXPECT_EQ(item_set_accepted(GID, mine, 1, msg), 0);
    EXPECT_STREQ(msg, "Article has already been accepted");
    EXPECT_EQ(item_set_accepted(GID, 42, 1, msg), 0);
    EXPECT_STREQ(msg, "Article has been deleted");
    EXPECT_EQ(item_set_accepted(GID, second, 1, msg), 1);
    EXPECT_EQ(first_waiting(), 0);

    // These are not commands at all: extra letters on the verb, a leading space, a missing third
    // number, group 0, ordinary text and an empty line.
    for (const char* line : {"acceptx 7-1-5", " accept 7-1-5", "accept 7-1", "accept 0-1-5", "hello there", ""})
        EXPECT_EQ(item_check_mod_line(line, "Bob <bob@example.org>"), 0) << line;
    EXPECT_EQ(item_check_mod_line("delete 7-99-5", "Bob <bob@example.org>"), 1); // no such article
}

// Articles 7 and 9 are left waiting with an accepted 8 between them, so the search for the next
// one has to step over 8.
TEST_F(ItemPostTest, FirstWaitingMovesOnPastAcceptedArticles) {
    make_group(GID, true);
    for (int i = 0; i < 9; i++) post_by(ALICE);
    char msg[5000];
    for (int n = 1; n <= 9; n++)
        if (n != 7 && n != 9) {
            ASSERT_EQ(item_set_accepted(GID, n, 1, msg), 1) << n;
        }
    gdat g = *group_getrec(1, GID);
    // Written directly, so the next check starts from a known value whatever the earlier
    // acceptances did.
    g.first_not_accepted = 7;
    ASSERT_EQ(group_setrec(&g), 1);
    EXPECT_EQ(item_fix_first_accepted(GID, 5), 7); // not the first: unchanged
    ASSERT_EQ(item_set_accepted(GID, 7, 1, msg), 1);
    EXPECT_EQ(first_waiting(), 9);
    // Deleting 9 leaves nothing waiting.
    idx r = rec(9);
    // Writing the record bypasses the group's own bookkeeping, so item_fix_first_accepted must be
    // called by hand to notice that 9 is gone.
    r.size = 0;
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(item_fix_first_accepted(GID, 9), 0);
    EXPECT_EQ(first_waiting(), 0);
    EXPECT_EQ(item_fix_first_accepted(GID + 50, 1), -1);
}

// The key must outlive a single call: with a new key, codes already handed out would stop
// matching. The file is checked after a code has been made, since making one needs the key.
TEST_F(ItemPostTest, ModerationKeyIsPrivateAndLasts) {
    make_group(GID, true);
    int num = post_by(ALICE);
    int date = rec(num).date;
    int code = item_make_code(GID, num, date);
    struct stat st;
    ASSERT_EQ(stat(file_root("modkey.dat"), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(item_make_code(GID, num, date), code);
    EXPECT_NE(item_make_code(GID, num, date + 1), code);
    EXPECT_NE(item_make_code(GID, num + 1, date), code);
}

// Votes are clamped to 1..5 and counted per value, so ratings[0] holds the ones. The author's
// totals follow each vote added or removed.
TEST_F(ItemPostTest, VotesAndAverages) {
    make_group(GID, false);
    int num = post_by(ALICE);
    set_ini("min_ratings_before_average", "3");
    EXPECT_EQ(item_add_rating(GID, num, 7), 1); // counts as a 5
    EXPECT_EQ(item_add_rating(GID, num, 5), 1);
    idx r = rec(num);
    // Two votes are below the minimum of three, so there is no average yet and -1 is returned.
    EXPECT_DOUBLE_EQ(item_get_rating(&r), -1.0);
    EXPECT_EQ(item_del_rating(GID, num, 5), 1);
    EXPECT_EQ(item_add_rating(GID, num, 4), 1);
    EXPECT_EQ(item_add_rating(GID, num, 3), 1);
    r = rec(num);
    // After one 5 is taken back, 5, 4 and 3 remain: 12 / 3 = 4.0. The later 1 brings the author's
    // totals to 4 votes worth 13.
    EXPECT_DOUBLE_EQ(item_get_rating(&r), 4.0);
    EXPECT_EQ(item_add_rating(GID, num, 0), 1); // counts as a 1
    EXPECT_EQ(rec(num).ratings[0], 1);
    EXPECT_EQ(item_add_rating(GID, 99, 3), 0);
    uinfo* a = uinfo_find(1, ALICE, 0);
    EXPECT_EQ(uinfo_geti(a, field_total_posts_rated), 1);
    EXPECT_EQ(uinfo_geti(a, field_total_rating_count), 4);
    EXPECT_EQ(uinfo_geti(a, field_total_rating_value), 13);
}

// Both cases have 7 rated articles and a value of 76. With 23 votes that is 3.29 per article and
// an average of 3.30, and the new post gets 3, 3 and 4. With 20 votes it is 2.86 per article, and
// none are given.
TEST_F(ItemPostTest, WellRatedAuthorsGetAutomaticVotes) {
    make_group(GID, false);
    set_ini("submit_average_user_rating", "5 3 3");
    struct {
        int count;
        int votes[5];
    } cases[] = {{23, {0, 0, 2, 1, 0}}, {20, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        uinfo* u = uinfo_find(1, BOB, 0);
        uinfo_seti(u, field_total_posts_rated, 7);
        uinfo_seti(u, field_total_rating_count, c.count);
        uinfo_seti(u, field_total_rating_value, 76);
        ASSERT_EQ(uinfo_save2(u), 1);
        idx r = rec(post_by(BOB));
        for (int k = 0; k < 5; k++) EXPECT_EQ(r.ratings[k], c.votes[k]) << c.count << " rating " << k + 1;
    }
    int a, b, m;
    set_ini("submit_average_user_rating", "5 3 0");
    // A last number of 0 turns the automatic votes off.
    EXPECT_EQ(item_get_auto_submit_values(&a, &b, &m), 0);
}

// A shorter text reuses the old place; a longer one moves to a later offset, and the record
// follows it with its votes intact. Unlike posting, rewriting adds no line feed.
TEST_F(ItemPostTest, EditingRewritesTextAndKeepsTheRecord) {
    make_group(GID, false);
    int num = post_by(ALICE, "a long first body\n");
    item_add_rating(GID, num, 4);
    idx before = rec(num);
    std::string shorter = "From: alice\nSubject: new\n\nshort\n";
    ASSERT_EQ(item_rewrite(GID, num, shorter.c_str(), static_cast<int>(shorter.size())), 1) << item_err();
    idx after = rec(num);
    EXPECT_EQ(after.offset, before.offset); // fits in place
    EXPECT_EQ(text_of(num), shorter);
    std::string longer = shorter + std::string(200, 'y') + "\n";
    ASSERT_EQ(item_rewrite(GID, num, longer.c_str(), static_cast<int>(longer.size())), 1);
    EXPECT_GT(rec(num).offset, before.offset);
    EXPECT_EQ(text_of(num), longer);
    EXPECT_EQ(rec(num).ratings[3], 1);
    EXPECT_EQ(item_rewrite(GID, 99, "x", 1), 0);
    EXPECT_STREQ(item_err(), "Article already deleted");
    EXPECT_EQ(item_rewrite(GID + 9, 1, "x", 1), 0);
    EXPECT_STREQ(item_err(), "No such group");
}

} // namespace
