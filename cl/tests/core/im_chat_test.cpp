/*
 * Checks the text side of chat mode: how a message becomes a line with coloured ranges, when
 * entries are marked read, and how typing notices are stored, held back and written as requests.
 * ChatLineLayout carries what it has already shown from line to line in a chat_view_state, so a
 * test that lays out several lines depends on their order. Reading and typing work on plain lists
 * and counters, with times and flags passed in, so no window or clock is needed.
 */
#include "core/im_chat.h"

#include "core/args.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The struct is cleared first, so each test starts from the same values and sets just the fields
// it is about.
message Line(int hid, int uid, const char* display, const char* time = "9:05 am") {
    message m;
    ClearMessageStruct(m);
    m.from.hid = hid;
    m.from.uid = uid;
    m.from.display = display;
    m.send_time = time;
    return m;
}

// Ranges count from the start of the view while the text starts at 0, so p, the line's view
// position, is subtracted. The first range of the colour is returned; further ones need their own
// check.
std::string RangeText(const chat_line& l, int p, ChatColour c) {
    for (const chat_range& r : l.ranges)
        if (r.colour == c) return l.text.substr(static_cast<std::size_t>(r.start - p),
                                               static_cast<std::size_t>(r.end - r.start));
    return "<none>";
}

TEST(ChatModeLines, FullNamesOnFirstAndLaterLines) {
    struct Case {
        bool full, full2;
        const char *first, *later;
    } cases[] = {
        {false, false, "9:05 am Bob : hi\n", "9:05 am Bob : again\n"},
        {true, false, "9:05 am Bob (bob@h) : hi\n", "9:05 am Bob : again\n"},
        {true, true, "9:05 am Bob (bob@h) : hi\n", "9:05 am Bob (bob@h) : again\n"},
        {false, true, "9:05 am Bob : hi\n", "9:05 am Bob : again\n"},  // the second needs the first
    };
    for (const Case& c : cases) {
        // Both lines share one state, which is how the second knows that Bob has been named. The
        // first text has no line feed and the second has one, yet both lines end with exactly one.
        chat_view_state st;
        chat_line_options o;
        o.full_names = c.full;
        o.full_names2 = c.full2;
        chat_line a = ChatLineLayout(Line(1, 2, "Bob"), 0, false, 0, "hi", "bob@h", false, o, st);
        chat_line b = ChatLineLayout(Line(1, 2, "Bob"), 40, false, 0, "again\n", "bob@h", false, o, st);
        EXPECT_EQ(a.text, c.first) << c.full << c.full2;
        EXPECT_EQ(b.text, c.later) << c.full << c.full2;
    }
    // A changed display name counts as a first line again.
    chat_view_state st;
    chat_line_options o;
    o.full_names = true;
    ChatLineLayout(Line(1, 2, "Bob"), 0, false, 0, "hi", "bob@h", false, o, st);
    // Same hid and uid, but the new display makes the full name appear again.
    EXPECT_EQ(ChatLineLayout(Line(1, 2, "Bobby"), 0, false, 0, "x", "bob@h", false, o, st).text,
              "9:05 am Bobby (bob@h) : x\n");
}

TEST(ChatModeLines, RangesColourThePartsAtTheirViewPositions) {
    chat_view_state st;
    chat_line_options o;
    o.full_names = true;
    const int p = 100;
    // Signature state 4 gives the plain word Signed; the view position 100 checks that the ranges
    // are shifted.
    chat_line l = ChatLineLayout(Line(1, 2, "Bob"), p, false, 4, "hi", "bob@h", false, o, st);
    ASSERT_TRUE(l.written);
    EXPECT_EQ(RangeText(l, p, ChatColour::kUnimportant), "9:05 am ");
    EXPECT_EQ(RangeText(l, p, ChatColour::kImportant), "Bob");
    EXPECT_EQ(RangeText(l, p, ChatColour::kHyperlinks), "(Signed) ");
    // The text of another is in the view's default colour: no range.
    int unimportant = 0;
    for (const chat_range& r : l.ranges) unimportant += r.colour == ChatColour::kUnimportant;
    EXPECT_EQ(unimportant, 2) << "time and full name";
    // The own text is unimportant, from " : " to the line feed.
    chat_line mine = ChatLineLayout(Line(1, 2, "Bob"), 0, false, 0, "me\n", "bob@h", true, o, st);
    // The own text is the last range. The line sits at position 0, so the range's start can index
    // the text directly.
    EXPECT_EQ(mine.ranges.back().colour, ChatColour::kUnimportant);
    EXPECT_EQ(mine.text.substr(static_cast<std::size_t>(mine.ranges.back().start)), " : me\n");
    // A saying line is one unimportant range over the whole line.
    chat_line say = ChatLineLayout(Line(1, 3, "Carol"), 7, true, 0, "typ", "carol@h", false, o, st);
    ASSERT_EQ(say.ranges.size(), 1u);
    EXPECT_EQ(say.ranges[0].start, 7);
    // The end is exclusive: a line at position 7 with n characters covers 7 up to 7 + n.
    EXPECT_EQ(say.ranges[0].end, 7 + static_cast<int>(say.text.size()));
}

