// The server's capability lines as the controller takes them: flags by
// presence, the combined vv line, integers with their defaults, the brand.
#include "../recorded.h"
#include "core/folders.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "net/capabilities.h"
#include "core/user_fields.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// Feeds server lines, as a name and a value, to CheckGeneralValue and CheckBrandValue and reads
// back the state they write: the capabilities, the server-side values, the login's members and the
// old-messages state. That state is static and outlives a test, so SetUp assigns fresh values
// before each one, while c stays a reference to the capabilities being assigned.
// ClearGeneralValues plays the part of a reload, and what is left after it is checked too. The
// brand image hook only counts its calls in loads.
class Capability : public testing::Test {
protected:
    void SetUp() override {
        TMain::Capabilities() = TMain::capability_values{};
        TMain_Menu::ServerSideValues() = TMain_Menu::server_side_values{};
        TLogin::self() = TLogin::Members{};
        cltest::MainCalls().clear();
        loads = 0;
        TLogin::window_hooks().BrandImageLoad = [this] { loads++; };
    }
    // The hook set in SetUp captures this, so it has to go before the fixture does; a later brand
    // line would otherwise count into a dead object.
    void TearDown() override { TLogin::window_hooks() = TLogin::WindowHooks{}; }
    TMain::capability_values& c = TMain::Capabilities();
    int loads = 0;
};

TEST_F(Capability, FlagsFollowPresenceAndAReloadWithdrawsThem) {
    struct Row {
        const char* name;
        // A pointer to member lets one loop check every flag. Line name and field name need not
        // agree: "create_groups" sets create_discussions and "can_create_users" sets create_users.
        bool TMain::capability_values::*flag;
    } rows[] = {{"create_chats", &TMain::capability_values::create_chats},
                {"can_create_users", &TMain::capability_values::create_users},
                {"create_groups", &TMain::capability_values::create_discussions},
                {"create_ugroups", &TMain::capability_values::create_ugroups},
                {"can_modify_account", &TMain::capability_values::can_modify_account},
                {"create_global_groups", &TMain::capability_values::create_global_discussions},
                {"create_global_chats", &TMain::capability_values::create_global_chats},
                {"broadcast", &TMain::capability_values::can_broadcast},
                {"is_root", &TMain::capability_values::is_root},
                {"is_root2", &TMain::capability_values::is_root2},
                {"can_usenet", &TMain::capability_values::can_usenet},
                {"can_pull", &TMain::capability_values::can_pull},
                {"can_nntp_listen", &TMain::capability_values::can_nntp_listen},
                {"add_all_friends_enabled", &TMain::capability_values::add_all_friends}};
    for (const Row& r : rows) {
        EXPECT_TRUE(TMain::CheckGeneralValue(r.name, "true")) << r.name;
        EXPECT_TRUE(c.*r.flag) << r.name;
        EXPECT_TRUE(TMain::CheckGeneralValue(r.name, "")) << r.name;
        EXPECT_FALSE(c.*r.flag) << r.name << ": an empty value clears";
        // The empty value has just cleared the flag, so a non-empty one is sent again; without it
        // the check after ClearGeneralValues would hold whatever that call did.
        TMain::CheckGeneralValue(r.name, "yes");
        TMain::ClearGeneralValues(false);
        EXPECT_FALSE(c.*r.flag) << r.name << ": a reload without the line withdraws it";
    }
    // Other names and other cases are left to the caller.
    for (const char* name : {"Brand", "CREATE_CHATS", "result", "group_data", ""})
        EXPECT_FALSE(TMain::CheckGeneralValue(name, "true")) << name;
    // Names are compared with their case, so "Brand" is not the brand line, and a capability's
    // name is not taken by the brand check either. False tells the caller that the line is still
    // unclaimed.
    EXPECT_FALSE(TMain::CheckBrandValue("Brand", "1:2:3:/x"));
    EXPECT_FALSE(TMain::CheckBrandValue("create_chats", "true"));
}

