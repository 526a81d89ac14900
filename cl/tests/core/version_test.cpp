// Version texts and the connection state through the fake service.
#include "core/idle.h"
#include "core/log.h"
#include "lang_table.h"
#include "core/main_calls.h"
#include "core/version.h"

#include <cstdlib>
#include <ctime>
#include "platform/fake/online_fake.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::platform;

// MivraProgramVersion goes through the translation table, so its English text holds only while no
// translations are loaded.
TEST(Version, FixedTextsOfThisBuild) {
    EXPECT_STREQ(MivraVersion(), "2.6k");
    EXPECT_STREQ(MivraServerVersionRequired(), "2.6b");
    EXPECT_STREQ(MivraRemoteServerVersionRequired(), "2.4c");
    EXPECT_STREQ(MivraProgramVersion(), "Version 2.6k");
    // The day and time this build was made: readable, not in the future.
    const time_t built = MivraBuildTMOf(MivraBuildDate());
    // MivraBuildTMOf gives 0 for a date it cannot read, so this lower bound also fails on a
    // malformed build date.
    EXPECT_GT(built, MivraBuildTMOf("Jan  1 2026")) << MivraBuildDate();
    // The value is midnight at the start of the build day, so it is not after the current time
    // even when the test runs on that same day.
    EXPECT_LE(built, time(nullptr)) << MivraBuildDate();
    EXPECT_EQ(MivraBuildTM(), built);
    const std::string t = MivraBuildTime();
    // The size test comes first and short-circuits, so the two index reads stay inside the string.
    EXPECT_TRUE(t.size() == 8 && t[2] == ':' && t[5] == ':') << t;
}

TEST(Version, ProgramVersionPutsTheTranslatedWordFirst) {
    LoadTranslations({{"Version", "Versie"}});
    EXPECT_STREQ(MivraProgramVersion(), "Versie 2.6k");
    // The empty table replaces the Dutch one. That proves the word is looked up on each call, and
    // leaves English in place for tests that run later in the same process.
    LoadTranslations({});
    EXPECT_STREQ(MivraProgramVersion(), "Version 2.6k");
}

