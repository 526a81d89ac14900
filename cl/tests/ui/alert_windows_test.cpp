// The alerter and the message-from strip as windows: their places on the
// screen, their shapes, their timers and their clicks, on the fake desktop.
// With CL_SHOT_DIR set, the screen with both windows goes to alert-windows.png.
#include "app.h"
#include "core/alerter.h"
#include "core/colors.h"
#include "core/desktop.h"
#include "core/message_from.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "DComponents/drawing.h"
#include "net/deferred.h"
#include "platform/fake/desktop_fake.h"
#include "platform/fake/instance_fake.h"
#include "core/instance.h"
#include "ui/login/MivraLogin.h"
#include "ui/tray/MivraAlerter.h"
#include "ui/tray/MivraMessageFrom.h"
#include "ui/tray/shapes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class AlertWindows : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        platform::set_desktop(&desk);
        PrefsReset();
        TAlerter::Reset();
        TMessageFrom::Reset();
        TMessageFrom::SetTickSource([this] { return now; });
        screen = QGuiApplication::primaryScreen()->virtualGeometry();
        area = QGuiApplication::primaryScreen()->availableGeometry();
        alerter = std::make_unique<TAlerterForm>();
        strip = std::make_unique<TMessageFromForm>();
    }
    void TearDown() override {
        strip.reset();
        alerter.reset();
        login.reset();
        context.reset();
        TMessageFrom::SetTickSource(nullptr);
        TMessageFrom::Reset();
        TAlerter::Reset();
        platform::set_desktop(nullptr);
        platform::set_instance(nullptr);
        PrefsReset();
    }
    // The strip's timer for that long.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 200) {
            now += 200;
            strip->MessageFromTimerTimer();
        }
    }
    bool Above(QWidget* w) {
        for (auto& [id, above] : desk.above_calls)
            if (id == w->winId() && above) return true;
        return false;
    }
    // The screen as the two windows leave it: each window's picture through its shape.
    QImage Screen() {
        QImage shot(screen.size(), QImage::Format_RGB32);
        shot.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&shot);
        for (QWidget* w : {static_cast<QWidget*>(alerter.get()), static_cast<QWidget*>(strip.get())}) {
            if (!w->isVisible()) continue;
            p.save();
            p.setClipRegion(w->mask().translated(w->pos() - screen.topLeft()));
            p.drawImage(w->pos() - screen.topLeft(), w->grab().toImage());
            p.restore();
        }
        return shot;
    }
    std::uint32_t now = 50000;
    QRect screen, area;
    platform::FakeInstance inst;
    platform::FakeDesktop desk;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TAlerterForm> alerter;
    std::unique_ptr<TMessageFromForm> strip;
};

