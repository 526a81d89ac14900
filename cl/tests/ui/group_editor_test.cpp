// The group editor without a server: each kind shows its own half, caption
// and buttons; a modify of group -1 becomes a new group; the ">>" menu
// lists the user's user groups and writes the chosen one; the auto-subscribe
// boxes follow the administrator right; typing marks the window changed.
#include "app.h"
#include "lang_env.h"
#include "core/controller.h"
#include "core/ugroups_tab.h"
#include "forms/fonts.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "ui/groups/MivraCreateGroup.h"
#include "../reset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace cl;

namespace {

// Drives TCreateGroup through its own methods and widgets and reads the outcome back from
// captions, enabled states and hidden flags. The fixture puts the shared state behind TMain and
// TMain_Menu (general values, the administrator right, the user groups) to a known start, and a
// test then alters that state before the step that depends on it. An editor is set up by
// NewWindow, which takes the kind, followed by NewGroup or ExistingGroup. The last test also shows
// the window, since its checks need a real layout.
class GroupEditor : public testing::Test {
protected:
    // Qt widgets need an application object before the first one is constructed, so TestApp comes
    // ahead of the rest.
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        TMain::ClearGeneralValues(true);
        TMain::Capabilities().is_root = false;
        TMain_Menu::UGroups().clear();
    }
    // The user groups and is_root are reached through static accessors, so values left set here
    // would carry over into later tests of the same process.
    void TearDown() override {
        TMain_Menu::UGroups().clear();
        TMain::Capabilities().is_root = false;
        TMain::ClearGeneralValues(true);
        cltest::ResetClient();
    }
    // The caller owns the editor, which is destroyed at the end of the caller's scope, before
    // TearDown resets the shared state.
    static std::unique_ptr<TCreateGroup> Made(bool is_chat) {
        auto w = std::make_unique<TCreateGroup>();
        w->NewWindow(is_chat);
        w->NewGroup();
        return w;
    }
};

TEST_F(GroupEditor, EachKindShowsItsOwnHalfAndCaptions) {
    struct Row {
        bool is_chat;
        const char *caption, *create, *go_to, *remove;
        int help;
    };
    const Row rows[] = {
        {true, "Create New Chat Room", "Create Chat Room", "Go To Chat Room Now", "Delete Chat Room", 2400},
        {false, "Create New Discussion", "Create Discussion", "Go To Discussion Now", "Delete Discussion", 2500},
    };
    for (const Row& r : rows) {
        auto w = Made(r.is_chat);
        EXPECT_EQ(StdStr(w->windowTitle()), r.caption);
        // isHidden reads the widget's own hide flag. isVisible would be false for both panels
        // here, because the window itself is never shown.
        EXPECT_EQ(w->ChatPanel->isHidden(), !r.is_chat) << r.caption;
        EXPECT_EQ(w->DiscussionPanel->isHidden(), r.is_chat) << r.caption;
        EXPECT_EQ(StdStr(w->CreateButton->text()), r.create);
        EXPECT_EQ(StdStr(w->GoToGroupButton->text()), r.go_to);
        EXPECT_EQ(StdStr(w->DeleteGroupButton->text()), r.remove);
        EXPECT_EQ(w->HelpContext, r.help);
        EXPECT_TRUE(w->GoToGroupButton->isHidden());
        EXPECT_TRUE(w->DeleteGroupButton->isHidden());
        EXPECT_TRUE(w->GroupID->isHidden());
        EXPECT_FALSE(w->MembersButton->isEnabled());
        EXPECT_TRUE((r.is_chat ? w->c_default_post : w->DefaultPost)->isChecked()) << "posting is on by default";
        EXPECT_EQ(w->GetTitle(), "Unnamed Group");
        // Ticking the posting default must not count as a change; the setText below must, although
        // it comes from code and not from the keyboard.
        EXPECT_FALSE(w->changed);
        (r.is_chat ? w->ctitle : w->dtitle)->setText("Tea");
        EXPECT_TRUE(w->changed);
        EXPECT_EQ(w->GetTitle(), "Tea");
    }
}

TEST_F(GroupEditor, ModifyingGroupMinusOneMakesANewGroup) {
    auto w = std::make_unique<TCreateGroup>();
    w->NewWindow(false);
    // ExistingGroup takes the place of NewGroup here, which is why Made is not used.
    w->ExistingGroup(-1);
    EXPECT_EQ(w->gid, -1);
    EXPECT_TRUE(w->CreateButton->isEnabled());
    EXPECT_EQ(StdStr(w->CreateButton->text()), "Create Discussion");
    EXPECT_EQ(StdStr(w->windowTitle()), "Create New Discussion");
}

