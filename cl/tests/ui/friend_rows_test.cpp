// Friend rows and the texts of a user's online state: names in the state's
// colour, the icons, the tail, and the time since a friend was last online
// on the client's clock.
#include "DComponents/IListBox.h"
#include "core/colors.h"
#include "core/prefs.h"
#include "core/times.h"
#include "forms/appearance.h"
#include "forms/ownerdraw.h"
#include "forms/states.h"
#include "testsupport.h"
#include "pixels.h"
#include "ui/main/FriendRows.h"

#include <QStyleFactory>
#include <gtest/gtest.h>

#include "lang_env.h"

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Grab;

constexpr std::int64_t kNow = 1'800'000'000;

class FriendRows : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        PrefsReset();
        SetClientClock([] { return kNow; });
    }
    void TearDown() override {
        SetClientClock(nullptr);
        PrefsReset();
        ColorSchemeReset();
        LangTest::TearDown();
    }
    // A scheme whose entry n is colour 0x010101 * (n + 1): every entry told apart.
    void InitScheme() {
        std::string colours;
        for (int i = 0; i < kColorEntries; i++) colours += std::to_string(0x010101 * (i + 1)) + " ";
        ASSERT_TRUE(ktest::write_file(dir.file("s.txt"), "*name All\ncolors " + colours + "\n"));
        ColorSchemeInit(dir.file("s.txt"), dir.file("none"));
    }
    ktest::TempDir dir;
};

user Friend(int state, int online_ago, std::int64_t received_ago, const std::string& display = "Bob") {
    user u;
    u.hid = 1;
    u.uid = 2;
    u.display = display;
    u.state = state;
    u.online_ago = online_ago;
    u.received_time = kNow - received_ago;
    return u;
}


QPixmap SolidImage(QRgb colour) {
    QPixmap p(16, 16);
    p.fill(QColor(colour));
    return p;
}

}  // namespace

TEST_F(FriendRows, StateNames) {
    const std::pair<int, const char*> cases[] = {{1, "Offline"}, {2, "Online"}, {3, "Idle"},
                                                 {0, "Offline"}, {4, "Offline"}, {5, "Offline"}};
    for (auto [state, name] : cases) EXPECT_EQ(StateName(state), name) << state;
}

// Online (2) in the online colour, idle in its own, all else offline: 4
// (online now), whose text reads "Offline", in the offline colour too.
TEST_F(FriendRows, StateColours) {
    InitScheme();
    const std::pair<int, TColor> cases[] = {{1, ColorOfflineUsers()}, {2, ColorOnlineUsers()}, {3, ColorIdleUsers()},
                                            {4, ColorOfflineUsers()}, {0, ColorOfflineUsers()}, {5, ColorOfflineUsers()}};
    for (auto [state, colour] : cases) EXPECT_EQ(StateToColor(state), colour) << state;
    EXPECT_NE(ColorOnlineUsers(), ColorOfflineUsers());
}

// The time since last online: the reported age plus the time since the
// report; never for an online friend or without a reported age.
TEST_F(FriendRows, LastOnlineAndTheRowTail) {
    struct Case {
        user u;
        bool status, ago;
        int seconds;
        const char* last_online;
        const char* tail;
    } cases[] = {
        {Friend(3, 600, 60), false, true, 660, " (last online 11 minutes ago)", " - 11 minutes ago"},
        {Friend(1, 6, 0), false, true, 6, " (last online 6 seconds ago)", " - 6 seconds ago"},
        {Friend(1, 6, 0), false, false, 6, " (last online 6 seconds ago)", ""},
        {Friend(2, 600, 60), true, true, 0, "", ""},
        {Friend(1, 0, 60), true, true, 0, "", ""},
    };
    for (const Case& c : cases) {
        Prefs().SetCheckByName("show_status_messages", c.status);
        Prefs().SetCheckByName("show_friends_online_ago", c.ago);
        int seconds = -1;
        EXPECT_EQ(LastOnlineText(c.u, seconds), c.last_online) << c.u.state << " " << c.u.online_ago;
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(FriendRowTail(c.u), c.tail) << c.u.state << " " << c.u.online_ago;
    }
    user busy = Friend(3, 120, 0);
    busy.state_message = "busy";
    busy.hot_key = 'F' | 0x2000 | 0x4000;
    Prefs().SetCheckByName("show_status_messages", true);
    Prefs().SetCheckByName("show_friends_online_ago", true);
    EXPECT_EQ(FriendRowTail(busy), " (busy) - 2 minutes ago - " + ShortCutToText(busy.hot_key));
    Prefs().SetCheckByName("show_status_messages", false);
    EXPECT_EQ(FriendRowTail(busy), " - 2 minutes ago - " + ShortCutToText(busy.hot_key));
}

