/*
 * Exercises the path of an outgoing message without a network: fields become a request, checks can
 * stop it, and the server's reply becomes a status. Most cases begin with a working send_fields or
 * send_snapshot and change one thing, so a failure points at one rule. AddSendHeadFields and
 * AddSendTailFields are tested directly first, then through PlanSend, which runs the checks and
 * hands back either a stop or a finished request. Files are real ones under GetPath(), and both
 * the preferences and the log are shared by the whole process, so tests that touch them reset
 * them.
 */
#include "core/im_send.h"

#include "core/files.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

user person(int hid, int uid, const std::string& display, bool group = false) {
    user u = MakeUser(hid, uid, display);
    u.is_user_group = group;
    return u;
}

// The second recipient is a user group, so that both forms of a recipient occur. The text holds a
// blank and an ampersand to make missing form encoding visible.
send_fields two_recipients() {
    send_fields f;
    f.recipients = {person(1, 10, "Bob"), person(1, 7, "Staff", true)};
    f.to_text = "Bob, Staff";
    f.subject = "Hi there";
    f.text = "hello & bye";
    f.client_mid = "c42";
    return f;
}

// The part of the given field, or empty.
std::string part_of(const send_request& r, const std::string& name) {
    // The closing quote belongs to the search text: a search for "attach" must not find the part
    // named "attach2".
    for (const std::string& p : r.parts)
        if (p.find("name=\"" + name + "\"") != std::string::npos) return p;
    return "";
}

// Builds the whole request in the order its fields are expected in, head before tail. A caller
// that cares about the stop passes stop_out; others pass nothing.
send_request build(const send_fields& f, send_stop* stop_out = nullptr) {
    send_request r;
    AddSendHeadFields(r, f);
    send_stop stop;
    bool ok = AddSendTailFields(r, f, stop);
    if (stop_out) *stop_out = stop;
    // Says that success leaves no stop text. When ok is false both sides are false, so a refused
    // build passes here and the caller has to look at the stop or the request itself.
    EXPECT_EQ(ok, stop.text.empty() && ok);
    return r;
}

// A recipient is written as group flag, hid, uid and display name joined by underscores: Staff, a
// group with uid 7 on hid 1, becomes 1_1_7_Staff. The whole string is compared, so a new field or
// a changed order fails here first.
TEST(SendFields, TwoRecipientsGoInOrderFormEncoded) {
    send_request r = build(two_recipients());
    EXPECT_FALSE(r.multipart);
    EXPECT_EQ(r.args,
              "&special_user_0=0_1_10_Bob&special_user_1=1_1_7_Staff&extra_display=Bob%2C+Staff"
              "&subject=Hi+there&priority=0&u_send_message=Send+Message&message=hello+%26+bye"
              "&client_mid=c42&msg_mode=1");
    EXPECT_NE(part_of(r, "special_user_1"), "") << "every field also goes as a part";
}

