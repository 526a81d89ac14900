// The group editor's request texts and its reading of a load reply: chat
// flags as "on" and discussion flags as "ON" in the server's orders, the
// user-group pair always last, ids left out while negative, the ratings box
// from the server's setting, and the storage days that a save accepts.
#include "core/group_edit.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// Sets the 18 flags by way of pointers to them. A flag missing from this list keeps its default,
// and the "every box" rows would then not cover it.
group_flags AllFlags() {
    group_flags f;
    for (bool* b : {&f.isprivate, &f.isworld, &f.ispersistent, &f.defaultpost, &f.isautosub, &f.is_auto_open,
                    &f.ismoderated, &f.isencrypted, &f.ismusic, &f.iscomputers, &f.isscience, &f.isfilm,
                    &f.issocial, &f.issports, &f.ispull, &f.isratings, &f.ispullonly, &f.isnntp})
        *b = true;
    return f;
}

// The command word is sent as both name and value, and the bool picks the chat or the discussion
// word. Deleting uses one word for both kinds and puts the gid last.
TEST(GroupEdit, LoadAsksByTheKindsCommandWord) {
    EXPECT_EQ(CreateGroupLoadArgs(7, true), "&gid=7&cmd_chat_config=cmd_chat_config");
    EXPECT_EQ(CreateGroupLoadArgs(12, false), "&gid=12&cmd_group_mod=cmd_group_mod");
    EXPECT_EQ(DeleteGroupArgs(12), "&r_delete_group=r_delete_group&gid=12");
}

// Whole request texts are compared, so the order of the parameters counts as much as their
// presence.
TEST(GroupEdit, SaveSendsOnlyTheSetFlagsInTheKindsOrderAndCase) {
    struct Row {
        const char* what;
        group_edit_form form;
        const char* args;
    };
    group_edit_form chat_all;
    chat_all.is_chat = true;
    chat_all.hid = 1;
    chat_all.gid = 4;
    chat_all.title = "Tea Room";
    chat_all.intro = "Hi & welcome";
    chat_all.ugroup = "3 (team)";
    // All 18 flags are set, yet a chat room sends only its own eight; the music or ispull flags,
    // for example, must not appear in its request.
    chat_all.flags = AllFlags();
    group_edit_form chat_new;
    chat_new.is_chat = true;
    // A negative hid is left out, and so is the gid, which keeps its default here. The empty
    // title, intro and ugroup are still sent, as names without a value.
    chat_new.hid = -1;
    chat_new.title = "";
    chat_new.flags.defaultpost = true;
    group_edit_form disc_all;
    // Zero is a real id and is sent as hid=0; only negative ids are dropped.
    disc_all.hid = 0;
    disc_all.gid = 9;
    disc_all.title = "Garden Club";
    disc_all.usenet = "garden.club";
    disc_all.days = 30;
    // A discussion sends 16 of the 18 flags: ispersistent and isencrypted are left out.
    disc_all.flags = AllFlags();
    group_edit_form disc_none;
    disc_none.hid = 2;
    disc_none.days = 999999;
    const Row rows[] = {
        {"chat room, every box", chat_all,
         "&hid=1&gid=4&r_newchat=true&title=Tea+Room&isprivate=on&isworld=on&ispersistent=on&defaultpost=on"
         "&isautosub=on&is_auto_open=on&ismoderated=on&isencrypted=on&intro=Hi+%26+welcome&is_ugroup=true"
         "&ugroup=3+%28team%29"},
        {"new chat room, negative main host", chat_new,
         "&r_newchat=true&title=&defaultpost=on&intro=&is_ugroup=true&ugroup="},
        {"discussion, every box", disc_all,
         "&hid=0&gid=9&r_newgroup=r_newgroup&days=30&isprivate=ON&ismoderated=ON&isworld=ON&ismusic=ON"
         "&iscomputers=ON&isscience=ON&isfilm=ON&issocial=ON&issports=ON&ispull=ON&isratings=ON&ispullonly=ON"
         "&isnntp=ON&defaultpost=ON&isautosub=ON&is_auto_open=ON&title=Garden+Club&usenet=garden.club&intro="
         "&is_ugroup=true&ugroup="},
        {"new discussion, no box", disc_none,
         "&hid=2&r_newgroup=r_newgroup&days=999999&title=&usenet=&intro=&is_ugroup=true&ugroup="},
    };
    for (const Row& r : rows) EXPECT_EQ(CreateGroupSaveArgs(r.form), r.args) << r.what;
}

