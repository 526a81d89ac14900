// A chat room's display rows with a measurer of 5 pixels a byte: the
// narrow list, a prefix wider than the line, line positions, the attachment
// row, hidden notices and an ignored sender; the prefix, notice and private
// texts.
#include "core/chat_lines.h"

#include "chat_items.h"

#include "core/controller.h"
#include "core/ignore_list.h"
#include "core/prefs.h"
#include "../reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

using cltest::FixedMeasurer;

// Whatever the name, the default ids are hid 1 and uid 7, so two senders made here with different
// names still count as the same person by id. A test that needs a second person passes another uid
// or changes it afterwards.
user Sender(const std::string& display, int uid = 7) {
    user u;
    u.hid = 1;
    u.uid = uid;
    u.display = display;
    u.global_user_name = display + "@kestrum";
    return u;
}

// The mid of 40 is what the wrapping test looks for in the rows made from this item.
message Line(const std::string& display, const std::string& text) {
    message m;
    m.mid = 40;
    m.from = Sender(display);
    m.body = text;
    return m;
}

// The array in lines may have spare slots behind the rows in use, and count tells how many are in
// use. New rows go in from count on and move it forward, so a test starts over by setting count to
// 0; clearing lines as well makes the array grow afresh.
class ChatLines : public ::testing::Test {
protected:
    FixedMeasurer measure;
    std::vector<message> lines;
    int count = 0;

    void SetUp() override {
        // Preferences, client state and the ignore list outlive a single test. The resets come
        // before the values set below, so that those values hold.
        PrefsReset();
        cltest::ResetClient();
        Prefs().chat_show_times = false;
        // Ann has uid 3, apart from the default 7 of Sender, so a line from Bob is another user's
        // line.
        OwnUser() = Sender("Ann", 3);
        TMain_Menu::ClearIgnoreList();
    }
    void TearDown() override {
        TMain_Menu::ClearIgnoreList();
        cltest::ResetClient();
        PrefsReset();
    }
    // "position:text" of every row.
    std::vector<std::string> Rows() const {
        // The position is 0 for a lone row, 1 for the first of several, 2 for a middle one and 3
        // for the last. The loop stops at count, not at lines.size(), because the slots behind
        // count are spare.
        std::vector<std::string> out;
        for (int i = 0; i < count; i++)
            out.push_back(std::to_string(lines[static_cast<size_t>(i)].line_position) + ":" +
                          lines[static_cast<size_t>(i)].body);
        return out;
    }
    // Returns the number of rows added, which is 0 for a line that is hidden or has nothing to
    // show.
    int Add(const message& m, int width) { return AddChatDisplayMessage(m, true, lines, count, width, measure); }
};