// The name in the state's colour after one icon for an ignored friend and
// one for a friend with notices; a row past its source gets its background only.
TEST_F(FriendRows, RowsDrawNameIconsAndTail) {
    InitScheme();
    std::vector<user> online_rows = {Friend(2, 0, 0), Friend(2, 0, 0, "Ann")}, offline_rows = {Friend(1, 60, 0)};
    online_rows[1].hot_key = 'F' | 0x4000;
    std::vector<QPixmap> images(9, SolidImage(qRgb(0, 0, 255)));
    images[8] = SolidImage(qRgb(255, 0, 0));
    FriendRowSources s;
    s.online_rows = &online_rows;
    s.offline_rows = &offline_rows;
    s.message_images = &images;
    s.FindFriend = [](const user& u) {
        user f = u;
        f.tell_online = u.display == "Bob";
        return f;
    };
    s.IsIgnoring = [](const user& u) { return u.display == "Bob"; };

    IListBox list;
    QFont f = list.font();
    f.setStyleStrategy(QFont::NoAntialias);
    list.setFont(f);
    list.resize(300, 80);
    bool online = true;
    list.OnDrawItem = [&](QPainter& c, int i, const QRect& r, bool selected) {
        FriendDrawItem(s, &list, c, i, r, selected, online, false);
    };
    for (int i = 0; i < 3; i++) list.addItem("");
    list.show();
    QImage img = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row0 = list.visualItemRect(list.item(0)), row1 = list.visualItemRect(list.item(1)),
                row2 = list.visualItemRect(list.item(2));
    const QRgb on = LookupQColor(ColorOnlineUsers()).rgb(), unimportant = LookupQColor(ColorUnimportantText()).rgb();
    EXPECT_EQ(img.pixel(row0.left() + 8, row0.center().y()), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(row0.left() + 24, row0.center().y()), qRgb(0, 0, 255));
    const QRect name0 = Bounds(img, on, row0);
    ASSERT_FALSE(name0.isEmpty());
    EXPECT_GE(name0.left(), row0.left() + 34);
    EXPECT_LE(name0.left(), row0.left() + 36);
    EXPECT_TRUE(Bounds(img, unimportant, row0).isEmpty());
    // No icons: the name at 2; the hot key's tail after it in the unimportant colour.
    const QRect name1 = Bounds(img, on, row1), tail1 = Bounds(img, unimportant, row1);
    ASSERT_FALSE(name1.isEmpty());
    EXPECT_LE(name1.left(), row1.left() + 4);
    ASSERT_FALSE(tail1.isEmpty());
    EXPECT_GT(tail1.left(), name1.right());
    // Row 2 has no record: only the background.
    const QRgb background = img.pixel(row2.left() + 1, row2.top() + 1);
    EXPECT_EQ(Bounds(img, background, row2), row2);
    // The offline list draws from its own rows, in the offline colour.
    online = false;
    img = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(Bounds(img, LookupQColor(ColorOfflineUsers()).rgb(), row0).isEmpty());
    EXPECT_TRUE(Bounds(img, on, row0).isEmpty());
}