TEST(GroupEdit, UseRatingsFollowsTheServersSetting) {
    struct Row {
        const char* reply;
        bool enabled, checked;
    };
    const Row rows[] = {
        {"result success\n", false, false},                          // missing: 0
        {"ini_ratings 0\nisratings true\n", false, false},
        {"ini_ratings 1\n", false, true},                            // every group: ticked, fixed
        {"ini_ratings 1\nisratings true\n", false, true},
        {"ini_ratings 2\nisratings true\n", true, true},             // per group: the group's own
        {"ini_ratings 2\nisratings \n", true, false},
        {"ini_ratings 2\n", true, false},
        {"ini_ratings x\nisratings true\n", false, false},           // not a number: 0
    };
    for (const Row& r : rows) {
        const group_load_reply l = ParseGroupLoadReply(r.reply);
        // The setting decides alone unless it is 2: 0 gives an unticked and 1 a ticked box, both
        // fixed. With 2 the box can be changed and starts from the group's own flag.
        const ratings_box box = RatingsBox(l.ini_ratings, l.flags.isratings);
        EXPECT_EQ(box.enabled, r.enabled) << r.reply;
        EXPECT_EQ(box.checked, r.checked) << r.reply;
    }
}

// Any text after a flag's name sets it, so "checked" and "on" count like "true". In the texts, \c
// stands for a colon and \n for a line break.
TEST(GroupEdit, LoadReplyReadsPresentAndNotEmptyAsSet) {
    const group_load_reply r = ParseGroupLoadReply(
        "result success\ngid 5\nhid 1\ntitle Garden\\cClub\nusenet garden\ndays 30\nintro line1\\nline2\n"
        "isprivate true\nismoderated \nisencrypted checked\nispersistent on\nugroup 3 (team)\ncan_pull true\n");
    EXPECT_EQ(r.title, "Garden:Club");
    EXPECT_EQ(r.intro, "line1\nline2");
    EXPECT_EQ(r.hid, 1);
    // Must be an ASSERT, since the next line reads the optional's value.
    ASSERT_TRUE(r.days.has_value());
    EXPECT_EQ(*r.days, "30");
    EXPECT_EQ(r.ugroup, "3 (team)");
    EXPECT_TRUE(r.flags.isprivate);
    EXPECT_FALSE(r.flags.ismoderated) << "present but empty unchecks";
    EXPECT_TRUE(r.flags.isencrypted);
    EXPECT_TRUE(r.flags.ispersistent);
    EXPECT_FALSE(r.flags.defaultpost) << "missing";
    EXPECT_TRUE(r.can_pull);
    EXPECT_FALSE(r.can_nntp_listen);

    const group_load_reply bare = ParseGroupLoadReply("result success\nhid x\ndays \n");
    // An id that is not a number becomes -1, the kind of value that a save request leaves out.
    EXPECT_EQ(bare.hid, -1);
    EXPECT_FALSE(bare.days.has_value()) << "an empty days keeps what the box shows";
    EXPECT_FALSE(ParseGroupLoadReply("result success\n").days.has_value());
}

// The whole text must be the number: a leading blank or trailing letter refuses it, as does a
// value too large for an int, such as 99999999999.
TEST(GroupEdit, DaysMustBeAPositiveWholeNumber) {
    struct Row {
        const char* text;
        std::optional<int> days;
    };
    const Row rows[] = {
        {"30", 30}, {"999999", 999999}, {"", std::nullopt},  {"abc", std::nullopt}, {"0", std::nullopt},
        {"-5", std::nullopt}, {"12x", std::nullopt}, {" 7", std::nullopt}, {"99999999999", std::nullopt},
    };
    // The brackets make an empty text or a leading blank visible in a failure message.
    for (const Row& r : rows) EXPECT_EQ(DaysValue(r.text), r.days) << "[" << r.text << "]";
}

}  // namespace