TEST(ChatModeLines, SecurityWordsLongOnceThenShort) {
    chat_view_state st;
    chat_line_options o;
    o.full_names = true;
    message m = Line(1, 2, "Bob");
    m.is_encrypted = true;
    // The first line spends the long words and the full name together; the next one gets the short
    // E & S and the bare name.
    EXPECT_EQ(ChatLineLayout(m, 0, false, 4, "a", "g", false, o, st).text, "9:05 am (Encrypted & Signed) Bob (g) : a\n");
    EXPECT_EQ(ChatLineLayout(m, 0, false, 4, "b", "g", false, o, st).text, "9:05 am (E & S) Bob : b\n");
    // A saying line neither uses up nor sets the long words.
    chat_view_state fresh;
    // A typing notice comes and goes, so it must leave the state untouched, or the first real
    // message would be short.
    ChatLineLayout(m, 0, true, 4, "typing", "g", false, o, fresh);
    EXPECT_FALSE(fresh.encrypted_shown || fresh.signed_shown);
    EXPECT_TRUE(fresh.senders.empty());
    // A rewrite writes the long words again.
    st.ResetView();
    EXPECT_EQ(ChatLineLayout(m, 0, false, 4, "c", "g", false, o, st).text, "9:05 am (Encrypted & Signed) Bob (g) : c\n");

    // Without full names only a wrong signature shows.
    chat_line_options off;
    struct Case {
        int state;
        const char* text;
    } cases[] = {{4, "9:05 am Bob : x\n"}, {2, "9:05 am Bob : x\n"}, {3, "9:05 am (Signed with wrong signature) Bob : x\n"}};
    // A fresh state for each row keeps an earlier line from shortening the words. Just state 3 is
    // shown with full names off; state 2 gets its words when they are on, as the last check shows.
    for (const Case& c : cases) {
        chat_view_state s2;
        EXPECT_EQ(ChatLineLayout(Line(1, 2, "Bob"), 0, false, c.state, "x", "g", false, off, s2).text, c.text)
            << c.state;
    }
    chat_view_state s3;
    o.full_names = true;
    EXPECT_EQ(ChatLineLayout(Line(1, 2, "Bob"), 0, false, 2, "x", "g", false, o, s3).text,
              "9:05 am (Signed with unknown signature) Bob (g) : x\n");
}

TEST(ChatModeLines, UnknownSignerCertificateIsAskedForOnce) {
    chat_view_state st;
    chat_line_options o;
    EXPECT_TRUE(ChatLineLayout(Line(1, 2, "Bob"), 0, false, 2, "a", "g", false, o, st).request_certificate);
    EXPECT_FALSE(ChatLineLayout(Line(1, 2, "Bob"), 0, false, 2, "b", "g", false, o, st).request_certificate);
    // ResetView forgets names and long words but keeps which signers were asked about. Carol is a
    // different sender, so she still causes a request.
    st.ResetView();
    EXPECT_FALSE(ChatLineLayout(Line(1, 2, "Bob"), 0, false, 2, "c", "g", false, o, st).request_certificate)
        << "a rewrite asks for nothing again";
    EXPECT_TRUE(ChatLineLayout(Line(1, 3, "Carol"), 0, false, 2, "d", "g", false, o, st).request_certificate);
}