// Priority goes out as the index less one: 0 gives -1, written %2D1, and 2 gives 1. Index 7 is
// held at 1, and chat mode sends 0 whatever the index says. A draft number goes along for 99999999
// but not for 100000001, which marks a draft known only locally.
TEST(SendFields, OptionalFieldsAndChatLines) {
    struct Case {
        const char* what;
        void (*change)(send_fields&);
        // Neighbouring fields are part of many of these texts, so a row checks the place of a
        // field as well as its value. A null has or lacks skips that check.
        const char* has;      // in the argument text
        const char* lacks;
    } cases[] = {
        {"low priority", [](send_fields& f) { f.priority_index = 0; }, "&priority=%2D1&", nullptr},
        {"high priority", [](send_fields& f) { f.priority_index = 2; }, "&priority=1&", nullptr},
        {"priority clamped", [](send_fields& f) { f.priority_index = 7; }, "&priority=1&", nullptr},
        {"a chat line is normal", [](send_fields& f) { f.chat_mode = true, f.priority_index = 2; },
         "&priority=0&", nullptr},
        {"chat mode", [](send_fields& f) { f.chat_mode = true; }, "&msg_mode=2", nullptr},
        {"filter", [](send_fields& f) { f.to_filter = 0; }, "&to_filter=0&u_send_message", nullptr},
        {"no filter", [](send_fields&) {}, nullptr, "to_filter"},
        {"answer", [](send_fields& f) { f.original_mid = 12; }, "&message=hello+%26+bye&original_mid=12&", nullptr},
        {"no answer", [](send_fields& f) { f.original_mid = 0; }, nullptr, "original_mid"},
        {"server draft", [](send_fields& f) { f.saving_draft = true, f.draft_mid = 99999999; },
         "&save_draft=true&draft_mid=99999999&client_mid", nullptr},
        {"local draft", [](send_fields& f) { f.saving_draft = true, f.draft_mid = 100000001; },
         "&save_draft=true&client_mid", "draft_mid"},
        {"reminder", [](send_fields& f) { f.reminder.type = 1; },
         "&remind_in=1&reminder_type=1&client_mid", nullptr},
        {"sender left out", [](send_fields& f) { f.sender_not_in_recipients = true; },
         "&msg_mode=1&sender_not_in_recipients=1", nullptr},
    };
    for (const Case& c : cases) {
        // Each row changes a fresh set of fields, so no row depends on the ones before it.
        send_fields f = two_recipients();
        c.change(f);
        send_request r = build(f);
        if (c.has) {
            EXPECT_NE(r.args.find(c.has), std::string::npos) << c.what << ": " << r.args;
        }
        if (c.lacks) {
            EXPECT_EQ(r.args.find(c.lacks), std::string::npos) << c.what << ": " << r.args;
        }
    }
}

// Attachments are read from disk while the request is built, so these tests need real files and
// not just names.
class SendFiles : public testing::Test {
protected:
    // Returns the full path, the form in which attachments are listed. EXPECT is used since ASSERT
    // can only return from a void function.
    std::string file(const std::string& name, const std::string& data) {
        std::string p = GetPath() + name;
        EXPECT_TRUE(SaveFile(p, data));
        return p;
    }
};

TEST_F(SendFiles, ThreeFilesAreAttachAttach2Attach3AndAForwardIsAttachf) {
    send_fields f = two_recipients();
    f.forward_attachments = "old.txt, old2.txt";
    f.forward_attachments_mid = 88;
    // The forwarded names stand in the list as one entry equal to forward_attachments. That entry
    // is matched as text, not opened as a file, and goes as attachf with the mid of the old
    // message. It takes no number either: b.bin, third in the list, is attach2.
    f.attachments = {file("a.txt", "AAA"), f.forward_attachments, file("b.bin", "BBB"), file("c.txt", "CCC")};
    send_request r = build(f);
    EXPECT_TRUE(r.multipart);
    EXPECT_NE(r.args.find("&attachf=88"), std::string::npos);
    struct {
        const char* field;
        const char* name;
        const char* data;
    } expected[] = {{"attach", "a.txt", "AAA"}, {"attach2", "b.bin", "BBB"}, {"attach3", "c.txt", "CCC"}};
    for (const auto& e : expected) {
        std::string p = part_of(r, e.field);
        // Stops at a missing part, since the two searches below would only add noise on an empty
        // text.
        ASSERT_NE(p, "") << e.field;
        // Only the base name leaves this machine.
        EXPECT_NE(p.find(std::string("filename=\"") + e.name + "\""), std::string::npos) << p;
        // In a multipart body a blank line ends the part's headers and a line break follows the
        // data, so this pins the exact bytes of the file.
        EXPECT_NE(p.find(std::string("\r\n\r\n") + e.data + "\r\n"), std::string::npos) << p;
    }
    // Three files and one forward must not produce a fourth numbered part.
    EXPECT_EQ(part_of(r, "attach4"), "");
}