// The build day is turned into a time in whatever zone is in force, so the guard must exist before
// MivraBuildTM is called, and localtime_r then reads the value back in that same zone.
TEST(Version, BuildDayAtMidnightLocalTime) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        ktest::ZoneGuard z(zone);
        const time_t built = MivraBuildTM();
        struct tm t{};
        ASSERT_NE(localtime_r(&built, &t), nullptr);
        // None of the three parts can be negative, so the sum is 0 only at exactly 00:00:00.
        EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, 0) << zone;
        // The day starts at offset 4 of the date text, and atoi skips the padding blank of a
        // one-digit day: "Feb  9 2004" leaves " 9 2004", which gives 9.
        EXPECT_EQ(t.tm_mday, std::atoi(MivraBuildDate().c_str() + 4)) << zone;
    }
    // The expected numbers are midnights in UTC, for example 12457 days * 86400 = 1076284800 for 9
    // February 2004, so another zone would shift them.
    ktest::ZoneGuard utc("UTC");
    struct Row {
        const char* date;
        time_t expected;
    };
    // Month case and padding do not matter. A missing day or year gives 0, and so does 1999,
    // although that year lies after the epoch.
    const Row rows[] = {
        {"Feb  9 2004", 1076284800}, {"feb 9 2004", 1076284800}, {"Dec 31 2010", 1293753600},
        {"Xyz 3 2005", 1104710400},  // no month matches: January
        {"Feb  9 1999", 0},          {"Feb", 0}, {"Feb 9", 0}, {"", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(MivraBuildTMOf(r.date), r.expected) << r.date;
}

namespace {
class Connection : public testing::Test {
protected:
    void SetUp() override {
        LogReset();
        LogRingInit(50);
        ConnectionStateReset();
        set_online(&fake);
    }
    // The fake is a member and dies with the fixture, so the global pointer to it is cleared here,
    // after the state reset has run with the fake still installed.
    void TearDown() override {
        ConnectionStateReset();
        set_online(nullptr);
        LogReset();
    }
    FakeOnline fake;
};
}  // namespace

TEST_F(Connection, FlagsDecideTheAnswerAndTheModemFlag) {
    struct Row {
        std::uint32_t flags;
        bool reported, online, modem;
    };
    // The reported result decides only for a modem without LAN; the other flag combinations answer
    // online even when it is false.
    const Row rows[] = {
        {kOnlineLan, false, true, false},                  // LAN only: online, modem as it was
        {kOnlineModem, false, false, true},                // modem, no LAN, nothing reported: offline
        {kOnlineModem, true, true, true},                  // modem with a connection
        {0, false, true, true},                            // neither: no modem, but no LAN either
        {kOnlineModem | kOnlineLan, false, true, true},    // LAN answers online; the modem bit still counts
        {kOnlineConfigured | kOnlineProxy, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        // The modem flag is sticky. Without this reset the second row would set it, and the later
        // rows, which all expect true, would pass whatever their flags did.
        ConnectionStateReset();
        fake.flags = r.flags;
        fake.result = r.reported;
        EXPECT_EQ(IsConnectedToInternet(), r.online);
        // Must follow IsConnectedToInternet, the call that updates the modem flag.
        EXPECT_EQ(IsUsingModem(), r.modem);
    }
}

// LAN alone leaves a fresh modem flag false, so the true at the end can only come from the earlier
// call with flags 0.
TEST_F(Connection, ModemFlagStaysSetForTheRun) {
    fake.flags = 0;
    IsConnectedToInternet();
    ASSERT_TRUE(IsUsingModem());
    fake.flags = kOnlineLan;
    EXPECT_TRUE(IsConnectedToInternet());
    EXPECT_TRUE(IsUsingModem());
}

TEST_F(Connection, EveryFailureAnswersOnline) {
    fake.load_ok = false;
    // With these two values a working call would answer offline, so each true below comes from the
    // failure path.
    fake.flags = kOnlineModem;
    fake.result = false;
    EXPECT_TRUE(IsConnectedToInternet());
    EXPECT_EQ(fake.calls, 0);
    fake.load_ok = true;
    fake.has_call = false;
    EXPECT_TRUE(IsConnectedToInternet());
    EXPECT_EQ(fake.calls, 0);
    fake.has_call = true;
    fake.throws = true;
    EXPECT_TRUE(IsConnectedToInternet());
    // The count reaching 1 shows that the two earlier failures were not remembered: the service is
    // tried again each time. The throwing call is counted, yet leaves the modem flag unset.
    EXPECT_EQ(fake.calls, 1);
    EXPECT_FALSE(IsUsingModem());
}

TEST_F(Connection, TheServiceIsLoadedOnceAndFreedAtExit) {
    IsConnectedToInternet();
    IsConnectedToInternet();
    EXPECT_EQ(fake.loads, 1);
    IsConnectedToInternetFree();
    EXPECT_EQ(fake.unloads, 1);
    EXPECT_FALSE(fake.loaded());
    // A second free with nothing loaded does nothing, and the next query loads the service again.
    IsConnectedToInternetFree();
    EXPECT_EQ(fake.unloads, 1);
    IsConnectedToInternet();
    EXPECT_EQ(fake.loads, 2);
}

TEST_F(Connection, ForceNextConnectionSetsTheManagersFlagOnce) {
    EXPECT_FALSE(ConsTakeForceFlag());
    ForceNextConnection();
    EXPECT_TRUE(ConsTakeForceFlag());
    EXPECT_FALSE(ConsTakeForceFlag());
}

TEST(Standins, ContentTypeByTheLastMatchingExtensionOfTheTable) {
    struct Row {
        const char* name;
        const char* type;
    };
    // An extension matches anywhere in the name and regardless of case, and a later table entry
    // overrides an earlier one. That is why "x.txt.zip" is text/plain; a name without a match gets
    // application/octet-stream.
    const Row rows[] = {
        {"notes.TXT", "text/plain"}, {"a.jpeg", "image/JPEG"}, {"page.html", "text/html"},
        {"x.zip.txt", "text/plain"}, {"x.txt.zip", "text/plain"},  // .txt comes later in the table
        {"setup.exe", "application/octet-stream"}, {"clip.mpeg", "video/mpeg"}, {"pic.gif", "image/GIF"},
        {"b.bmp", "image/x-xbitmap"}, {"k.ini", "text/plain"}, {"noext", "application/octet-stream"},
        {"a.zip", "application/x-zip-compressed"},
    };
    for (const auto& r : rows) EXPECT_STREQ(lib_content_type(r.name), r.type) << r.name;
}

TEST(Standins, LanguagesGiveTheEnglishText) {
    EXPECT_EQ(alang_get("Message"), "Message");
    EXPECT_STREQ(lang_get("Version"), "Version");
    EXPECT_EQ(mv_localtime, nullptr);
    EXPECT_EQ(mv_mktime, nullptr);
    EXPECT_EQ(ProgramName(), "Kestrum");
}