TEST_F(Capability, CombinedLine) {
    // Fields count by position. The first, 12, is the quota text, the 2nd and 3rd are
    // create_discussions and create_chats, the 10th and 11th is_root and is_root2. Near the end
    // come the valid-at time 50, the quota of 2048 kilobytes and the group-search flag 0.
    TMain::CheckGeneralValue("vv", "12:1:1:0:0:1:0:1:0:1:0:1:0:0:1:1:1:50:2048:0");
    EXPECT_EQ(TMain_Menu::OldMessagesState().quota_text, "12");
    EXPECT_TRUE(c.create_discussions && c.create_chats && c.can_broadcast && c.create_ugroups && c.is_root);
    EXPECT_TRUE(c.create_users && c.can_usenet && c.check_email && c.icq_enabled);
    EXPECT_FALSE(c.create_global_discussions || c.can_modify_account || c.is_root2 || c.can_pull);
    EXPECT_EQ(TLogin::self().valid_at_time, 50);
    EXPECT_EQ(c.quota_kb, 2048);
    EXPECT_FALSE(c.show_group_search_options);
    // Fewer fields: the missing ones are false or 0; a quota of -1 leaves the text.
    TMain::CheckGeneralValue("vv", "-1:0:1");
    EXPECT_EQ(TMain_Menu::OldMessagesState().quota_text, "12");
    EXPECT_TRUE(c.create_chats);
    // No ClearGeneralValues ran between the two lines: the short line itself takes back the flags
    // that the long one raised.
    EXPECT_FALSE(c.create_discussions || c.can_broadcast || c.is_root || c.icq_enabled);
    EXPECT_EQ(c.quota_kb, 0);
    // A lower valid-at time does not lower the stored one; its own line always sets it.
    EXPECT_EQ(TLogin::self().valid_at_time, 50);
    TMain::CheckGeneralValue("valid_at_time", "7");
    EXPECT_EQ(TLogin::self().valid_at_time, 7);
    // Clearing leaves the quota in kilobytes and the group-search flag alone.
    TMain::CheckGeneralValue("vv", "5:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:99:1");
    // The quota text 5 is emptied, but 99 and the search flag stay until something writes them
    // again.
    TMain::ClearGeneralValues(false);
    EXPECT_EQ(c.quota_kb, 99);
    EXPECT_TRUE(c.show_group_search_options);
    EXPECT_EQ(TMain_Menu::OldMessagesState().quota_text, "");
}

TEST_F(Capability, OnlyTheLocalAdministratorFlagMakesAnAdministrator) {
    struct Row {
        const char* name;
        const char* value;
        bool admin;
    } rows[] = {{"is_root", "true", true},
                {"is_root2", "true", false},
                {"vv", "0:0:0:0:0:0:0:0:0:1:0", true},
                {"vv", "0:0:0:0:0:0:0:0:0:0:1", false}};
    for (const Row& r : rows) {
        // The rows share one static state: without this, the is_root of the first row would still
        // make an administrator in the second. The ASSERT below stops the test if the start is not
        // clean.
        TMain::ClearGeneralValues(false);
        ASSERT_FALSE(TMain::IsAdmin());
        TMain::CheckGeneralValue(r.name, r.value);
        EXPECT_EQ(TMain::IsAdmin(), r.admin) << r.name << " " << r.value;
    }
}