// Calls the tail step directly, because the refusal comes from there and the head fields play no
// role in it. A folder gets the same answer as a missing file: existing on disk is not enough.
TEST_F(SendFiles, AnAttachmentThatCannotGoStopsTheSend) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int max;
        // Only the start of the text, since the path that follows the bracket differs from run to
        // run.
        const char* text;
        bool error;
    } cases[] = {
        {"too many", {file("a", "1"), file("b", "2"), file("c", "3")}, 2,
         "Maximum number of attachments is 2. Try removing some", true},
        {"missing", {file("a", "1"), GetPath() + "gone.txt"}, 10,
         "Could not find attachment (", true},
        {"a folder", {GetPath()}, 10, "Could not find attachment (", true},
    };
    for (const Case& c : cases) {
        send_fields f = two_recipients();
        f.attachments = c.lines;
        f.max_attachments = c.max;
        send_request r;
        send_stop stop;
        EXPECT_FALSE(AddSendTailFields(r, f, stop)) << c.what;
        // rfind with position 0 looks at the start only, which makes this a test for a prefix.
        EXPECT_EQ(stop.text.rfind(c.text, 0), 0u) << c.what << ": " << stop.text;
        EXPECT_TRUE(stop.second) << c.what;
        EXPECT_EQ(stop.error, c.error) << c.what;
    }
}

// The limit is inclusive, and it is the caller's number, not a constant: 501 bytes fail against
// 500 while 20000 pass against 20000. An empty text is accepted once the second argument is 1.
TEST(SendText, MaximumBytesGoOneMoreIsTooLong) {
    EXPECT_EQ(CheckSendText(20000, 0, 20000), TextCheck::kOk);
    EXPECT_EQ(CheckSendText(20001, 0, 20000), TextCheck::kTooLong);
    EXPECT_EQ(CheckSendText(501, 0, 500), TextCheck::kTooLong);  // the limit before login
    EXPECT_EQ(CheckSendText(0, 0, 500), TextCheck::kEmpty);
    EXPECT_EQ(CheckSendText(0, 1, 500), TextCheck::kOk);
    // Both numbers are grouped by thousands, so 20001 reads 20,001, and 1234567 below needs two
    // commas.
    EXPECT_EQ(TooLongText(20001, 20000),
              "Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes");
    EXPECT_EQ(TooLongQuestion(1234567, 500),
              "Your message (1,234,567 bytes) is too long. Maximum allowed is 500 bytes.\n \n"
              "Would you like to send it as an attachment instead?");
}

// A state with nothing set asks for the warning, and one set field is enough to drop it. The
// function only reads the flags; the test sets empty_warned itself, as the code around it has to
// do after showing the warning.
TEST(SendText, AnUntouchedWindowWarnsOnce) {
    empty_warning_state s;
    EXPECT_TRUE(NeedsEmptyWarning(s));
    s.empty_warned = true;  // the first press
    EXPECT_FALSE(NeedsEmptyWarning(s));
    void (*reasons[])(empty_warning_state&) = {
        [](empty_warning_state& e) { e.draft_mid = 5; },       [](empty_warning_state& e) { e.chat_mode = true; },
        [](empty_warning_state& e) { e.saving_draft = true; }, [](empty_warning_state& e) { e.changes_made = true; },
        [](empty_warning_state& e) { e.is_forward = true; },   [](empty_warning_state& e) { e.attachments = 1; },
    };
    for (auto reason : reasons) {
        // A fresh state each time shows that every reason suffices alone.
        empty_warning_state e;
        reason(e);
        EXPECT_FALSE(NeedsEmptyWarning(e));
    }
}

