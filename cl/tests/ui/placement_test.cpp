// The default local preferences take the main window's placement from the
// window as it is on the screen's work area.
#include "app.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "forms/window_kit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

TEST(DefaultPlacement, SmallMainWindowGetsTwoHundredSquareCentredInTheWorkArea) {
    cltest::TestApp();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(area.width(), 200);
    cl::TRect r = cl::GetDesktopDimensions();
    EXPECT_EQ(r.Left, area.left());
    EXPECT_EQ(r.Right - r.Left, area.width());
    EXPECT_EQ(r.Bottom - r.Top, area.height());

    QWidget main;
    main.resize(150, 150);
    QWidget message_from(&main);
    message_from.resize(150, 40);
    cl::SetDefaultsGeometryFrom(&main, &message_from);
    cl::local_prefs p = cl::UserDefaults().prefs;
    cl::SetDefaultsGeometryFrom(nullptr, nullptr);

    EXPECT_EQ(p.main_window.width, 200);
    EXPECT_EQ(p.main_window.height, 200);
    EXPECT_EQ(p.main_window.left, (2 * area.left() + area.width()) / 2 - 100);
    EXPECT_EQ(p.main_window.top, (2 * area.top() + area.height()) / 2 - 100);
    EXPECT_EQ(p.main_window.state, 2);
    EXPECT_EQ(p.message_from_height, 53);  // 40 scaled as the height, 150 to 200
}

// The defaults read the window when they are asked for, not when it was
// named: a window resized since gives its new size; a window gone, none.
TEST(DefaultPlacement, TheWindowIsReadWhenTheDefaultsAreAsked) {
    cltest::TestApp();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto main = std::make_unique<QWidget>();
    main->resize(300, 300);
    auto* message_from = new QWidget(main.get());
    message_from->resize(300, 60);
    cl::SetDefaultsGeometryFrom(main.get(), message_from);
    main->resize(420, 360);
    message_from->resize(420, 90);
    cl::local_prefs p = cl::UserDefaults().prefs;
    EXPECT_EQ(p.main_window.width, 420);
    EXPECT_EQ(p.main_window.height, 360);
    EXPECT_EQ(p.main_window.left, (2 * area.left() + area.width()) / 2 - 210);
    EXPECT_EQ(p.message_from_height, 90);
    main.reset();
    p = cl::UserDefaults().prefs;
    EXPECT_EQ(p.main_window.width, 200) << "no window: the smallest placement";
    EXPECT_EQ(p.message_from_height, 0);
    cl::SetDefaultsGeometryFrom(nullptr, nullptr);
}