TEST(ChatModeLines, OwnSentCopyAndEmptyTexts) {
    chat_view_state st;
    chat_line_options o;
    o.own_display = "Alice";
    o.sign_checked = true;
    o.full_names = true;
    message sent = Line(1, 1, "Bob");  // a sent copy names the recipient
    // Together with the own flag passed below, this makes the line show own_display instead of the
    // name in from, which is the recipient here.
    sent.msg_type = 1;
    EXPECT_EQ(ChatLineLayout(sent, 0, false, 0, "yo", "g", true, o, st).text, "9:05 am Alice (g) : yo\n");
    message own = Line(1, 1, "Alice");
    own.is_own = true;
    EXPECT_EQ(ChatLineLayout(own, 0, true, 0, "ty", "g", true, o, st).text, "9:05 am (Signed) Alice : ty\n")
        << "the own entry shows what the menus will send";
    // A text made of nothing but a line end counts as empty.
    for (const char* empty : {"", "\n", "\r\n"}) {
        chat_view_state s2;
        chat_line l = ChatLineLayout(Line(1, 5, "Dan"), 0, false, 0, empty, "g", false, o, s2);
        EXPECT_FALSE(l.written);
        EXPECT_TRUE(s2.senders.empty()) << "a sender not shown is not yet named";
    }
}

TEST(ChatModeLines, ViewTextKeepsLineFeedsOnly) {
    chat_view_state st;
    chat_line_options o;
    // A pair of carriage return and line feed becomes one line feed, and so does a lone carriage
    // return; one more closes the line.
    chat_line l = ChatLineLayout(Line(1, 2, "Bob"), 0, false, 0, "a\r\nb\rc", "g", false, o, st);
    EXPECT_EQ(l.text, "9:05 am Bob : a\nb\nc\n");
}

TEST(ChatModeReadCheck, MarkedOnlyAfterOneWholeSecond) {
    const std::int64_t t = 1000;
    std::vector<message> list(3, Line(1, 2, "Bob"));
    list[0].mid = 1;
    list[1].mid = 2;
    list[2].mid = 3;
    // Times are whole seconds, so a difference of 1 may be almost no time at all. Only at t + 2
    // has a full second surely passed.
    list[0].added_time = t;
    list[1].added_time = 0;  // never added to the view: passed over
    list[2].added_time = t;
    std::vector<int> marked;
    auto mark = [&](message& m) {
        marked.push_back(m.mid);
        m.is_read = true;
    };
    // Index of the first entry not yet dealt with. ChatReadCheck advances it, and the caller keeps
    // it between calls so that finished entries are not looked at again.
    std::size_t next = 0;
    ChatReadCheck(list, next, t, mark);
    ChatReadCheck(list, next, t + 1, mark);
    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(next, 0u) << "a young entry holds back the later ones";
    ChatReadCheck(list, next, t + 2, mark);
    EXPECT_EQ(marked, (std::vector<int>{1, 3}));
    EXPECT_EQ(next, 3u);
    // A younger entry behind older ones stops the check there.
    list.push_back(Line(1, 2, "Bob"));
    list.back().mid = 4;
    list.back().added_time = t + 5;
    list.push_back(list.back());
    list.back().mid = 5;
    list.back().added_time = t;
    // Entry 4 is one second old and stops the check; entry 5 is six seconds old but has to wait
    // behind it, so next stays at 3.
    ChatReadCheck(list, next, t + 6, mark);
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_EQ(next, 3u);
}

TEST(ChatModeSaying, LateNoticesAndOrder) {
    std::vector<message> list;
    bool notify = false;
    message bob = Line(1, 2, "Bob");
    bob.saying_id = 7;
    bob.body = "seven";
    EXPECT_TRUE(StoreSayingMessage(list, bob, notify));
    EXPECT_TRUE(notify);
    message late = bob;
    // A lower id than the stored 7 means the notice was overtaken on the way; it is refused and
    // the newer text stays.
    late.saying_id = 6;
    late.body = "six";
    EXPECT_FALSE(StoreSayingMessage(list, late, notify));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].body, "seven");
    // The same text twice asks for no attention; an empty one neither.
    bob.saying_id = 8;
    EXPECT_TRUE(StoreSayingMessage(list, bob, notify));
    EXPECT_FALSE(notify);
    // The empty notice is accepted, since its id is newer, and it does so without adding or
    // removing an entry or asking for attention.
    bob.saying_id = 9;
    bob.body = "";
    EXPECT_TRUE(StoreSayingMessage(list, bob, notify));
    EXPECT_FALSE(notify);
    EXPECT_EQ(list.size(), 1u) << "an empty notice keeps the entry";
    // The own entry goes first though it came later; others keep arrival order.
    message carol = Line(1, 3, "Carol");
    carol.body = "c";
    StoreSayingMessage(list, carol, notify);
    message own = Line(1, 1, "Alice");
    // The own flag alone puts the entry in front; Bob and Carol keep the order in which they came.
    own.is_own = true;
    own.body = "mine";
    StoreSayingMessage(list, own, notify);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].from.uid, 1);
    EXPECT_EQ(list[1].from.uid, 2);
    EXPECT_EQ(list[2].from.uid, 3);
}