// The list width less 25 px is available, but at least 100. The first row gives up the prefix and
// later rows a 10 px indent. An exact fit is accepted: at 120 px "aaaaaa bbbbbb " is 14 bytes or
// 70 px, the whole first row, and "cccccc dddddd eeee" is 18 bytes or 90 px, the whole second.
TEST_F(ChatLines, WrapsToTheListWidthWithTheSenderPrefixOnTheFirstRow) {
    struct Case {
        const char* what;
        std::string display, text, time;
        int width;
        std::vector<std::string> rows;
    };
    // A word's trailing space stays on its row. The 30-byte word needs 150 px where a later row
    // has 90, and it is still not split. In the line-break case both words would fit in 300 px, so
    // it is the break that makes two rows, with positions 1 and 3.
    const std::vector<Case> cases = {
        // 120 px gives 100 available (not 95): "Bob : " is 30, the first row 70, the rest 90.
        {"list under 125 px", "Bob", "aaaaaa bbbbbb cccccc dddddd eeee", "", 120,
         {"1:aaaaaa bbbbbb ", "3:cccccc dddddd eeee"}},
        {"one row", "Bob", "hello room", "", 300, {"0:hello room"}},
        {"three rows", "Bob", "aaaaaaaaaaaa bbbbbbbbbbbbbbbbb cccccccccccccccc", "", 125,
         {"1:aaaaaaaaaaaa ", "2:bbbbbbbbbbbbbbbbb ", "3:cccccccccccccccc"}},
        // A prefix of 165 px beside 125 available: the first row stays empty.
        {"prefix wider than the line", "Bartholomew Q. Longname-Smythe", "hello world", "", 150,
         {"1:", "3:hello world"}},
        // 20 bytes of prefix fill the 100 px exactly: no room is no room.
        {"prefix as wide as the line", "Bartholomew Smith", "hi", "", 125, {"1:", "3:hi"}},
        // " 12:00 " is 35 px more prefix: the first row holds one word.
        {"time text counts", "Bob", "aaaaaa bbbbbb", "12:00", 120, {"1:aaaaaa ", "3:bbbbbb"}},
        {"a word wider than a row stays whole", "Bob", "x " + std::string(30, 'w') + " y", "", 120,
         {"1:x ", "2:" + std::string(30, 'w') + " ", "3:y"}},
        {"line breaks kept, empty lines dropped", "Bob", "one\r\n\r\ntwo", "", 300, {"1:one", "3:two"}},
        {"no text, no row", "Bob", "", "", 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Times are on just for the case that has one. There 100 - 30 - 35 leaves 35 px, which
        // "aaaaaa " fills exactly.
        Prefs().chat_show_times = !c.time.empty();
        lines.clear();
        count = 0;
        message m = Line(c.display, c.text);
        m.send_time = c.time;
        EXPECT_EQ(Add(m, c.width), static_cast<int>(c.rows.size()));
        EXPECT_EQ(Rows(), c.rows);
        for (int i = 0; i < count; i++) {
            // Continuation rows carry from_text too. The time is not part of it, even in the case
            // where the time takes up width.
            EXPECT_EQ(lines[static_cast<size_t>(i)].from_text, c.display + " : ") << "every row keeps the item";
            EXPECT_EQ(lines[static_cast<size_t>(i)].mid, 40);
        }
    }
}

// A name that fits behind the last text row shares it. Otherwise a row with an empty body follows
// at position 3, and a lone text row before it turns from 0 into 1.
TEST_F(ChatLines, AnAttachmentNameThatDoesNotFitGetsARowOfItsOwn) {
    struct Case {
        const char* what;
        std::string text, file;
        std::vector<std::string> rows;
    };
    // The name has two spaces in front, as it is drawn. "hi" and "  r.txt" take 10 + 35 of 70 px
    // and share the row. In the third case "cccccc" and "  abcd.txt" take 30 + 50 = 80 px, too
    // much for a first row of 70 but within the 90 of a later one.
    const std::vector<Case> cases = {
        {"fits after the text", "hi", "r.txt", {"0:hi"}},
        {"does not fit", "hi", "a_long_report_name.pdf", {"1:hi", "3:"}},
        {"after a second row, the narrower first width no longer counts", "aaaaaa bbbbbb cccccc", "abcd.txt",
         {"1:aaaaaa bbbbbb ", "3:cccccc"}},
        {"a file without text", "", "r.txt", {"0:"}},
        {"a file without text, a long name", "", "a_very_long_report_name.pdf", {"1:", "3:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        count = 0;
        message m = Line("Bob", c.text);
        m.file_id = 12;
        m.file_name = c.file;
        Add(m, 120);
        EXPECT_EQ(Rows(), c.rows);
    }
    // A notice line has no attachment row.
    lines.clear();
    count = 0;
    message notice = Line("Bob", "");
    // Without this mark the same empty line with a file would get a row, as the case of a file
    // without text shows.
    notice.is_intro = 1;
    notice.file_id = 12;
    EXPECT_EQ(Add(notice, 120), 0);
}

TEST_F(ChatLines, NoticesFollowTheirSwitchAndIgnoredSendersAreHidden) {
    message entered = Line("Bob", "");
    entered.enters = 1;
    message left = entered;
    left.enters = 2;
    Prefs().chat_show_present_messages = false;
    EXPECT_EQ(Add(entered, 300), 0);
    EXPECT_EQ(Add(left, 300), 0);
    Prefs().chat_show_present_messages = true;
    // Keeps the notice to the short name; with the preference on, the text would read "Bob
    // (Bob@kestrum) has entered the chat room".
    Prefs().chat_show_full_user_name_list = false;
    Add(entered, 400);
    Add(left, 400);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0:Bob has entered the chat room", "0:Bob has left the chat room"}));
    EXPECT_EQ(lines[0].from_text, "") << "a notice has no sender prefix";

    Controller().ser.ignore_list = true;
    TMain_Menu::AddIgnore(Sender("Bob"));
    // The old notices stay in lines, but new rows overwrite them from slot 0. The two hidden lines
    // add nothing, so the introduction lands in lines[0].
    count = 0;
    EXPECT_EQ(Add(Line("Bob", "ignored"), 300), 0);
    EXPECT_EQ(Add(entered, 300), 0) << "the ignored user's notices go too";
    message intro = Line("Bob", "Welcome");
    intro.is_intro = 1;
    intro.from_text = "Introduction : ";
    EXPECT_EQ(Add(intro, 300), 1) << "a notice line of the window is never ignored";
    EXPECT_EQ(lines[0].from_text, "Introduction : ");
    message other = Line("Cy", "shown");
    // Line gives uid 7, the ignored Bob's, so Cy needs an id of his own to be shown.
    other.from.uid = 8;
    EXPECT_EQ(Add(other, 300), 1);
}

TEST_F(ChatLines, PicturesAndMarksWidenThePrefix) {
    struct Case {
        const char* what;
        int verify_mark;
        std::string note;
        bool encrypted, not_accepted;
        int is_private;
        int first_row_room;  // pixels for the first row
    };
    // 200 px: 175 available, "Bob : " 30.
    const std::vector<Case> cases = {
        {"plain", 0, "", false, false, 0, 145},
        {"signature picture and note", 1, "[ok] ", false, false, 0, 145 - 16 - 25},
        {"encrypted", 0, "", true, false, 0, 145 - 12},
        {"not yet accepted", 0, "", false, true, 0, 145 - 5 * 19},
        {"private from another user", 0, "", false, false, 1, 145 - 5 * 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Words of 5 px: as many fit on the first row as its room allows.
        std::string text;
        // With its space a word is 10 px, so 80 of them need 800 px. That is far more than the 175
        // available, so the first row is full and a second one exists.
        for (int i = 0; i < 80; i++) text += "a ";
        message m = Line("Bob", text);
        m.verify_mark = c.verify_mark;
        m.signature_note = c.note;
        m.is_encrypted = c.encrypted;
        // Set in each case, so that the encrypted one wraps the same words as the others.
        m.decrypted_body = text;
        m.not_accepted = c.not_accepted;
        // The mark for Bob's private line is "(to Ann) ", 9 bytes or 45 px.
        m.is_private = c.is_private;
        lines.clear();
        count = 0;
        Add(m, 200);
        ASSERT_GE(count, 2);
        // The row fills in steps of 10 px, hence the rounding down: with picture and note 145 - 16
        // - 25 = 104 gives 100 px, or 20 bytes. In the plain case a fifteenth "a" would fit into
        // 145 px without its space, so the space counts.
        EXPECT_EQ(static_cast<int>(lines[0].body.size()) * 5, c.first_row_room - c.first_row_room % 10);
    }
    message secret = Line("Bob", "-----BEGIN PKCS7-----");
    secret.is_encrypted = true;
    secret.decrypted_body = "clear words";
    lines.clear();
    count = 0;
    Add(secret, 300);
    EXPECT_EQ(Rows(), std::vector<std::string>{"0:clear words"}) << "an encrypted line shows its decrypted text";
}

TEST_F(ChatLines, PrefixNoticeAndPrivateTexts) {
    message m = Line("Bob", "x");
    EXPECT_EQ(GetChatFromText(m, true), "Bob : ");
    // The second argument decides whether this preference is heeded: with false the short name is
    // used although the preference is on.
    Prefs().chat_show_full_user_name_messages = true;
    EXPECT_EQ(GetChatFromText(m, true), "Bob (Bob@kestrum) : ");
    EXPECT_EQ(GetChatFromText(m, false), "Bob : ");
    // Messages and notices have separate preferences. With this one off, the full name in the
    // notice below comes from the list preference.
    Prefs().chat_show_full_user_name_messages = false;
    Prefs().chat_show_full_user_name_list = true;
    m.enters = 2;
    EXPECT_EQ(GetChatEntersText(m, true), "Bob (Bob@kestrum) has left the chat room");
    EXPECT_EQ(GetChatEntersText(m, false), "Bob has left the chat room");

    EXPECT_EQ(PrivateMessage(m), "(to Ann) ") << "from another user: to the logged-in user";
    message mine = Line("Ann", "x");
    // Line gave this sender uid 7, while the logged-in Ann has uid 3, so the whole user is copied
    // to make the line her own.
    mine.from = OwnUser();
    EXPECT_EQ(PrivateMessage(mine), "(Private message) ");
    mine.to_display = "Bob";
    EXPECT_EQ(PrivateMessage(mine), "(to Bob) ");

    EXPECT_STREQ(ImageIndexToPictureName(1), "signature.gif");
    EXPECT_STREQ(ImageIndexToPictureName(2), "cross.gif");
    // An index without a picture gives null, so a caller has to test the result before making a
    // string of it.
    EXPECT_EQ(ImageIndexToPictureName(3), nullptr);
}

// A full array is resized to count + 101: from empty to 101, where the next two rows find room,
// and from 3 to 104. The size therefore says nothing about the number of rows shown.
TEST_F(ChatLines, RowsGrowTheArrayAHundredAtATime) {
    for (int i = 0; i < 3; i++) Add(Line("Bob", "hi"), 300);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines.size(), 101u);
    lines.resize(3);
    count = 3;
    Add(Line("Bob", "hi"), 300);
    EXPECT_EQ(lines.size(), 104u);
}

}  // namespace

namespace {

// "text@x/colour" or "[picture]@x" of every piece.
std::vector<std::string> Pieces(const message& row, bool selected) {
    std::vector<std::string> out;
    for (const chat_piece& p : ChatRowPieces(row, selected, FixedMeasurer()))
        out.push_back(p.picture.empty() ? p.text + "@" + std::to_string(p.x) + "/" + std::to_string(p.colour)
                                        : "[" + p.picture + "]@" + std::to_string(p.x));
    return out;
}
std::string C(TColor c) { return std::to_string(c); }

TEST_F(ChatLines, ARowDrawsItsPiecesInTheirColours) {
    // SetUp turned times off. The later lines without a send_time get no time piece even so.
    Prefs().chat_show_times = true;
    const std::string unimportant = C(ColorUnimportantText()), text = C(ColorTextAreaText()),
                      important = C(ColorImportantText()), link = C(ColorHyperlinks()),
                      chosen = C(ColorLookup(clHighlightText));
    message row = Line("Bob", "see www.a.com and www.b.com");
    row.from_text = "Bob : ";
    row.send_time = "12:00";
    row.verify_mark = 1;
    row.signature_note = "[ok] ";
    row.file_id = 3;
    row.file_name = "r.txt";
    // 16 picture, 25 note, 35 time, 30 prefix.
    const std::vector<std::string> plain = {
        "[signature.gif]@2",   "[ok] @18/" + important,        " 12:00 @43/" + unimportant,
        "Bob : @78/" + unimportant, "see @108/" + text,        "www.a.com@128/" + link,
        " and www.b.com@173/" + text, "  r.txt@243/" + link};
    EXPECT_EQ(Pieces(row, false), plain);
    // The attachment name takes the highlight colour here, unlike the link inside the text.
    const std::vector<std::string> selected = {
        "[signature.gif]@2",   "[ok] @18/" + important,        " 12:00 @43/" + unimportant,
        "Bob : @78/" + unimportant, "see @108/" + chosen,      "www.a.com@128/" + link,
        " and www.b.com@173/" + chosen, "  r.txt@243/" + chosen};
    EXPECT_EQ(Pieces(row, true), selected) << "time, another's prefix, the note and the link keep their colours";

    // The row still holds its picture, note, time, prefix and file; the position alone keeps them
    // from being drawn.
    row.line_position = 2;
    row.body = "more";
    EXPECT_EQ(Pieces(row, false), std::vector<std::string>{"more@10/" + text})
        << "a middle row: the continuation indent, no attachment";
    // The last row gets the attachment: "more" is 20 px from x 10, so the name starts at 30.
    row.line_position = 3;
    EXPECT_EQ(Pieces(row, false), (std::vector<std::string>{"more@10/" + text, "  r.txt@30/" + link}));

    // One's own prefix has the text colour, where another's is drawn as unimportant. The private
    // mark is 18 bytes or 90 px, which moves the text from 32 to 122.
    message mine = Line("Ann", "hi");
    mine.from = OwnUser();
    mine.from_text = "Ann : ";
    mine.is_private = 1;
    EXPECT_EQ(Pieces(mine, false), (std::vector<std::string>{"Ann : @2/" + text, "(Private message) @32/" + important,
                                                            "hi@122/" + important}));
    message entered = Line("Bob", "Bob has entered www.a.com");
    entered.enters = 1;
    EXPECT_EQ(Pieces(entered, true), std::vector<std::string>{"Bob has entered www.a.com@2/" + unimportant})
        << "a notice's text keeps its colour and colours no link";
    message intro = Line("Bob", "Welcome");
    intro.is_intro = 1;
    // An introduction shows no private mark and keeps the ordinary text colour even when marked
    // private.
    intro.is_private = 1;
    intro.from_text = "Introduction : ";
    EXPECT_EQ(Pieces(intro, false), (std::vector<std::string>{"Introduction : @2/" + important, "Welcome@77/" + text}));
}

}  // namespace
