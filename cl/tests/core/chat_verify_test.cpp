// Signed and encrypted chat lines: the state, mark and note a checked line
// gets (the room's own codes 6 and 7 included), and who a line is encrypted for.
#include "core/chat_verify.h"

#include "core/chat_arrival.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The checker's result becomes the state as it stands, except that a 4 turns into 6 for the wrong
// room or 7 for a skewed time. The flags change nothing on other results: 3 with both flags set
// stays 3. States 0 and 4 leave the note empty, the others fill it from the namer.
TEST(ChatVerify, StatesMarksAndNotes) {
    struct Row {
        const char* what;
        int result;
        bool wrong_room, skew;
        int state, mark;
        std::string note;
    } rows[] = {
        {"unsigned", 0, false, false, 0, 0, ""},
        {"invalid", 1, false, false, 1, 2, "(1 bob-localhost) "},
        {"signer unknown: its own mark, never the tick", 2, false, false, 2, 3, "(2 bob-localhost) "},
        {"wrong certificate", 3, true, true, 3, 2, "(3 bob-localhost) "},
        {"recognised", 4, false, false, 4, 1, ""},
        {"expected but unsigned", 5, false, false, 5, 2, "(5 bob-localhost) "},
        {"another room", 4, true, false, 6, 2, "(6 bob-localhost) "},
        {"another time", 4, false, true, 7, 2, "(7 bob-localhost) "},
        {"both: the room wins", 4, true, true, 6, 2, "(6 bob-localhost) "},
    };
    for (const Row& row : rows) {
        message m;
        m.from = MakeUser(1, 10, "Bob");
        m.from.global_user_name = "bob-localhost";
        m.body = "the text";
        m.signed_text = "TDate: 1\nTo: Tea Room\n\nthe text";
        m.sig_wrong_room = row.wrong_room;
        m.sig_time_skew = row.skew;
        std::string checked;
        // The checker has to find signed_text in the body, headers included, while the caller gets
        // the readable text back there afterwards. The two body checks below hold both halves of
        // that swap.
        ChatVerifyLine(
            m,
            [&](message& line) {
                checked = line.body;
                return row.result;
            },
            [](int state, const std::string& name) { return std::to_string(state) + " " + name; });
        EXPECT_EQ(checked, "TDate: 1\nTo: Tea Room\n\nthe text") << row.what;
        EXPECT_EQ(m.body, "the text") << row.what;
        EXPECT_EQ(m.sig_state, row.state) << row.what;
        EXPECT_EQ(m.verify_mark, row.mark) << row.what;
        EXPECT_EQ(m.signature_note, row.note) << row.what;
    }
}

TEST(ChatVerify, AGoodSignatureSentMoreThan7200SecondsAgoGetsState7) {
    const std::int64_t now = 1800000000;
    // The limit is inclusive and works both ways: 7200 seconds old still gives 4, while 7201
    // seconds old or ahead gives 7. A different room gives 6 whatever the time.
    struct Row {
        std::int64_t sent;
        const char* room;
        int state;
    } rows[] = {
        {now - 7200, "Tea Room", 4},
        {now - 7201, "Tea Room", 7},
        {now + 7201, "Tea Room", 7},
        {now, "Coffee Room", 6},
        {now - 7201, "Coffee Room", 6},
    };
    for (const Row& row : rows) {
        message m;
        m.from = MakeUser(1, 10, "Bob");
        m.is_signed = true;
        m.body = "-----BEGIN PKCS7-----\nsig\n-----END PKCS7-----\nTDate: " + std::to_string(row.sent) +
                 "\nTo: " + row.room + "\n\nhi";
        // The checker here answers 4 for each line, so a state of 6 or 7 can come only from the
        // room and time read out of the signed headers. No namer is passed, which must be accepted
        // for those states too.
        TakeSignedApart(m, "Tea Room", now, [](message& line) {
            ChatVerifyLine(line, [](message&) { return 4; }, nullptr);
        });
        EXPECT_EQ(m.sig_state, row.state) << row.sent << " " << row.room;
        EXPECT_EQ(m.body, "hi");
    }
}

// ChatUsers is built on a view, and these empty overrides let the recipient rules run without a
// window.
class NoView : public ChatUsersView {
public:
    void UserRowsCleared() override {}
    void UserRowAdded(const std::string&) override {}
    void UserRowRemoved(int) override {}
    void UsersCaption(const std::string&) override {}
    void RedrawUserRow(int) override {}
    void SendToSelect(int) override {}
    void PresentNotice(const user&, int) override {}
    void FirstUsersRead() override {}
};

TEST(ChatVerify, ALineIsEncryptedForTheSenderAndThoseWhoEnteredTwoSecondsAgo) {
    NoView view;
    ChatUsers present(view);
    const std::int64_t now = 1000;
    const user me = MakeUser(1, 99, "Me");
    // With now at 1000, Bob entered at 998 and just qualifies, Carol at 999 does not. The sender
    // is in the list as well, yet must come out once and first.
    present.users = {{MakeUser(1, 10, "Bob"), 0, now - 2}, {MakeUser(1, 11, "Carol"), 0, now - 1},
                     {me, 0, now - 50}, {MakeUser(1, 12, "Dave"), 0, now - 300}};
    auto names = [](const std::vector<user>& list) {
        std::string out;
        for (const user& u : list) out += u.display + " ";
        return out;
    };
    present.SendToChosen(0);
    EXPECT_EQ(names(ChatEncryptionRecipients(me, present, now)), "Me Bob Dave ")
        << "everyone present for 2 seconds, the sender once";
    // Choice 0 means everyone, so choice 2 is the second user in the list, Carol. Choosing her
    // skips the two second wait that kept her out above.
    present.SendToChosen(2);
    EXPECT_EQ(names(ChatEncryptionRecipients(me, present, now)), "Me Carol ") << "a chosen user however recent";
    // The sender does not have to be in the list to be a recipient, so an empty room still yields
    // one name.
    present.users.clear();
    present.SendToChosen(0);
    EXPECT_EQ(names(ChatEncryptionRecipients(me, present, now)), "Me ");
}

}  // namespace