TEST_F(GroupEditor, TheUserGroupMenuListsTheUsersGroupsAndWritesTheChosenOne) {
    auto w = Made(true);
    w->UGroupButtonMouseDown();
    EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty()) << "no user groups, no entries";
    // The popup is shared, so it is closed before the second opening fills it again.
    SharedPopupMenu()->hide();

    ugroup team;
    team.hid = 1;
    team.ugid = 3;
    team.name = "team";
    // The copy keeps hid 1, so the two entries differ only in ugid and name.
    ugroup sales = team;
    sales.ugid = 17;
    sales.name = "Sales";
    TMain_Menu::UGroups() = {team, sales};
    w->UGroupButtonMouseDown();
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 2u);
    // Entries keep the order of the list, and a caption is the ugid followed by the name in
    // brackets: 3 and "team" give "3 (team)".
    EXPECT_EQ(items[0]->Caption(), "3 (team)");
    EXPECT_EQ(items[1]->Caption(), "17 (Sales)");
    // The menu opens beside its ">>" button, not over it.
    const QRect button(w->UGroupButton->mapToGlobal(QPoint(0, 0)), w->UGroupButton->size());
    EXPECT_TRUE(SharedPopupMenu()->isVisible());
    // Both rectangles are in screen coordinates: the button's was mapped to global, and a popup's
    // geometry is global already.
    EXPECT_FALSE(SharedPopupMenu()->geometry().intersects(button))
        << "menu at " << SharedPopupMenu()->geometry().y() << ", button at " << button.y();
    items[1]->trigger();
    EXPECT_EQ(StdStr(w->UGroup->text()), "17 (Sales)");
    SharedPopupMenu()->hide();
}

TEST_F(GroupEditor, AutoSubscribeBoxesFollowTheAdministratorRight) {
    auto w = Made(false);
    EXPECT_FALSE(w->AutoSub->isEnabled());
    EXPECT_FALSE(w->AutoOpen->isEnabled());
    // A loaded tick stays (and is sent) while the box is disabled.
    w->AutoSub->setChecked(true);
    EXPECT_TRUE(w->AutoSub->isChecked());
    // A ticked auto-subscribe is not enough by itself; without the administrator right its
    // companion box stays disabled.
    EXPECT_FALSE(w->AutoOpen->isEnabled());

    // The right is set before the next editors are made; the one above was built without it.
    TMain::Capabilities().is_root = true;
    auto admin = Made(false);
    EXPECT_TRUE(admin->AutoSub->isEnabled());
    EXPECT_FALSE(admin->AutoOpen->isEnabled()) << "only under a ticked auto-subscribe";
    // click() does nothing on a disabled box, so this step relies on the right having enabled it.
    admin->AutoSub->click();
    EXPECT_TRUE(admin->AutoOpen->isEnabled());
    auto chat = Made(true);
    EXPECT_TRUE(chat->c_autosub->isEnabled());
    chat->c_autosub->click();
    EXPECT_TRUE(chat->c_auto_open->isEnabled());
}

// At sizes 16 and 22 the editor of either kind, shrunk below its size as a
// window fitted into a narrow work area is: its page holds every button,
// edit and box whole, each box's caption at its full width, and scrolls to
// the last of them.
TEST_F(GroupEditor, AShrunkEditorKeepsEveryControlInReach) {
    const cltest::FormFontsOn fonts_on;
    for (int size : {16, 22})
        for (bool is_chat : {true, false}) {
            SCOPED_TRACE(size);
            SCOPED_TRACE(is_chat);
            auto w = Made(is_chat);
            SetDefaultFontSize(size);
            FontChangeCheckNow();
            FontFixForm(w.get());
            w->show();
            // Pending show and layout events are handled first, so that the size read next is the
            // settled one.
            QCoreApplication::processEvents();
            const QSize full = w->size();
            // A fixed size replaces the window's minimum, which a plain resize could not go below.
            // A width of 800 becomes 600.
            w->setFixedSize(full.width() * 3 / 4, full.height() * 3 / 4);
            QCoreApplication::processEvents();
            QWidget* view = w->GeneralScroll->viewport();
            ASSERT_TRUE(view->isVisible());
            int controls = 0;
            for (QWidget* c : w->GeneralPage->findChildren<QWidget*>()) {
                const bool box = qobject_cast<QCheckBox*>(c);
                // Skips controls of the hidden half, and the line edit inside an editable combo
                // box, which is a child of that box and not a control of its own.
                if ((!box && !qobject_cast<QPushButton*>(c) && !qobject_cast<QLineEdit*>(c)) ||
                    !c->isVisibleTo(w.get()) || qobject_cast<QComboBox*>(c->parentWidget()))
                    continue;
                controls++;
                // Controls may sit in nested panels, so their position is mapped to the page
                // before the comparison.
                const QRect r(c->mapTo(w->GeneralPage, QPoint(0, 0)), c->size());
                EXPECT_TRUE(w->GeneralPage->rect().contains(r)) << c->objectName().toStdString();
                if (box) {
                    // A check box's size hint covers its indicator and whole text, so a smaller
                    // width would cut the caption.
                    EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString();
                }
            }
            // Guards against a search that finds nothing, with which the loop would pass
            // unchecked.
            EXPECT_GT(controls, 5);
            // The page and its last row are reached by scrolling.
            EXPECT_EQ(w->GeneralPage->width(), view->width() + w->GeneralScroll->horizontalScrollBar()->maximum());
            QScrollBar* bar = w->GeneralScroll->verticalScrollBar();
            EXPECT_GT(bar->maximum(), 0);
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            // Mapped to the viewport after scrolling, so the position includes the scroll offset.
            const QRect last(w->UGroupButton->mapTo(view, QPoint(0, 0)), w->UGroupButton->size());
            EXPECT_GE(last.top(), 0);
            // QRect::bottom() is top plus height minus 1, so in a view 300 high the last row is
            // 299.
            EXPECT_LE(last.bottom(), view->height() - 1);
            w->hide();
        }
}

}  // namespace
