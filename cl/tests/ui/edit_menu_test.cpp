// The controller's Edit menu on real controls: built into a window's menu,
// its items set by the focused control when it opens, the commands acting on
// that control (quoting selects what it put in, a list box's item reaches
// the clipboard), and the placement every window saves.
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "forms/edit_menu.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "ui/main/MivraMainPrefs.h"
#include "../reset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace cl;

namespace {

class EditMenuWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        TLogin::self() = TLogin::Members{};
        TMain::Capabilities() = TMain::capability_values{};
        auto* layout = new QVBoxLayout(&window);
        bar = new QMenuBar(&window);
        edit = bar->addMenu("Edit");
        edit->setObjectName("Edit1");
        line = new QLineEdit(&window);
        password = new QLineEdit(&window);
        password->setEchoMode(QLineEdit::Password);
        memo = new QPlainTextEdit(&window);
        read_only = new QPlainTextEdit(&window);
        read_only->setReadOnly(true);
        list = new QListWidget(&window);
        list->addItems({"first", "second"});
        drop_down = new QComboBox(&window);
        drop_down->addItems({"red", "blue"});
        for (QWidget* w : std::initializer_list<QWidget*>{line, password, memo, read_only, list, drop_down})
            layout->addWidget(w);
        window.show();
        window.activateWindow();
        TMain::GetEditMenuItems(edit);
    }
    void TearDown() override {
        TLogin::self() = TLogin::Members{};
        TMain::Capabilities() = TMain::capability_values{};
        cltest::ResetClient();
    }
    // The menu as it opens with the focus on the control: each item's caption
    // with "+" enabled, "-" disabled, "_" hidden.
    std::map<std::string, char> Opened(QWidget* focus) {
        focus->setFocus();
        TMain::EditMenuClick(edit);
        std::map<std::string, char> out;
        for (QAction* a : edit->actions())
            if (!a->isSeparator()) out[StdStr(a->text())] = !a->isVisible() ? '_' : a->isEnabled() ? '+' : '-';
        return out;
    }
    QAction* Item(const char* caption) {
        for (QAction* a : edit->actions())
            if (StdStr(a->text()) == caption) return a;
        return nullptr;
    }
    bool app_ = (cltest::TestApp(), true);  // before the widgets
    QWidget window;
    QMenuBar* bar;
    QMenu* edit;
    QLineEdit *line, *password;
    QPlainTextEdit *memo, *read_only;
    QListWidget* list;
    QComboBox* drop_down;
};

TEST_F(EditMenuWindow, ItemsFollowTheFocusedControl) {
    ASSERT_EQ(StdStr(edit->title()), "&Edit");
    ASSERT_EQ(edit->actions().size(), 10) << "logged out: it ends with Un-Quote";
    EXPECT_EQ(StdStr(edit->actions().back()->text()), "U&n-Quote Selected Text");
    EXPECT_TRUE(Item("&Delete")->shortcut().isEmpty());

    password->setText("secret");
    password->selectAll();
    std::map<std::string, char> s = Opened(password);
    EXPECT_EQ(s["Cu&t"], '-');
    EXPECT_EQ(s["&Copy"], '-');
    EXPECT_EQ(s["&Delete"], '-');
    EXPECT_EQ(s["&Select All"], '-');
    EXPECT_EQ(s["&Paste"], '+');
    EXPECT_EQ(s["&Quote Selected Text"], '_');

    read_only->setPlainText("a\nb");
    read_only->selectAll();
    s = Opened(read_only);
    EXPECT_EQ(s["&Copy"], '+');
    EXPECT_EQ(s["&Paste"], '-');
    EXPECT_EQ(s["&Quote Selected Text"], '_');
    EXPECT_EQ(s["U&n-Quote Selected Text"], '_');

    list->setCurrentRow(1);
    s = Opened(list);
    EXPECT_EQ(s["&Copy"], '+');
    EXPECT_EQ(s["&Select All"], '+');
    EXPECT_EQ(s["Cu&t"], '-');
    EXPECT_EQ(s["&Paste"], '-');
    EXPECT_EQ(s["&Delete"], '-');

    s = Opened(drop_down);
    EXPECT_EQ(s["&Paste"], '-');
    EXPECT_EQ(s["&Copy"], '+');

    memo->setPlainText("one");
    memo->selectAll();
    s = Opened(memo);
    EXPECT_EQ(s["&Quote Selected Text"], '+');
    EXPECT_EQ(s["Cu&t"], '+');
    // Once the menu has closed every command is offered again for its short-cut.
    emit edit->aboutToHide();
    EXPECT_TRUE(Item("&Quote Selected Text")->isVisible());
    EXPECT_TRUE(Item("&Paste")->isEnabled());
}

