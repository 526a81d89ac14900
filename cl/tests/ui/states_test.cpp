// Task-bar buttons of windows and the sort arrow's size.
#include "app.h"
#include "core/prefs.h"
#include "forms/states.h"

#include <QEvent>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) hides++;
        return false;
    }
};

}  // namespace

// Asked for the state it has, a window is left alone, not even hidden;
// a change hides it and shows it again.
TEST(States, FormSetTaskBarChangesOnlyWhatDiffers) {
    cltest::TestApp();
    QWidget form;
    form.resize(100, 80);
    form.show();
    HideCounter counter;
    form.installEventFilter(&counter);
    ASSERT_TRUE(HasTaskBarButton(&form));
    FormSetTaskBar(&form, true);
    EXPECT_EQ(counter.hides, 0);
    FormSetTaskBar(&form, false);
    EXPECT_FALSE(HasTaskBarButton(&form));
    EXPECT_TRUE(form.isVisible());
    EXPECT_GE(counter.hides, 1);
    const int hides = counter.hides;
    FormSetTaskBar(&form, false);
    EXPECT_EQ(counter.hides, hides);
    FormSetTaskBar(&form, true);
    EXPECT_TRUE(HasTaskBarButton(&form));
    EXPECT_TRUE(form.isVisible());
}

// A window inside another becomes one of its own, on the desktop, by the
// creation hook while its preference is on.
TEST(States, CreationHookGivesAChildItsOwnButton) {
    cltest::TestApp();
    PrefsReset();
    QWidget owner;
    struct Case {
        std::uint8_t TPreferences::*pref;
        void (*hook)(QWidget*);
        bool on;
    } cases[] = {{&TPreferences::task_bar_messages2, MessageCreateParams, true},
                 {&TPreferences::task_bar_messages2, MessageCreateParams, false},
                 {&TPreferences::task_bar_other, OtherCreateParams, true},
                 {&TPreferences::task_bar_other, OtherCreateParams, false}};
    for (const Case& c : cases) {
        Prefs().*c.pref = c.on;
        auto* form = new QWidget(&owner);
        c.hook(form);
        EXPECT_EQ(HasTaskBarButton(form), c.on) << c.on;
        EXPECT_EQ(form->parentWidget() == nullptr, c.on) << c.on;
        if (!form->parentWidget()) delete form;
    }
    PrefsReset();
}

// An odd size is halved downwards: 7 draws the base 3 below the centre.
TEST(States, ArrowOfOddSize) {
    cltest::TestApp();
    PrefsReset();
    Prefs().SetCheckByName("invert_sorting_arrows", true);
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawArrow(p, true, 10, 10, 7, 0x0000FF, 0xFF0000);
    }
    EXPECT_EQ(img.pixel(10, 13), qRgb(255, 0, 0));  // light base at y + 3
    EXPECT_EQ(img.pixel(10, 14), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(13, 13), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(14, 13), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 7), qRgb(0, 0, 255));  // the apex 3 above, the dark side ending there
    EXPECT_EQ(img.pixel(10, 6), qRgb(255, 255, 255));
    PrefsReset();
}