TEST_F(AlertWindows, TheAlerterSitsOnTheCornerAndGrowsARingATick) {
    EXPECT_FALSE(alerter->isVisible());
    EXPECT_EQ(alerter->size(), QSize(800, 800));
    EXPECT_EQ(alerter->windowTitle().toStdString(), ProgramName() + " (New Message)");
    EXPECT_EQ(alerter->Circle->toolTip().toStdString(), ProgramName() + " Message");
    EXPECT_EQ(alerter->Circle->brush, QColorOf(ColorAlerterPrimary(), alerter.get()));
    TAlerter::SetOn(true);
    ASSERT_TRUE(alerter->isVisible());
    // icon_pos 3: the centre on the bottom right corner of the desktop.
    EXPECT_EQ(alerter->pos(), screen.bottomRight() + QPoint(1, 1) - QPoint(400, 400));
    EXPECT_TRUE(alerter->AlertTimer->isActive());
    EXPECT_EQ(alerter->AlertTimer->interval(), 100);
    EXPECT_TRUE(Above(alerter.get()));
    ASSERT_EQ(alerter->Regions().size(), 11u);
    // The bare disc: radius 11 around the centre.
    const QRegion disc = alerter->mask();
    EXPECT_TRUE(disc.contains(QPoint(400, 400)));
    EXPECT_TRUE(disc.contains(QPoint(409, 400)));
    EXPECT_FALSE(disc.contains(QPoint(413, 400)));
    EXPECT_FALSE(disc.contains(QPoint(400, 388)));
    // A tick adds the first ring, between radii 16 and 17, with a gap inside it.
    alerter->AlertTimerTimer();
    const QRegion one = alerter->mask();
    EXPECT_TRUE(one.contains(QPoint(416, 400)));
    EXPECT_TRUE(one.contains(QPoint(400, 416)));
    EXPECT_FALSE(one.contains(QPoint(414, 400)));
    EXPECT_FALSE(one.contains(QPoint(419, 400)));
    EXPECT_TRUE(one.contains(QPoint(400, 400)));
    // A slower speed takes effect at once.
    Prefs().icon_speed = 0;
    TAlerter::ReInit();
    EXPECT_EQ(alerter->AlertTimer->interval(), 1100);
    EXPECT_TRUE(alerter->AlertTimer->isActive());
    // A timer tick enables a window that a modal dialog disabled.
    alerter->setEnabled(false);
    alerter->AlertTimerTimer();
    EXPECT_TRUE(alerter->isEnabled());
    TAlerter::SetOn(false);
    EXPECT_FALSE(alerter->isVisible());
    EXPECT_FALSE(alerter->AlertTimer->isActive());
}

TEST_F(AlertWindows, TheAlerterTableHoldsAHundredShapesAtMost) {
    Prefs().icon_full = 400;
    Prefs().icon_pos = 0;
    TAlerter::SetOn(true);
    EXPECT_EQ(alerter->Regions().size(), 100u);
    EXPECT_EQ(alerter->pos(), screen.topLeft() - QPoint(400, 400));
    // Past the hundredth ring the largest shape stays until the cycle starts again.
    for (int i = 0; i < 300; i++) alerter->AlertTimerTimer();
    EXPECT_TRUE(alerter->isVisible());
    EXPECT_EQ(alerter->mask(), alerter->Regions().back());
}

// At a larger font the alerter keeps its 800 x 800 pixels, its centre on
// the corner, its bare disc round it.
TEST_F(AlertWindows, TheAlerterKeepsItsPixelsAtALargerFont) {
    QFont large = alerter->font();
    large.setPixelSize(40);
    alerter->setFont(large);
    EXPECT_EQ(alerter->size(), QSize(800, 800));
    TAlerter::SetOn(true);
    EXPECT_EQ(alerter->size(), QSize(800, 800));
    EXPECT_EQ(alerter->pos(), screen.bottomRight() + QPoint(1, 1) - QPoint(400, 400));
    EXPECT_TRUE(alerter->mask().contains(QPoint(395, 395)));
}

