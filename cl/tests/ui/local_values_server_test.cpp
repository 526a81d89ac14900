// This computer's own values of the per-computer preferences against the
// values a real kestrumsvr holds for the user: a fresh account's block has
// none of its own (flags 2, the number -1) and takes the server's at login;
// a value set on this computer wins over the server's.
#include "controller_env.h"
#include "core/local_prefs.h"
#include "core/local_values.h"
#include "core/prefs.h"
#include "core/main_calls.h"

#include <gtest/gtest.h>
#include <set>

using namespace cl;

namespace {

const char* const kFlagKeys[] = {
    "encrypt_no_cert_on_server",      "encrypt_clear_password",
    "encrypt_save_to_disk",           "encrypt_sign",
    "encrypt_messages",               "encrypt_warn",
    "encrypt_check_keys_on_send",     "encrypt_warn_download_certs",
    "encrypt_warn_user_groups_changing", "command_line_sending_on",
    "encrypt_clear_password_time_on", "lock_on_idle",
    "tool_show_friends_checkboxes",   "tool_show_window_checkboxes",
    "tool_show_buttons",              "tool_show_caption",
};

class LocalValues : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    ktest::RunResult Curl(const std::string& data) {
        return ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "-d", data, server.url("/kestrum")});
    }
    std::string curl = nettest::which("curl");
};

TEST(LocalValueSlots, EveryKeyHasItsOwnSlotAndOnlyExactKeysAreFound) {
    local_prefs block;
    EXPECT_EQ(TMain_Menu::GetPrefPointer("encrypt_sign"), nullptr) << "no account: no copies";
    TMain_Menu::SetLocalPrefsBlock(&block);
    std::set<const void*> seen;
    for (const char* key : kFlagKeys) {
        std::uint8_t* slot = TMain_Menu::GetPrefPointer(key);
        ASSERT_NE(slot, nullptr) << key;
        EXPECT_TRUE(seen.insert(slot).second) << key << " shares a byte";
        const auto* start = reinterpret_cast<const std::uint8_t*>(&block);
        EXPECT_TRUE(slot >= start && slot < start + sizeof block) << key << " is outside the account's block";
        // A fresh account has no value of its own (the block's layout keeps 0 for lock_on_idle).
        EXPECT_EQ(*slot, std::string(key) == "lock_on_idle" ? 0 : 2) << key;
        EXPECT_EQ(TMain_Menu::GetIntPrefPointer(key), nullptr) << key;
    }
    std::int32_t* number = TMain_Menu::GetIntPrefPointer("encrypt_clear_password_time");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(*number, -1);
    EXPECT_FALSE(seen.count(number));
    for (const char* other : {"Encrypt_sign", "encrypt_sign ", "encrypt", "", "tool_show", "encrypt_clear_password_time"})
        EXPECT_EQ(TMain_Menu::GetPrefPointer(other), nullptr) << other;
    EXPECT_EQ(TMain_Menu::GetIntPrefPointer("Encrypt_clear_password_time"), nullptr);
    TMain_Menu::SetLocalPrefsBlock(nullptr);
}

TEST_F(LocalValues, AFreshBlockTakesTheServersValuesAndAValueOfItsOwnWins) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto saved = Curl(
        "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=cmd_save_prefs&is_encrypt_sign=1&encrypt_sign=1"
        "&is_encrypt_warn=1&is_encrypt_clear_password_time=1&encrypt_clear_password_time=25");
    ASSERT_EQ(saved.status, 0) << saved.err;

    // This computer has no values of its own: the server's come in and stay.
    local_prefs fresh;
    TMain_Menu::SetLocalPrefsBlock(&fresh);
    Prefs().encrypt_sign = 0;
    Prefs().encrypt_warn = 1;
    ASSERT_TRUE(LogInUser1());
    EXPECT_EQ(Prefs().encrypt_sign, 1);
    EXPECT_EQ(fresh.encrypt_sign, 1);
    EXPECT_EQ(Prefs().encrypt_warn, 0);
    EXPECT_EQ(fresh.encrypt_warn, 0);
    EXPECT_EQ(Prefs().encrypt_clear_password_time, 25);
    EXPECT_EQ(fresh.encrypt_clear_password_time, 25);
    for (const char* key : kFlagKeys) {
        if (std::string(key) == "lock_on_idle") continue;  // no preference of the user's
        EXPECT_NE(*TMain_Menu::GetPrefPointer(key), 2) << key << " was left without a value";
    }
    main.reset();
    ControllerReset();

    // Values of this computer's own win over the server's.
    local_prefs own;
    own.encrypt_sign = 0;
    own.encrypt_warn = 1;
    own.encrypt_clear_password_time = 7;
    TMain_Menu::SetLocalPrefsBlock(&own);
    main = std::make_unique<ui::TMainForm>(*context);
    ASSERT_TRUE(LogInUser1());
    EXPECT_EQ(Prefs().encrypt_sign, 0);
    EXPECT_EQ(Prefs().encrypt_warn, 1);
    EXPECT_EQ(Prefs().encrypt_clear_password_time, 7);
    EXPECT_EQ(own.encrypt_sign, 0);
    EXPECT_EQ(own.encrypt_clear_password_time, 7);
}

}  // namespace