// A row narrower than its text shows it shortened with "...", the name
// first and the tail in what the name leaves, and never past the row's
// right; the list keeps what each row drew for the windows' reports.
TEST_F(FriendRows, ANarrowRowShortensItsTextWithDots) {
    InitScheme();
    Prefs().SetCheckByName("show_status_messages", false);
    Prefs().SetCheckByName("show_friends_online_ago", true);
    std::vector<user> rows = {Friend(1, 72, 0), Friend(2, 0, 0, "Bartholomew Fitzgerald-Oppenheimer"),
                              Friend(2, 0, 0, "Ann")};
    FriendRowSources s;
    s.online_rows = &rows;
    IListBox list;
    list.resize(130, 80);
    list.OnDrawItem = [&](QPainter& c, int i, const QRect& r, bool selected) {
        FriendDrawItem(s, &list, c, i, r, selected, true, false);
    };
    for (size_t i = 0; i < rows.size(); i++) list.addItem("");
    list.show();
    list.viewport()->grab();
    const QVariantMap drawn = list.property("cl_drawn_rows").toMap();
    struct Case {
        int row;
        const char* starts;
        bool dots;
    } cases[] = {{0, "Bob - 1 minute", true}, {1, "Bartholomew", true}, {2, "Ann", false}};
    for (const Case& c : cases) {
        const QVariantList d = drawn.value(QString::number(c.row)).toList();
        ASSERT_EQ(d.size(), 3) << c.row;
        const QString text = d[0].toString();
        const QRect row = list.visualItemRect(list.item(c.row));
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_EQ(text.endsWith("..."), c.dots) << text.toStdString();
        EXPECT_EQ(d[1].toInt(), row.left() + 2) << c.row;
        EXPECT_LE(d[2].toInt(), row.right() + 1) << text.toStdString();
        EXPECT_EQ(d[2].toInt() - d[1].toInt(), list.fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
    // The long name leaves no room for a tail.
    EXPECT_FALSE(drawn.value("1").toList().value(0).toString().contains(" - "));
}

// Header values only for friends: not for a stranger nor an address-only
// friend, but for a user of an outside network reached through a gateway.
TEST_F(FriendRows, HeaderValuesOfFriends) {
    Prefs().show_user_names = false;  // the display alone, as the names are compared
    std::vector<user> friends = {Friend(3, 600, 60), Friend(2, 0, 0, "mail"), Friend(2, 0, 0, "Icq")};
    friends[0].state_message = "away";
    friends[1].uid = kEmailUid;
    friends[1].global_user_name = "mail@example.com";
    friends[2].uid = kEmailUid;
    friends[2].global_user_name = "12345@icq";
    auto find = [&](const user& u) {
        for (const user& f : friends)
            if (f.display == u.display) return f;
        return user{};
    };
    struct Case {
        const char* display;
        bool found;
        const char* state_text;
        const char* last_online;
        int state;
    } cases[] = {{"Bob", true, " - Idle (away)", " (last online 11 minutes ago)", 3},
                 {"Zed", false, "", "", 1},
                 {"mail", false, "", "", 1},
                 {"Icq", true, " - Online", "", 2}};
    for (const Case& c : cases) {
        user asked;
        asked.display = c.display;
        FriendHeaders h;
        h.name = "old";
        h.seconds = 5;
        EXPECT_EQ(GetFriendHeaders(find, asked, h), c.found) << c.display;
        EXPECT_EQ(h.name, c.found ? c.display : "") << c.display;
        EXPECT_EQ(h.state_text, c.state_text) << c.display;
        EXPECT_EQ(h.last_online, c.last_online) << c.display;
        EXPECT_EQ(h.state, c.state) << c.display;
    }

    // A received message: the sender's values; a sent one: the recipient's,
    // only when it has one recipient.
    message m;
    m.from = friends[0];
    FriendHeaders from, to;
    GetMessageDrawHeaders(find, &m, from, to);
    EXPECT_EQ(from.name, "Bob");
    EXPECT_EQ(to.name, "");
    m.msg_type = 1;
    m.real_to_hid = "1";
    m.real_to_uid = "2";
    m.to_group = "0";
    m.to_display = "Icq";
    GetMessageDrawHeaders(find, &m, from, to);
    EXPECT_EQ(from.name, "");
    EXPECT_EQ(to.name, "Icq");
    EXPECT_EQ(to.state_text, " - Online");
    m.real_to_hid = "1,1";
    m.real_to_uid = "2,3";
    m.to_group = "0,0";
    m.to_display = "Icq,Bob";
    to = FriendHeaders{};
    GetMessageDrawHeaders(find, &m, from, to);
    EXPECT_EQ(to.name, "");
    EXPECT_EQ(to.state_text, "");
}
