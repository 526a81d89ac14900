// The controller's File and Windows menus in a window: built at once, built
// again each time they open (keeping the window's own items), the rebuild
// check, the items' commands, and closing the window in front.
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "forms/file_menus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

std::vector<std::string> Captions(const QMenu& m) {
    std::vector<std::string> out;
    for (QAction* a : m.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

class WindowMenus : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        saved = TMain::WindowMenuHooks();
        TMain::WindowMenuHooks() = {};
        TLogin::self().AppMinimized = false;
        Controller().menus_stale = true;
    }
    void TearDown() override {
        TMain::WindowMenuHooks() = saved;
        TLogin::self().AppMinimized = false;
        Controller().menus_stale = true;
    }
    TMain::window_menu_hooks saved;
};

TEST_F(WindowMenus, TheWindowsOwnItemsComeFirstAndSurviveEveryRebuild) {
    QWidget window;
    QMenu file(&window);
    auto* save = new QAction("Save Transcript", &window);
    QPointer<QAction> reconnect = new QAction("Reconnect", &window);
    TMain::GetFileMenuItemsWith(&file, save, reconnect);
    std::vector<std::string> shown = Captions(file);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(file.title().toStdString(), "&File");
    EXPECT_EQ((std::vector<std::string>(shown.begin(), shown.begin() + 4)),
              (std::vector<std::string>{"Save Transcript", "Reconnect", "-", "&Close Window"}));
    emit file.aboutToShow();
    emit file.aboutToShow();
    EXPECT_EQ(Captions(file), shown) << "each opening builds the same menu";
    EXPECT_EQ(save->parent(), &window) << "the window's items stay the window's";
    // A window's item that went is left out at the next opening, with its separator.
    delete save;
    delete reconnect.data();
    emit file.aboutToShow();
    ASSERT_FALSE(file.actions().isEmpty());
    EXPECT_EQ(file.actions()[0]->text().toStdString(), "&Close Window");
    EXPECT_EQ(file.actions()[0]->shortcut(), QKeySequence("Alt+F1"));
}

TEST_F(WindowMenus, ACallRebuildsOnlyStaleMenusButOpeningAlwaysDoes) {
    QMenu file;
    TMain::GetFileMenuItems(&file);
    auto second = [&] { return file.actions()[1]->text().toStdString(); };
    ASSERT_EQ(second().rfind("&Minimize ", 0), 0u);
    Controller().menus_stale = false;
    TLogin::self().AppMinimized = true;
    TMain::GetFileMenuItems(&file);
    EXPECT_EQ(second().rfind("&Minimize ", 0), 0u) << "not stale: left as it was";
    emit file.aboutToShow();
    EXPECT_EQ(second().rfind("&Restore ", 0), 0u) << second();
    EXPECT_EQ(file.actions()[1]->shortcut(), QKeySequence("Ctrl+Shift+R"));
}

TEST_F(WindowMenus, TheItemsRunTheControllersCommands) {
    std::vector<std::string> ran;
    auto& h = TMain::WindowMenuHooks();
    h.close_window = [&] { ran.push_back("close"); };
    h.minimize = [&] { ran.push_back("minimize"); };
    h.logout = [&] { ran.push_back("logout"); };
    h.exit = [&] { ran.push_back("exit"); };
    h.window_captions = [] {
        std::vector<std::string> c;
        for (int i = 0; i < 12; i++) c.push_back("Window " + std::to_string(i));
        return c;
    };
    h.window_click = [&](int index) { ran.push_back("window " + std::to_string(index)); };
    QMenu file, windows;
    TMain::GetFileMenuItems(&file);
    for (QAction* a : file.actions())
        if (!a->isSeparator()) a->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"close", "minimize", "logout", "exit"}));
    ran.clear();
    TMain::GetWinMenuItems(&windows);
    ASSERT_EQ(windows.actions().size(), 12);
    EXPECT_EQ(windows.title().toStdString(), "&Windows");
    EXPECT_EQ(windows.actions()[9]->shortcut(), QKeySequence("Ctrl+9"));
    EXPECT_TRUE(windows.actions()[10]->shortcut().isEmpty());
    windows.actions()[3]->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"window 3"}));
    // The full variant: "&Save" as enabled, then the extra item's caption as given.
    bool saved_it = false;
    TMain::GetFileMenuItemsFull(&file, true, [] {}, "My Extra", [&] { saved_it = true; }, false);
    emit file.aboutToShow();
    const std::vector<std::string> full = Captions(file);
    ASSERT_GE(full.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(full.begin(), full.begin() + 4)),
              (std::vector<std::string>{"&Save", "My Extra", "-", "&Close Window"}));
    EXPECT_FALSE(file.actions()[0]->isEnabled());
    EXPECT_EQ(file.actions()[0]->shortcut(), QKeySequence("Ctrl+S"));
    file.actions()[0]->setEnabled(true);
    file.actions()[0]->trigger();
    EXPECT_TRUE(saved_it);
}

}  // namespace