TEST_F(EditMenuWindow, CommandsActOnTheFocusedControl) {
    memo->setPlainText("a\nb");
    memo->setFocus();
    memo->selectAll();
    Item("&Quote Selected Text")->trigger();
    // The document keeps each "\r\n" as one line end.
    EXPECT_EQ(StdStr(memo->toPlainText()), ">a\n>b\n");
    EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size())
        << "exactly the inserted text is selected";
    Item("U&n-Quote Selected Text")->trigger();
    EXPECT_EQ(StdStr(memo->toPlainText()), "a\nb\n");

    read_only->setPlainText("keep");
    read_only->setFocus();
    read_only->selectAll();
    Item("&Quote Selected Text")->trigger();
    EXPECT_EQ(StdStr(read_only->toPlainText()), "keep") << "a read-only field is left alone";

    list->setCurrentRow(1);
    list->setFocus();
    Item("&Copy")->trigger();
    EXPECT_EQ(GetClipboardText(), "second");
    drop_down->setCurrentIndex(1);
    drop_down->setFocus();
    Item("&Copy")->trigger();
    EXPECT_EQ(GetClipboardText(), "blue") << "a drop-down list copies its selected item";

    line->setText("hello world");
    line->setFocus();
    line->setSelection(0, 5);
    Item("&Delete")->trigger();
    EXPECT_EQ(StdStr(line->text()), " world");
    Item("&Select All")->trigger();
    EXPECT_EQ(StdStr(line->selectedText()), " world");
}

TEST_F(EditMenuWindow, AdministrationEntriesOnlyWhereTheServerAllows) {
    TLogin::self().LoggedIn = true;
    Controller().menus_stale = true;
    TMain::GetEditMenuItems(edit);
    EXPECT_TRUE(StdStr(edit->actions().back()->text()).find("Preferences...") != std::string::npos)
        << "an ordinary user: it ends with the preferences";
    EXPECT_EQ(Item("&Create New User..."), nullptr);
    TMain::Capabilities().is_root = true;
    TMain::Capabilities().create_users = true;
    Controller().menus_stale = true;
    emit edit->aboutToShow();
    EXPECT_EQ(StdStr(edit->actions().back()->text()), "&Create New User...");
    int config = 0;
    for (QAction* a : edit->actions()) config += StdStr(a->text()).find("Server Configuration...") != std::string::npos;
    EXPECT_EQ(config, 1);
}

// The record a window leaves of its place: size and place only from a normal
// window larger than 100 x 100, a negative left or top as 0, the state unless minimised.
TEST(SaveWinInfo, SizePlaceAndState) {
    cltest::TestApp();
    const window_placement before{640, 480, 30, 40, 0};
    struct Case {
        const char* what;
        int w, h, left, top;
        Qt::WindowStates state;
        window_placement expected;
    } const cases[] = {
        {"normal", 300, 200, 50, 60, Qt::WindowNoState, {300, 200, 50, 60, 0}},
        {"left of the screen", 300, 200, -8, 60, Qt::WindowNoState, {300, 200, 0, 60, 0}},
        {"above the screen", 300, 200, 50, -3, Qt::WindowNoState, {300, 200, 50, 0, 0}},
        {"101 pixels wide and high", 101, 101, 5, 5, Qt::WindowNoState, {101, 101, 5, 5, 0}},
        {"100 pixels wide", 100, 300, 5, 5, Qt::WindowNoState, {640, 480, 30, 40, 0}},
        {"100 pixels high", 300, 100, 5, 5, Qt::WindowNoState, {640, 480, 30, 40, 0}},
        {"maximised", 1024, 768, 0, 0, Qt::WindowMaximized, {640, 480, 30, 40, 2}},
        {"minimised", 300, 200, 50, 60, Qt::WindowMinimized, {640, 480, 30, 40, 0}},
    };
    for (const Case& c : cases) {
        QWidget form;
        form.setGeometry(c.left, c.top, c.w, c.h);
        form.setWindowState(c.state);
        window_placement p = before;
        if (c.state == Qt::WindowMinimized) p.state = 7;  // untouched
        TMain::SaveWinInfo(&form, p);
        EXPECT_EQ(p.width, c.expected.width) << c.what;
        EXPECT_EQ(p.height, c.expected.height) << c.what;
        EXPECT_EQ(p.left, c.expected.left) << c.what;
        EXPECT_EQ(p.top, c.expected.top) << c.what;
        EXPECT_EQ(p.state, c.state == Qt::WindowMinimized ? 7 : c.expected.state) << c.what;
    }
}

}  // namespace
