// Status bar texts on the seam's status bar.
#include "forms/qtext.h"
#include "app.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "forms/status.h"
#include "forms/status_port.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace cl;

namespace {
// Drives the status bar helpers on bare StatusBar widgets and reads back the panel texts, widths,
// tag, hint and tool tip. A star in front of a panel's text marks it: the panel shows the star,
// while the hint and GetStatus2Text leave it out. The later tests reach the same panels
// indirectly, through the server reply checks and through a port installed for the connection
// manager. PixelWidth measures with the bar's own font, so the expected widths follow whatever
// font the bar has.
int PixelWidth(const StatusBar& bar, const char* text) {
    return QFontMetrics(bar.font(), &bar).horizontalAdvance(cl::QStr(text));
}
}  // namespace

TEST(Status, MarkedTextAndHint) {
    cltest::TestApp();
    StatusBar bar;
    // Any value but -1 would do: the check below then proves that StatusText itself wrote the -1.
    bar.Tag = 5;
    StatusText(&bar, "Failed", true);
    EXPECT_EQ(bar.Panels()[0].text, "*Failed");
    EXPECT_EQ(bar.Tag, -1);
    EXPECT_EQ(bar.Hint(), "Failed");
    EXPECT_TRUE(bar.ShowHint());
    EXPECT_EQ(bar.toolTip().toStdString(), "Failed");
    EXPECT_EQ(GetStatus2Text(&bar), "Failed");
    EXPECT_EQ(bar.Panels()[0].width, PixelWidth(bar, "*Failed") + 10);
    EXPECT_EQ(bar.Panels()[1].width, 10);  // an empty panel: its text's width 0, plus 10
}

TEST(Status, HintJoinsThePanels) {
    cltest::TestApp();
    StatusBar bar(nullptr, 3);
    bar.Panels()[0].text = "A";
    bar.Panels()[2].text = "*B";
    // The empty middle panel adds no separator of its own, and the star of "*B" is dropped, so
    // three panels give "A - B".
    StatusUpdate(&bar);
    EXPECT_EQ(bar.Hint(), "A - B");
    StatusUpdate2(&bar, false);
    EXPECT_EQ(bar.Hint(), "A - B");
    bar.Panels()[0].text.clear();
    bar.Panels()[2].text.clear();
    StatusUpdate(&bar);
    EXPECT_EQ(bar.Hint(), "");
    EXPECT_FALSE(bar.ShowHint());
    EXPECT_TRUE(bar.toolTip().isEmpty());
}

TEST(Status, ClearAppendAndPanelTwo) {
    cltest::TestApp();
    StatusBar bar;
    StatusText(&bar, "one");
    StatusText2(&bar, "two", true);
    EXPECT_EQ(bar.Hint(), "one - two");
    EXPECT_EQ(GetStatus2Text(&bar), "two");
    int width = bar.Panels()[1].width;
    // Appending touches only the panel's text: the width stays as measured for "*two", and the
    // hint is not rebuilt.
    StatusText2Append(&bar, " more");
    EXPECT_EQ(bar.Panels()[1].text, "*two more");
    EXPECT_EQ(bar.Panels()[1].width, width);
    EXPECT_EQ(bar.Hint(), "one - two");
    StatusClear(&bar);
    EXPECT_EQ(bar.Panels()[0].text, "");
    EXPECT_EQ(bar.Panels()[1].text, "");
    EXPECT_EQ(bar.Tag, -1);
    EXPECT_EQ(bar.Hint(), "");
    // A lone star is empty: panel 0 serves.
    StatusText(&bar, "main", true);
    bar.Panels()[1].text = "*";
    EXPECT_EQ(GetStatus2Text(&bar), "main");
    StatusBar single(nullptr, 1);
    single.Panels()[0].text = "x";
    EXPECT_EQ(GetStatus2Text(&single), "");
    // No bar: only the log line.
    StatusText(nullptr, "nowhere");
    StatusText2(nullptr, "nowhere", true);
    StatusTextAndRepaint(nullptr, "nowhere");
}

TEST(Status, ReplyChecksReportOnTheBar) {
    cltest::TestApp();
    TMain_Menu::ClearNotices();
    StatusBar bar;
    StatusText(&bar, "Sending");
    EXPECT_TRUE(Success2("result success\n", &bar));
    EXPECT_EQ(bar.Panels()[0].text, "");
    EXPECT_FALSE(Success2("result failure\nmessage No such user\n", &bar));
    EXPECT_EQ(bar.Panels()[1].text, "*No such user");
    // With an empty first argument the second is shown as it stands, without a star; a refusal
    // read from a reply gets one.
    EXPECT_FALSE(Success3("", "Could not connect", &bar));
    EXPECT_EQ(bar.Panels()[1].text, "Could not connect");
    EXPECT_TRUE(Success3("HTTP/1.1 200 OK\r\n", "result success\n", &bar));
    // This reply has no message line, so a stock reason takes its place.
    EXPECT_FALSE(Success3("HTTP/1.1 200 OK\r\n", "result failure\n", &bar));
    EXPECT_EQ(bar.Panels()[1].text, "*Failure - Unknown reason");
}

TEST(Status, ConnectionManagerPort) {
    cltest::TestApp();
    StatusBarPort& port = FormsStatusBarPort();
    StatusBar two;
    StatusBar one(nullptr, 1);
    EXPECT_FALSE(port.Simple(&two));
    EXPECT_TRUE(port.Simple(&one));
    port.SetTag(&two, 3);
    EXPECT_EQ(port.Tag(&two), 3);
    port.SetText(&two, 1, "Connecting...");
    EXPECT_EQ(two.Panels()[1].text, "Connecting...");
    port.SetText(&one, 1, "nowhere");  // no such panel
    EXPECT_EQ(one.Panels()[0].text, "");
    SetStatusBarPort(&port);
    // A tag other than 0 beforehand shows that StatusNext goes through the installed port and
    // resets it.
    two.Tag = 9;
    MivraConsManager::StatusNext(&two);
    EXPECT_EQ(two.Tag, 0);
    MivraConsManager::StatusText1(&two, "Checking for new messages");
    EXPECT_EQ(two.Panels()[0].text, "Checking for new messages");
    // The port is set for the whole process, so it is taken out before the next test.
    SetStatusBarPort(nullptr);
}
