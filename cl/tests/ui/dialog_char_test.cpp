// The main window's accelerator keys act only while its own controls hold
// the focus, not while a window docked into it does.
#include "app.h"
#include "core/controller.h"
#include "forms/form.h"
#include "ui/main/MivraMainMenu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

TEST(MainWindowKeys, AcceleratorsAreDroppedWhileADockedWindowHasTheFocus) {
    cltest::TestApp();
    ControllerReset();
    ui::TMain_MenuForm* m = Main_Menu();
    auto* zap = new QPushButton("&Zap", m->MessagesTab);
    int zapped = 0;
    // An accelerator presses the button at once (the click follows later).
    QObject::connect(zap, &QPushButton::pressed, [&] { zapped++; });
    auto* docked = new TForm(m->MessagesTab);
    docked->setWindowFlags(Qt::Widget);
    auto* docked_edit = new QLineEdit(docked);
    m->Tabs->setCurrentWidget(m->MessagesTab);
    m->resize(700, 600);
    m->show();
    docked->show();
    QApplication::setActiveWindow(m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));

    struct Row {
        QWidget* focus;
        Qt::KeyboardModifiers mods;
        int zapped;
    } rows[] = {
        {docked_edit, Qt::AltModifier, 0},
        {docked_edit, Qt::AltModifier | Qt::ShiftModifier, 0},
        // Last: a pressed button takes no second press until its click is over.
        {m->search_for, Qt::AltModifier, 1},  // a control of the main window
    };
    for (const Row& r : rows) {
        zapped = 0;
        r.focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.focus->hasFocus(); }, 2000));
        QTest::keyClick(r.focus, Qt::Key_Z, r.mods);
        EXPECT_EQ(zapped, r.zapped) << r.focus->metaObject()->className();
    }
    FreeMain_Menu();
}