TEST_F(Capability, NumbersTextsAndServerDetails) {
    TMain::CheckGeneralValue("login_id", "x");
    // SetUp left login_id at 0, and a value that is no number ends at 0 as well, with no error.
    EXPECT_EQ(TLogin::self().login_id, 0);
    TMain::CheckGeneralValue("login_id", "42");
    EXPECT_EQ(TLogin::self().login_id, 42);
    TMain::CheckGeneralValue("time_diff", "-30");
    EXPECT_EQ(TMain_Menu::ServerSideValues().time_diff, -30);
    // The creation time goes into the cache's information file at once.
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    // The cache's user is set before the line arrives, because the line writes messages.info
    // straight away.
    MessageCacheSetUser("127.0.0.1:8132-ann");
    TMain::CheckGeneralValue("create_tm", "1798378400");
    EXPECT_EQ(TLogin::self().create_tm, 1798378400);
    EXPECT_NE(ktest::read_file(MessageCacheFile("messages.info")).find("\r\ncreate_tm 1798378400\r\n"),
              std::string::npos);
    // The server's word to clear the cache empties the list and forgets the ids held.
    TLogin::self().last_mid = TLogin::self().last_all_mid = 40;
    MessagesClear();
    message held;
    held.mid = 40;
    MessagesAdd(held);
    // The line acts although its value is empty; for the flags an empty value means off.
    TMain::CheckGeneralValue("clear_message_cache", "");
    EXPECT_EQ(messages_len, 0);
    EXPECT_EQ(TLogin::self().last_mid, 0);
    EXPECT_NE(ktest::read_file(MessageCacheFile("messages.info")).find("\r\nlast_all_mid 0\r\n"), std::string::npos);
    MessageCacheClear();
    TMain::CheckGeneralValue("new_version_ref", "r");
    EXPECT_TRUE(TLogin::self().UpgradeOffered);
    // SetUp cleared can_modify_account and no earlier line here names it, so it is these two lines
    // that grant it. In the uf line empty fields keep their place, which makes "user1" the eighth.
    TMain::CheckGeneralValue("uf_start", "1:1");
    TMain::CheckGeneralValue("uf", "user:user:t::1:1::user1:");
    ASSERT_EQ(PrefsUserFields().size(), 1u);
    EXPECT_EQ(PrefsUserFields()[0].name, "user");
    EXPECT_EQ(PrefsUserFields()[0].value, "user1");
    EXPECT_FALSE(PrefsUserFields()[0].editable);
    EXPECT_TRUE(TMain::Capabilities().can_modify_account);
    EXPECT_TRUE(AccountPermissions().delete_account_allowed);
    TMain::CheckGeneralValue("server_info", "Kestrum 2.6");
    // With false the clear keeps the server's description; only the call with true drops it too.
    TMain::ClearGeneralValues(false);
    EXPECT_EQ(TLogin::self().ServerInfo, "Kestrum 2.6");
    TMain::ClearGeneralValues(true);
    EXPECT_EQ(TLogin::self().ServerInfo, "");
}

TEST_F(Capability, BrandFetchesTheImageOnlyWhenItsPathChanges) {
    // The height "x" is no number and becomes -1, not 0. The text is all that follows the path, so
    // its own colon survives.
    EXPECT_TRUE(TMain::CheckBrandValue("brand", "3:120:x:/img/a.gif:Hello: there"));
    EXPECT_EQ(TLogin::self().BrandVersion, 3);
    EXPECT_EQ(TLogin::self().BrandWidth, 120);
    EXPECT_EQ(TLogin::self().BrandHeight, -1);
    EXPECT_EQ(TLogin::self().BrandImagePath, "/img/a.gif");
    EXPECT_EQ(TMain::BrandText(), "Hello: there");
    EXPECT_EQ(loads, 1);
    // Version, size and text all change while the path stays: the new values are stored, yet loads
    // remains 1, since the path alone decides on a fetch.
    EXPECT_TRUE(TMain::CheckBrandValue("brand", "4:10:20:/img/a.gif:New"));
    EXPECT_EQ(TLogin::self().BrandVersion, 4);
    EXPECT_EQ(TMain::BrandText(), "New");
    EXPECT_EQ(loads, 1) << "the same path is not fetched again";
    // Without a text the one of the brand_text line stays.
    TMain::CheckBrandValue("brand_text", "From the server");
    TMain::CheckBrandValue("brand", "0:0:0:/img/b.gif");
    EXPECT_EQ(TMain::BrandText(), "From the server");
    EXPECT_EQ(loads, 2);
    // SetUp does not reset the brand text by name, so the test empties it itself.
    TMain::BrandText().clear();
}

}  // namespace