TEST_F(AlertWindows, AClickOnEitherWindowQueuesTheRestoringAndLeavesThemOn) {
    context = std::make_unique<ClientContext>(CurrentContext());
    login = std::make_unique<TLoginForm>(*context);
    TAlerter::SetOn(true);
    TMessageFrom::AddMessage(0, "Message from Bob");
    const int queued = TLogin::PendingCallsCount();
    QTest::mouseClick(alerter->Circle, Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_EQ(TLogin::PendingCallsCount(), queued + 1);
    QTest::mouseClick(strip->TheLabel, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(TLogin::PendingCallsCount(), queued + 2);
    EXPECT_TRUE(TAlerter::On());
    EXPECT_TRUE(alerter->isVisible());
    EXPECT_EQ(TMessageFrom::Queue(0).size(), 1u) << "the notice stays queued";
}

TEST_F(AlertWindows, TheStripEndsOnTheWorkAreasCornerShapedToItsLabel) {
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->windowTitle().toStdString(), ProgramName() + " (New Message From)");
    TMessageFrom::AddMessage(0, "Message from Bob");
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->TheLabel->text().toStdString(), " Message from Bob ");
    EXPECT_TRUE(strip->MessageFromTimer->isActive());
    EXPECT_EQ(strip->MessageFromTimer->interval(), 200);
    EXPECT_TRUE(Above(strip.get()));
    // The label's framed box ends on the work area's last column and row.
    const QRect label = strip->TheLabel->geometry();
    const QRect box = label.adjusted(-1, -1, 1, 1);
    EXPECT_EQ(strip->mapToGlobal(box.bottomRight()), area.bottomRight());
    EXPECT_EQ(strip->mask(), RoundRectRegion(box.left(), box.top(), box.right() + 1, box.bottom() + 1, 2, 2));
    EXPECT_TRUE(strip->mask().contains(box.topLeft() + QPoint(1, 0)));
    EXPECT_FALSE(strip->mask().contains(box.topLeft() - QPoint(1, 0)));
    // A longer text grows the strip leftwards; the corner stays.
    Run(1000);
    TMessageFrom::AddMessage(1, "Talk request from Bobby Friendly Fellow");
    Run(1000);
    EXPECT_EQ(strip->TheLabel->text().toStdString(), " Talk request from Bobby Friendly Fellow ");
    EXPECT_GT(strip->TheLabel->width(), label.width());
    EXPECT_EQ(strip->mapToGlobal(strip->TheLabel->geometry().adjusted(-1, -1, 1, 1).bottomRight()),
              area.bottomRight());
    // High priority: the important colour on the popup background.
    EXPECT_EQ(strip->TheLabel->palette().color(QPalette::WindowText), QColorOf(ColorImportantText(), strip->TheLabel));
    EXPECT_EQ(strip->TheLabel->palette().color(QPalette::Window), QColorOf(ColorPopupBackground(), strip->TheLabel));
    EXPECT_EQ(strip->palette().color(QPalette::Window), QColorOf(ColorPopupText(), strip.get()));
    // A timer tick enables a window that a modal dialog disabled.
    strip->setEnabled(false);
    Run(200);
    EXPECT_TRUE(strip->isEnabled());
    TMessageFrom::ClearAll();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->MessageFromTimer->isActive());
}

TEST_F(AlertWindows, TheStripHidesWhenItsNoticesAreSpent) {
    TMessageFrom::AddMessage(-1, "Bob is online");
    Run(2000);
    EXPECT_TRUE(strip->isVisible());
    Run(1000);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->MessageFromTimer->isActive());
}

TEST_F(AlertWindows, BothOnTheScreen) {
    TAlerter::SetOn(true);
    for (int i = 0; i < 6; i++) alerter->AlertTimerTimer();
    TMessageFrom::AddMessage(0, "Message from Bob");
    const QImage shot = Screen();
    if (const char* dir = std::getenv("CL_SHOT_DIR")) {
        ASSERT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/alert-windows.png", "PNG"));
    }
    // Above the strip, the screen's last column shows the rings in the
    // alerter's colour and the gaps between them as the desktop.
    const QColor red = QColorOf(ColorAlerterPrimary(), alerter.get());
    const QColor desktop(0x3a, 0x6e, 0xa5);
    const int x = screen.width() - 1;
    int rings = 0, gaps = 0;
    for (int y = screen.height() - 100; y < strip->y(); y++) {
        const bool in = alerter->mask().contains(QPoint(x, y) + screen.topLeft() - alerter->pos());
        EXPECT_EQ(shot.pixelColor(x, y), in ? red : desktop) << y;
        (in ? rings : gaps)++;
    }
    EXPECT_GT(rings, 3);
    EXPECT_GT(gaps, 10);
    // The strip's bottom frame row at the work area's corner, in the popup text colour.
    const QPoint corner = area.bottomRight() - screen.topLeft() - QPoint(3, 0);
    EXPECT_EQ(shot.pixelColor(corner), QColorOf(ColorPopupText(), strip.get()));
    const QPoint inside = strip->mapToGlobal(strip->TheLabel->geometry().topLeft() + QPoint(1, 1)) - screen.topLeft();
    EXPECT_EQ(shot.pixelColor(inside), QColorOf(ColorPopupBackground(), strip.get()));
}

}  // namespace