TEST(ChatModeSaying, OneNoticeInFlightPerTick) {
    // Due compares the typed text with the text last sent, and busy tells whether a reply is
    // outstanding. They are independent: Due can be true while busy is too, so the caller has to
    // look at both before sending.
    saying_gate g;
    EXPECT_FALSE(g.Due(true)) << "nothing typed";
    // Three letters within one tick go as one notice.
    g.typing_text = "a";
    g.typing_text = "ab";
    g.typing_text = "abc";
    EXPECT_FALSE(g.Due(false)) << "not outside chat mode";
    ASSERT_TRUE(g.Due(true));
    EXPECT_FALSE(g.busy);
    g.Sent();
    EXPECT_EQ(g.typing_sent, "abc");
    // Typing on while the reply is out: due, but the window waits for the reply.
    g.typing_text = "abcd";
    EXPECT_TRUE(g.Due(true));
    EXPECT_TRUE(g.busy);
    g.Answered();
    EXPECT_FALSE(g.busy);
    // Sending abcd makes the sent text equal to the typed one, so nothing is due until the next
    // change.
    g.Sent();
    EXPECT_FALSE(g.Due(true));
}

TEST(ChatModeSaying, NoticeArgumentsAndTheCounter) {
    // The counter is shared by the process; without the reset the this_id values below would
    // depend on the tests run before.
    ResetTypingNoticeCounter();
    send_request r;
    user carol;
    carol.hid = 1;
    carol.uid = 3;
    carol.display = "Carol";
    // The limit is 500 characters, and a filter of -1 means that no to_filter is written. The head
    // adds the recipients and the tail the signature mark and text, so they must be called in this
    // order.
    ASSERT_TRUE(ChatSayingHead(r, "hey", 500, "Bob, Carol", {carol}, -1));
    ChatSayingTail(r, true, "hey");
    EXPECT_EQ(r.args, "&cmd=msg_chat_saying&this_id=1&special_user_0=0_1_3_Carol&extra_display=Bob%2C+Carol"
                      "&is_signed=1&message=hey");
    // Too long or no recipient: nothing is sent, but the id is taken.
    send_request a, b;
    // Both refused calls still use up a number, 2 and 3, which is why the next notice carries 4. A
    // text of exactly 500 characters is accepted; 501 is too long.
    EXPECT_FALSE(ChatSayingHead(a, std::string(501, 'x'), 500, "Bob", {}, -1));
    EXPECT_FALSE(ChatSayingHead(b, "x", 500, "", {}, 2));
    send_request c;
    ASSERT_TRUE(ChatSayingHead(c, std::string(500, 'x'), 500, "Bob", {}, 2));
    EXPECT_EQ(c.args, "&cmd=msg_chat_saying&this_id=4&extra_display=Bob&to_filter=2");
    send_request d;
    ChatSayingTail(d, false, "x");
    EXPECT_EQ(d.args, "&message=x") << "unsigned: no mark";
}

TEST(ChatModeSaying, ParticipantClasses) {
    user a, b, c, g;
    g.is_user_group = true;
    // The class counts the user along with the others: two others make 3. An empty list is treated
    // like a single partner, and one group is enough for the top class, 4.
    EXPECT_EQ(ParticipantClass({}), 2);
    EXPECT_EQ(ParticipantClass({a}), 2);
    EXPECT_EQ(ParticipantClass({a, b}), 3);
    EXPECT_EQ(ParticipantClass({a, b, c}), 4);
    EXPECT_EQ(ParticipantClass({g}), 4);
    EXPECT_STREQ(TypingPrefsFor(3).label, "when there are 3 participants");
    // Numbers above 4 use the settings of class 4.
    EXPECT_EQ(TypingPrefsFor(7).share, &TPreferences::chat_show_my_typing4);
}

TEST(ChatModeTranscript, HeadingThenTheView) {
    // The heading ends with carriage returns and line feeds, while the view's own text is appended
    // unchanged with its bare line feeds.
    EXPECT_EQ(ChatTranscriptText("Bob", "9:05 am", "Jan 5 2026", "l1\nl2\n"),
              "Transcript of chat session with Bob at 9:05 am on Jan 5 2026\r\n\r\nl1\nl2\n");
}

}  // namespace
