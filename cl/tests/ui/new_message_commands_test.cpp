// The main window's two ways to a blank message window: the Friends tab's
// "New Message" button and "&Send New Message..." of the Message menu.
#include "display_env.h"
#include "forms/qtext.h"
#include "ui/messages/MivraUserAction.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>

using namespace cl;

namespace {

class NewMessageCommands : public cltest::DisplayWindowTest {};

TEST_F(NewMessageCommands, TheButtonAndTheMenuEntryOpenABlankMessageWindow) {
    ui::TMain_MenuForm* m = Main_Menu();
    auto blank_windows = [this] {
        int n = 0;
        for (const auto& w : main->windows)
            if (auto* u = qobject_cast<TUser_Action*>(w.form)) n += u->to.uid == -3 && u->to.display.empty();
        return n;
    };
    QTest::mouseClick(m->NewMessageButton, Qt::LeftButton);
    EXPECT_EQ(blank_windows(), 1);
    QAction* entry = m->MainMenu1->findChild<QAction*>("SendNewMessageMenu");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    entry->trigger();
    EXPECT_EQ(blank_windows(), 2);
}

}  // namespace
