// The progress figures on a fake clock: the 60-second ring, a resumed
// download, the quiet first second, a stall, and the time-left text.
#include "core/download_rate.h"

#include <gtest/gtest.h>

using namespace cl;

TEST(DownloadRate, TheRateIsTheBytesOfTheLastSecondsOverTheWindow) {
    DownloadRate r;
    DownloadFigures f;
    EXPECT_FALSE(r.Update(100, 10, 100, f));  // before the body: nothing
    r.BodyStart(100, 0);
    EXPECT_FALSE(r.Update(100, 1024, 10240, f));  // the first second: window 0
    ASSERT_TRUE(r.Update(101, 2048, 10240, f));
    EXPECT_DOUBLE_EQ(f.rate, 2.0);
    EXPECT_DOUBLE_EQ(f.percent, 20.0);
    EXPECT_EQ(f.left, 4);
    EXPECT_FALSE(r.Update(101, 3072, 10240, f));  // at most once a second
    // Three seconds of 3072 bytes spread over the ring.
    ASSERT_TRUE(r.Update(104, 5120 + 2048, 10240, f));
    EXPECT_DOUBLE_EQ(f.rate, (2048 + 3 * 1706) / 1024.0 / 4);
    // The last block always shows, even within the second.
    ASSERT_TRUE(r.Update(104, 10240, 10240, f));
    EXPECT_DOUBLE_EQ(f.percent, 100.0);
    EXPECT_EQ(f.left, 0);
}

TEST(DownloadRate, AResumedDownloadCountsOnlyTheBytesOfThisDownload) {
    DownloadRate r;
    DownloadFigures f;
    r.BodyStart(0, 600 * 1024);
    ASSERT_TRUE(r.Update(1, 610 * 1024, 1000 * 1024, f));
    EXPECT_EQ(f.done / 1024, 610);
    EXPECT_DOUBLE_EQ(f.rate, 10.0);
    EXPECT_DOUBLE_EQ(f.percent, 61.0);
    EXPECT_EQ(f.left, 39);
}

TEST(DownloadRate, AfterALongStallTheTimeLeftIsUnknownAndARetryStartsAFreshRing) {
    DownloadRate r;
    DownloadFigures f;
    r.BodyStart(0, 0);
    ASSERT_TRUE(r.Update(1, 60000, 100000, f));
    // 90 quiet seconds, then fewer bytes than seconds: every slot is 0.
    ASSERT_TRUE(r.Update(91, 60050, 100000, f));
    EXPECT_EQ(f.left, -1);
    EXPECT_DOUBLE_EQ(f.rate, 0.0);
    r.BodyStart(200, 60050);
    ASSERT_TRUE(r.Update(201, 61074, 100000, f));
    EXPECT_DOUBLE_EQ(f.rate, 1.0);
}

TEST(DownloadRate, TheTimeLeftReadsHoursMinutesAndSeconds) {
    struct Row {
        long long seconds;
        const char* text;
    };
    for (Row row : {Row{0, "0:00:00"}, Row{59, "0:00:59"}, Row{60, "0:01:00"}, Row{3600, "1:00:00"},
                    Row{3 * 3600 + 5 * 60 + 7, "3:05:07"}, Row{100 * 3600 + 10 * 60 + 10, "100:10:10"}})
        EXPECT_EQ(DownloadTimeLeft(row.seconds), row.text) << row.seconds;
}
