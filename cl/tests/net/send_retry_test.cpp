// The resend of a message that got no answer, on the real CallMe list
// driven by the fake loop.
#include "net/send_retry.h"

#include "core/login_state.h"
#include "core/prefs.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/ticks.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace cl;

class Retry : public testing::Test {
protected:
    void SetUp() override {
        net::set_loop(&fake);
        ResetTickHooks();
        TLogin::ResetTicks();
        TLogin::CallMeInit();
        PrefsReset();
    }
    void TearDown() override {
        TLogin::CallMeDestroy();
        ResetTickHooks();
        TLogin::ResetTicks();
        PrefsReset();
        net::set_loop(nullptr);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; i++)
            for (auto* t : fake.timers)
                if (t && t->ms == 500 && t->on) t->fire();
    }
    // Ticks until the resend ran (its delay in seconds is half of them), or -1.
    int ticks_to_resend(int limit = 40) {
        int before = resends;
        for (int i = 1; i <= limit; i++) {
            tick();
            if (resends > before) return i;
        }
        return -1;
    }
    net::LoopFake fake;
    int resends = 0;
};

TEST_F(Retry, NoAnswerRetriesEveryFifteenSeconds) {
    ASSERT_TRUE(Prefs().send_retry) << "on by default";
    SendRetry retry([this] { resends++; });
    EXPECT_EQ(retry.AfterFailure(true, false, false), 15);
    EXPECT_TRUE(retry.Pending());
    EXPECT_EQ(ticks_to_resend(), 30);
    EXPECT_FALSE(retry.Pending());
    // Each resend that fails again waits as long.
    EXPECT_EQ(retry.AfterFailure(true, false, false), 15);
    EXPECT_EQ(ticks_to_resend(), 30);
    EXPECT_EQ(SendRetry::Notice(15), "Will retry every 15 seconds unless you edit the message");
}

TEST_F(Retry, ImmediateReconnectMakesTheFirstRetryAtOnce) {
    Prefs().immediate_reconnect = 1;
    SendRetry retry([this] { resends++; });
    EXPECT_EQ(retry.AfterFailure(true, false, false), 0);
    EXPECT_TRUE(retry.retry_now_used);
    EXPECT_EQ(ticks_to_resend(), 1);
    EXPECT_EQ(retry.AfterFailure(true, false, false), 15);
    EXPECT_EQ(SendRetry::Notice(0), "Will retry every 0 seconds unless you edit the message");
}

TEST_F(Retry, NoRetryForARefusalAHiddenWindowADraftOrWithThePreferenceOff) {
    struct Case {
        const char* what;
        bool visible, answered, draft, preference;
    } cases[] = {
        {"the server refused", true, true, false, true},
        {"hidden", false, false, false, true},
        {"saving a draft", true, false, true, true},
        {"send_retry off", true, false, false, false},
    };
    for (const Case& c : cases) {
        Prefs().send_retry = c.preference;
        SendRetry retry([this] { resends++; });
        EXPECT_EQ(retry.AfterFailure(c.visible, c.answered, c.draft), -1) << c.what;
        EXPECT_FALSE(retry.Pending()) << c.what;
    }
    EXPECT_EQ(CallMeCount(), 0);
}

TEST_F(Retry, AnEditOrTheWindowsEndCancels) {
    SendRetry retry([this] { resends++; });
    retry.AfterFailure(true, false, false);
    tick(10);
    retry.Cancel();  // the user typed
    EXPECT_FALSE(retry.Pending());
    EXPECT_EQ(ticks_to_resend(40), -1);

    auto window = std::make_unique<SendRetry>([this] { resends++; });
    window->AfterFailure(true, false, false);
    EXPECT_EQ(CallMeCount(), 1);
    window.reset();
    EXPECT_EQ(CallMeCount(), 0);
    EXPECT_EQ(ticks_to_resend(40), -1);
}

}  // namespace