// The answer is true when the list holds at least one group and the sender receives from none of
// them. Bob alone has no group, so false; Staff next to Team is false because Team, uid 8, is
// received.
TEST(SendText, SenderIsLeftOutOnlyWhenReceivingFromNoGroup) {
    user bob = person(1, 10, "Bob"), staff = person(1, 7, "Staff", true), team = person(1, 8, "Team", true);
    auto receives_team = [](const user& g) { return g.uid == 8; };
    struct Case {
        std::vector<user> recipients;
        bool left_out;
    } cases[] = {
        {{bob}, false},
        {{bob, staff}, true},
        {{staff, team}, false},
        {{team}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SenderNotInRecipients(c.recipients, receives_team), c.left_out);
    // Without a function to ask, no group counts as received, so a list with a group leaves the
    // sender out.
    EXPECT_TRUE(SenderNotInRecipients({staff}, nullptr));
}

TEST(SendText, UploadCaptionWaitsThreeSecondsAndShowsOncePerSecond) {
    // Carried from step to step: the function stores the second of the last caption here, which is
    // how it keeps to one caption a second.
    std::int64_t shown = 1000;  // set with the start
    struct Step {
        int phase;
        long long done, total;
        std::int64_t now;
        // Empty means there is nothing new to show at this step.
        const char* caption;
    } steps[] = {
        {1, 10, 100, 1000, ""},
        {1, 50, 100, 1002, ""},                        // within the first 3 seconds
        {1, 60, 100, 1003, "[60%] Message To Bob"},
        {1, 70, 100, 1003, ""},                        // the same second
        {2, 80, 100, 1004, ""},                        // the reply's phase does not count
        {1, 0, 0, 1005, ""},
        {1, 100, 100, 1005, "[99%] Message To Bob"},   // the last step in the same second, at most 99%
        {1, 999, 1000, 1006, "[99%] Message To Bob"},  // 99.9 rounds to 100, held at 99
    };
    // The rows form one timeline and cannot be reordered. The step with a total of 0 gives no
    // caption and does not use up its second, so the finished upload at 1005 can still show, held
    // at 99%.
    for (const Step& s : steps)
        EXPECT_EQ(SendProgressCaption("Message To Bob", s.phase, s.done, s.total, s.now, 1000, shown), s.caption)
            << s.now << " " << s.done;
}

TEST(TextFile, OverLongTextGoesInAPrivateFileSentAsMessageTxt) {
    std::string path;
    {
        // The inner scope ends the object's life before the last check, which looks at what the
        // destructor did.
        TextAttachmentFile t;
        ASSERT_TRUE(t.Save("line 1\r\nline 2"));
        path = t.path();
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type. The text is private mail
        // content, so neither the file (0600) nor its folder (0700) may be open to other users.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(lib_dir(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::string data;
        ASSERT_TRUE(LoadFile(path, data));
        EXPECT_EQ(data, "line 1\r\nline 2");

        send_fields f = two_recipients();
        f.text = "";
        f.attachments = {path};
        // Naming the attachment as text_file too is what makes it travel as message.txt; otherwise
        // its name on disk would be sent.
        f.text_file = path;
        f.text_file_name = TextAttachmentFile::SentName();
        send_request r = build(f);
        EXPECT_NE(part_of(r, "attach").find("filename=\"message.txt\""), std::string::npos);

        // The send ended: the file goes, a later pass of it writes it again.
        t.Remove();
        EXPECT_FALSE(lib_exists(path.c_str()));
        // Ensure writes the remembered text back under the same path, so attachment lists that
        // already hold this path stay valid.
        ASSERT_TRUE(t.Ensure());
        EXPECT_EQ(t.path(), path);
        ASSERT_TRUE(LoadFile(path, data));
        EXPECT_EQ(data, "line 1\r\nline 2");

        // Each new text takes a new name.
        ASSERT_TRUE(t.Save("other"));
        EXPECT_NE(t.path(), path);
        // Saving a new text also removes the file of the old one, so one object leaves at most one
        // file behind.
        EXPECT_FALSE(lib_exists(path.c_str()));
        path = t.path();
    }
    EXPECT_FALSE(lib_exists(path.c_str())) << "removed on destruction";

    TextAttachmentFile forgotten;
    ASSERT_TRUE(forgotten.Save("x"));
    // Forget gives up the text, so Ensure has nothing to write back and reports failure.
    forgotten.Forget();
    EXPECT_FALSE(forgotten.Ensure());
}

TEST(TextFile, AFolderOpenToOthersIsMadePrivate) {
    std::string folder = GetPath() + "Attachments";
    // The parent may exist already from other work, which is fine. The next mkdir has no such
    // allowance: the test needs a data folder without Attachments, or it would not know the
    // starting mode.
    ASSERT_EQ(mkdir(GetPath().c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    TextAttachmentFile t;
    // Save has to tighten an existing folder and not just create new ones with the right mode.
    ASSERT_TRUE(t.Save("x"));
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace

namespace {

// The same success reply is read in two ways. For a message, message2 and message3 are notices for
// the user and an empty one is skipped. For a draft, the message line carries the server's number
// for it and message2 is not shown.
TEST(SendReply, SuccessSendsDraftsAndNotices) {
    send_reply_state s;
    s.to_text = "Bob, Carol";
    send_reply r = ReadSendReply("HTTP/1.1 200 OK", "result success\nmessage2 Carol is away\nmessage3 \n", s);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "Message sent to Bob, Carol");
    EXPECT_EQ(r.notices, std::vector<std::string>{"Carol is away"});
    EXPECT_FALSE(r.drop_local_draft);

    // A number in the local range: once the server has stored the draft under 4711, the local copy
    // is no longer needed.
    s.draft_mid = 100000003;
    s.saving_draft = true;
    r = ReadSendReply("HTTP/1.1 200 OK", "result success\nmessage 4711\nmessage2 ignored\n", s);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.drop_local_draft) << "the local draft went to the server";
    EXPECT_EQ(r.draft_mid, 4711);
    EXPECT_EQ(r.status, "Draft saved");
    EXPECT_TRUE(r.notices.empty());
    // A draft number that does not parse gives 0, while the save itself still counts as done.
    r = ReadSendReply("HTTP/1.1 200 OK", "result success\nmessage soon\n", s);
    EXPECT_EQ(r.draft_mid, 0);
}

// The offer to send the text as a file needs three things at once: a visible window, room for one
// more attachment (10 leave none), and the words "is too long" after some other text. A message
// that begins with them does not count.
TEST(SendReply, FailuresSayWhetherAnAnswerCameAndWhetherToOfferAFile) {
    const std::string too_long =
        "result failure\nmessage Your message (20,001 bytes) is too long (maximum allowed is 20,000 bytes)\n";
    struct Case {
        const char* what;
        // An empty header stands for no answer from the server; the body then holds the
        // connection's error text.
        std::string header, body;
        bool visible;
        std::size_t attachments;
        bool answered, ask;
    } cases[] = {
        {"no answer", "", "Connection refused", true, 0, false, false},
        {"too long", "HTTP/1.1 200 OK", too_long, true, 0, true, true},
        {"too long, hidden", "HTTP/1.1 200 OK", too_long, false, 0, true, false},
        {"too long, no room for a file", "HTTP/1.1 200 OK", too_long, true, 10, true, false},
        {"too long at the start only", "HTTP/1.1 200 OK", "result failure\nmessage is too long\n", true, 0, true,
         false},
        {"other refusal", "HTTP/1.1 200 OK", "result failure\nmessage No recipients specified\n", true, 0, true,
         false},
    };
    for (const Case& c : cases) {
        send_reply_state s;
        s.visible = c.visible;
        s.attachments = c.attachments;
        send_reply r = ReadSendReply(c.header, c.body, s);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.answered, c.answered) << c.what;
        EXPECT_EQ(r.ask_too_long, c.ask) << c.what;
        // A failure never fills the status, which is kept for successes; its words are in
        // failure_text.
        EXPECT_TRUE(r.status.empty()) << c.what;
    }
    send_reply r = ReadSendReply("HTTP/1.1 200 OK", "result failure\nmessage No recipients specified\n", {});
    EXPECT_EQ(r.failure_text, "No recipients specified");
    EXPECT_FALSE(ReadSendReply("", "result success\n", {}).ok) << "a success needs an answer";
}

}  // namespace

namespace {

// SetUp makes a snapshot that PlanSend would post, so each test states just its difference. The
// group Staff is known to the book but is not among the recipients.
class Plan : public testing::Test {
protected:
    void SetUp() override {
        s.fields.text = "hello from the window";
        s.fields.to_text = "Bob";
        // Without this the snapshot would count as untouched and end in the empty warning, not in
        // a post.
        s.changes_made = true;
        s.fields.client_mid = "c1";
        s.max_message_bytes = 20000;
        bob = person(1, 10, "Bob");
        // The list takes a copy, so bob must be complete by now. The same goes for staff and
        // ugroups.
        s.fields.recipients = {bob};
        staff.hid = 1;
        staff.ugid = 7;
        staff.name = "Staff";
        ugroups = {staff};
        // The book holds addresses of the fixture's members, not copies, so a later change to
        // s.fields.recipients is seen through it as well.
        s.book.recipient = &bob;
        s.book.recipients = &s.fields.recipients;
        s.book.ugroups = &ugroups;
        s.book.main_hid = 1;
    }
    // PlanSend can write the reminder delay into the shared preferences, which would otherwise
    // reach the next test.
    void TearDown() override { Prefs().SetDefaults(); }
    send_snapshot s;
    user bob;
    ugroup staff;
    std::vector<ugroup> ugroups;
};

// An over-long text leads to the question (kTooLong) only in a visible window outside chat mode.
// In the other two cases no file can be offered, so the plan is a plain stop with the shorter
// text.
TEST_F(Plan, ChecksStopInTheirOrder) {
    struct Case {
        const char* what;
        void (*change)(send_snapshot&);
        // kNothing is for a send that must be dropped silently, while a download or an earlier
        // post is still running.
        SendStep step;
        const char* text;  // the start of the stop's text
        bool error;
    } cases[] = {
        {"a download pending", [](send_snapshot& x) { x.waiting_download = true; }, SendStep::kNothing, "", false},
        {"a post in flight", [](send_snapshot& x) { x.send_enabled = false; }, SendStep::kNothing, "", false},
        {"empty", [](send_snapshot& x) { x.fields.text.clear(); }, SendStep::kStop, "You can not send an empty message", true},
        {"too long", [](send_snapshot& x) { x.fields.text.assign(20001, 'a'); }, SendStep::kTooLong,
         "Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes.\n \nWould you like", false},
        {"too long in chat mode", [](send_snapshot& x) { x.fields.text.assign(20001, 'a'), x.fields.chat_mode = true; },
         SendStep::kStop, "Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes", true},
        {"too long in a hidden window", [](send_snapshot& x) { x.fields.text.assign(20001, 'a'), x.visible = false; },
         SendStep::kStop, "Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes", true},
        {"untouched", [](send_snapshot& x) { x.changes_made = false; }, SendStep::kWarnEmpty,
         "You haven't said anything. Press Send again to send it anyway", true},
        {"no recipient", [](send_snapshot& x) { x.fields.to_text.clear(); }, SendStep::kStop, "You must specify a recipient",
         false},
        {"a past reminder", [](send_snapshot& x) {
             x.reminder.choice = reminder_controls::kSendAt;
             x.reminder.time = "12:00";
             // A fixed past year keeps this row true on whatever day it runs.
             x.reminder.year = "2001";
         }, SendStep::kStop, "Reminder time must be in the future", true},
        {"a missing file before a bad reminder", [](send_snapshot& x) {
             // Two things are wrong here on purpose. The expected text is the attachment's, which
             // proves that files are checked before the reminder.
             x.fields.attachments = {GetPath() + "gone.txt"};
             x.reminder.choice = reminder_controls::kSendIn;
             x.reminder.remind_in = "99999999999";
         }, SendStep::kStop, "Could not find attachment (", true},
        {"exactly the limit", [](send_snapshot& x) { x.fields.text.assign(20000, 'a'); }, SendStep::kPost, "", false},
    };
    for (const Case& c : cases) {
        send_snapshot x = s;
        c.change(x);
        send_plan p = PlanSend(x);
        EXPECT_EQ(p.step, c.step) << c.what;
        // An empty expected text is a prefix of anything, so rows without a text rest on the step
        // and the error flag.
        EXPECT_EQ(p.stop.text.rfind(c.text, 0), 0u) << c.what << ": " << p.stop.text;
        EXPECT_EQ(p.stop.error, c.error) << c.what;
    }
}

// A broadcast needs a type, not a recipient, and goes to the store the
// type request named, with the type's position from 1.
TEST_F(Plan, ABroadcastNeedsATypeAndNamesTheStore) {
    s.fields.is_broadcast = true;
    s.fields.to_text.clear();
    // Both recipient sources are emptied, so the post below cannot succeed by way of a leftover
    // Bob.
    s.fields.recipients.clear();
    send_plan p = PlanSend(s);
    EXPECT_EQ(p.step, SendStep::kStop);
    EXPECT_EQ(p.stop.text, "Select a type of broadcast");
    // The pair hid and uid goes out in place of the special_user fields, with the minus sign of -2
    // encoded as %2D.
    s.fields.broadcast_recipient.hid = 1;
    s.fields.broadcast_recipient.uid = -2;
    s.fields.broadcast_type = 3;
    p = PlanSend(s);
    ASSERT_EQ(p.step, SendStep::kPost) << p.stop.text;
    EXPECT_NE(p.request.args.find("&extra_display=&subject=&uid=%2D2&hid=1&display=&broadcast_type=3&priority="),
              std::string::npos)
        << p.request.args;
}

// Planning again does not pass the warning by itself: the test sets empty_warned between the two
// calls, and that flag lets the second one through.
TEST_F(Plan, TheWarningComesOnceThenTheSendGoes) {
    s.changes_made = false;
    ASSERT_EQ(PlanSend(s).step, SendStep::kWarnEmpty);
    s.empty_warned = true;
    EXPECT_EQ(PlanSend(s).step, SendStep::kPost);
}

TEST_F(Plan, TheRequestNamesTheRecipientsAndLeavesTheSenderOutOfAGroupHeDoesNotReceive) {
    // Bob is found among the recipients and Staff among the user groups of the book. The resolved
    // list has both, while special_user fields come from fields.recipients, which has only Bob;
    // the typed names go as extra_display.
    s.fields.to_text = "Bob, Staff";
    s.receives_from_ugroup = [](const user&) { return false; };
    send_plan p = PlanSend(s);
    ASSERT_EQ(p.step, SendStep::kPost);
    ASSERT_EQ(p.resolved.size(), 2u);
    EXPECT_TRUE(p.resolved[1].is_user_group);
    EXPECT_EQ(p.request.args.rfind("&special_user_0=0_1_10_Bob&extra_display=Bob%2C+Staff&", 0), 0u)
        << p.request.args;
    EXPECT_NE(p.request.args.find("&message=hello+from+the+window&"), std::string::npos);
    EXPECT_NE(p.request.args.find("&sender_not_in_recipients=1"), std::string::npos);

    s.receives_from_ugroup = [](const user& g) { return g.uid == 7; };
    EXPECT_EQ(PlanSend(s).request.args.find("sender_not_in_recipients"), std::string::npos);
    s.fields.to_text = "Bob";
    s.receives_from_ugroup = nullptr;
    // With Bob alone there is no group to miss, so the field stays away although there is no
    // function to ask.
    EXPECT_EQ(PlanSend(s).request.args.find("sender_not_in_recipients"), std::string::npos);
}

// The walk over the resolved names yields both the friend candidates and the sender field. If
// either switch is off it is skipped, and the message still goes, without the two.
TEST_F(Plan, TheRecipientsWalkNeedsTheFriendQuestionOnAndTheWindowShown) {
    s.fields.to_text = "Bob, Staff";
    s.receives_from_ugroup = [](const user&) { return false; };
    struct Case {
        bool ask, visible, walked;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        s.ask_add_friends = c.ask;
        s.visible = c.visible;
        send_plan p = PlanSend(s);
        ASSERT_EQ(p.step, SendStep::kPost) << c.ask << c.visible;
        EXPECT_EQ(p.request.args.find("&sender_not_in_recipients=1") != std::string::npos, c.walked)
            << c.ask << c.visible;
        if (!c.walked) {
            EXPECT_TRUE(p.friend_candidates.empty());
            continue;
        }
        ASSERT_EQ(p.friend_candidates.size(), 1u) << "the user group is no candidate";
        EXPECT_EQ(p.friend_candidates[0].uid, 10);
    }
}

TEST_F(Plan, FilterAndReminderFields) {
    s.reminder.choice = reminder_controls::kSendIn;
    s.reminder.remind_in = "90";
    s.reminder_online_only = true;
    // Set to a value other than 90, so the check below can see that it was written.
    Prefs().remind_in = 2;
    send_plan p = PlanSend(s);
    ASSERT_EQ(p.step, SendStep::kPost);
    EXPECT_NE(p.request.args.find("&to_filter=1&"), std::string::npos);
    // The delay is typed in minutes and sent in seconds: 90 * 60 = 5400.
    EXPECT_NE(p.request.args.find("&remind_in=5400&reminder_type=1&client_mid=c1"), std::string::npos);
    EXPECT_EQ(Prefs().remind_in, 90) << "a request built with Send in remembers its delay";

    s.filter_visible = true;
    s.filter_index = 2;
    // Once the filter is visible its index goes out unchanged, where the request above had 1.
    EXPECT_NE(PlanSend(s).request.args.find("&to_filter=2&"), std::string::npos);

    // A stop on the way leaves the default delay alone.
    Prefs().remind_in = 2;
    // The reminder still says Send in 90, so a delay stored before the attachments were checked
    // would show up as 90 here.
    s.fields.attachments = {GetPath() + "gone.txt"};
    EXPECT_EQ(PlanSend(s).step, SendStep::kStop);
    EXPECT_EQ(Prefs().remind_in, 2);
}

TEST_F(Plan, NoLogLineHoldsTheMessageText) {
    // The folder has to exist before the log opens its file in it, and the log is reset first
    // because its settings are shared by the process.
    std::string path = GetPath() + "plan.log";
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    LogReset();
    LogSetPath(path);
    LogSetLevel(3);
    LogBegin(true);
    s.fields.text = "the secret words";
    s.fields.subject = "subject words";
    ASSERT_EQ(PlanSend(s).step, SendStep::kPost);
    LogReset();
    std::string log;
    ASSERT_TRUE(LoadFile(path, log));
    // These two lines must be present, otherwise an empty log would pass the check for the secret
    // words. The recipient is logged as group flag, hid, uid and name.
    EXPECT_NE(log.find("List at initial recips. Length=1"), std::string::npos) << log;
    EXPECT_NE(log.find("1:=0:1:10:Bob"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

}  // namespace

namespace {

// The second argument is the text that goes out, and the third takes its place when the second is
// empty.
TEST(SendFinished, TheOutsideProgramHearsTheOutcomeWithItsText) {
    finished_notice n = FinishedTrySending(true, "Message sent to Bob", "ignored");
    EXPECT_EQ(n.name, "KestrumSendFinishedOK");
    // The length is given because the data ends in a zero byte: 19 characters and the terminator
    // make 20. Built from the literal alone, the string would stop before it.
    EXPECT_EQ(n.data, std::string("Message sent to Bob\0", 20));
    n = FinishedTrySending(false, "", "Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes");
    EXPECT_EQ(n.name, "KestrumSendFinishedFail");
    EXPECT_EQ(n.data, std::string("Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes") + '\0');
    n = FinishedTrySending(false, "refused", "status");
    EXPECT_EQ(n.data, std::string("refused") + '\0');
}

}  // namespace
