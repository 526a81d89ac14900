// The users-present box on its widgets: the users list and the recipient
// box follow the users, the user's pick of a recipient is kept by id, and a
// row is drawn with its idle time in the unimportant colour.
#include "DComponents/IListBox.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/ignore_list.h"
#include "core/prefs.h"
#include "core/times.h"
#include "pixels.h"
#include "testsupport.h"
#include "ui/groups/ChatUsersPanel.h"

#include <QComboBox>
#include <QGroupBox>
#include <gtest/gtest.h>

#include "lang_env.h"

using namespace cl;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

class ChatUsersBox : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cltest::Fusion();
        PrefsReset();
        SetClientClock([] { return kNow; });
        list.resize(300, 100);
        ui::ChatUsersPanel::Hooks hooks;
        hooks.notice = [this](const user& u, int enters) { notices.push_back(u.display + ":" + std::to_string(enters)); };
        hooks.first_users_read = [this] { first_reads++; };
        panel = std::make_unique<ui::ChatUsersPanel>(&list, &send_to, &box, hooks);
        panel->present().ClearUsers();
    }
    void TearDown() override {
        panel.reset();
        SetClientClock(nullptr);
        PrefsReset();
        TMain_Menu::IgnoreList().clear();
        Controller().ser.ignore_list = true;
        ColorSchemeReset();
        LangTest::TearDown();
    }
    void Refresh(const std::vector<int>& uids) {
        ChatUsers& p = panel->present();
        p.CheckUsersBegin();
        for (int uid : uids) p.AddUser(MakeUser(1, uid, std::string(1, char('A' + uid - 1))), kNow);
        p.CheckUsersEnd(kNow);
    }
    std::vector<std::string> ListRows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < list.count(); i++) rows.push_back(list.item(i)->text().toStdString());
        return rows;
    }
    std::vector<std::string> SendToRows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < send_to.count(); i++) rows.push_back(send_to.itemText(i).toStdString());
        return rows;
    }
    bool app_made = (cltest::TestApp(), true);  // before the widgets
    IListBox list;
    QComboBox send_to;
    QGroupBox box;
    std::unique_ptr<ui::ChatUsersPanel> panel;
    std::vector<std::string> notices;
    int first_reads = 0;
};

TEST_F(ChatUsersBox, WidgetsFollowTheUsersAndKeepThePickedRecipient) {
    EXPECT_EQ(box.title().toStdString(), "Users Present (0)");
    EXPECT_EQ(SendToRows(), std::vector<std::string>{"Everyone"});
    Refresh({1, 2, 3, 4, 5});
    EXPECT_EQ(first_reads, 1);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(box.title().toStdString(), "Users Present (5)");

    // The user picks D (row 4); B leaves: list row 1 and recipient row 2 go,
    // and the box still names D.
    send_to.setCurrentIndex(4);
    emit send_to.activated(4);
    panel->present().RemoveUser(MakeUser(1, 2, "B"));
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"A", "C", "D", "E"}));
    EXPECT_EQ(SendToRows(), (std::vector<std::string>{"Everyone", "A", "C", "D", "E"}));
    EXPECT_EQ(send_to.currentIndex(), 3);
    EXPECT_EQ(notices, std::vector<std::string>{"B:2"});

    // Docking rebuilds both boxes; D stays chosen. When D leaves, no row is chosen.
    panel->present().ReAddUsers();
    EXPECT_EQ(send_to.currentIndex(), 3);
    panel->present().RemoveUser(MakeUser(1, 4, "D"));
    EXPECT_EQ(send_to.currentIndex(), -1);
    std::string to;
    EXPECT_FALSE(panel->present().SendToArg(to));
}

TEST_F(ChatUsersBox, IdleAndIgnoredUsersAreDrawnInTheUnimportantColour) {
    // White text area, black text, green unimportant text; the rest grey.
    std::string colours;
    for (int i = 0; i < kColorEntries; i++)
        colours += std::to_string(i == 1 ? 0xFFFFFF : i == 3 ? 0 : i == 7 ? 0x00FF00 : 0x808080) + " ";
    ktest::TempDir dir;
    ASSERT_TRUE(ktest::write_file(dir.file("s.txt"), "*name All\ncolors " + colours + "\n"));
    ColorSchemeInit(dir.file("s.txt"), dir.file("none"));

    Prefs().SetCheckByName("chat_show_full_user_name_list", false);
    Refresh({1, 2, 3});
    panel->present().SetUserIdle(MakeUser(1, 2, "B"), 30, kNow);
    TMain_Menu::IgnoreList().push_back(MakeUser(1, 3, "C"));
    auto drawn = [&](int row) {
        QImage image(300, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        panel->DrawUser(canvas, row, QRect(0, 0, 300, 16), false);
        canvas.end();
        // Antialiased text: every pixel that leans to the green.
        QRect r;
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++) {
                QRgb p = image.pixel(x, y);
                if (qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60) r |= QRect(x, y, 1, 1);
            }
        return r;
    };
    EXPECT_TRUE(drawn(0).isEmpty());
    // The idle user: name and " - 30 seconds ago", wider than a name alone.
    const QRect idle = drawn(1);
    ASSERT_FALSE(idle.isEmpty());
    EXPECT_GT(idle.width(), 60);
    EXPECT_EQ(UserIdleText(kNow, kNow - 30), " - 30 seconds ago");
    // Ignored while active: its name only.
    const QRect ignored = drawn(2);
    ASSERT_FALSE(ignored.isEmpty());
    EXPECT_LT(ignored.width(), 15);
    // Rows past the users draw only the background.
    EXPECT_TRUE(drawn(3).isEmpty());
    // With full names on, an active user's " (name)" follows in the unimportant colour.
    Prefs().SetCheckByName("chat_show_full_user_name_list", true);
    panel->present().users[0].u.global_user_name = "ann";
    const QRect full = drawn(0);
    ASSERT_FALSE(full.isEmpty());
    EXPECT_GT(full.left(), 8);
}

}  // namespace
