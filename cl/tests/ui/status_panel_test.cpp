// The registered status bars' panels: the request lamp and its phases, a
// click on it and beside it, important and multi-line texts; and the tray's
// sound repeats and the alert sounds on a fake sound service and clock.
#include "app.h"
#include "core/idle.h"
#include "core/local_prefs.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "forms/pictures.h"
#include "forms/window_kit.h"
#include "forms/status_port.h"
#include "net/MivraConsManager.h"
#include "net/loop_fake.h"
#include "platform/fake/instance_fake.h"
#include "platform/fake/sound_fake.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "pixels.h"

#include <QApplication>
#include <QPaintEvent>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

using cltest::Bounds;
using cltest::Grab;



// Remembers the rectangles of the paints asked of a widget.
class PaintSpy : public QObject {
public:
    std::vector<QRect> asked;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) asked.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

// A window with a registered status bar 300 x 19: two panels of 150, the
// second one's inside from x 152 on, so a lamp placed there sits at 154.
class StatusPanel : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        context = std::make_unique<ClientContext>(CurrentContext());
        main = std::make_unique<TMainForm>(*context);
        form = std::make_unique<TForm>();
        form->setObjectName("StatusTest");
        form->setGeometry(0, 0, 300, 60);
        bar = new IStatusBar(form.get());
        QFont f = bar->font();
        f.setStyleStrategy(QFont::NoAntialias);  // text in whole colours
        bar->setFont(f);
        bar->setGeometry(0, 41, 300, 19);
        TMain::RegisterStatus(bar);
        // Shown: a hidden widget's grab resizes it, which fits the panels to
        // their texts again. Panel 0 as a text of 140 pixels makes it.
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        bar->Panels()[0].width = 150;
    }
    void TearDown() override {
        form.reset();
        main.reset();
        net::set_loop(nullptr);
    }
    QRgb lamp_centre() { return Grab(*bar).pixel(159, 11); }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TForm> form;
    IStatusBar* bar = nullptr;
};

}  // namespace

// A lamp not yet placed goes to the left edge of panel 1 on its first
// drawing; the phases fade it from green to blue and back.
TEST_F(StatusPanel, LampIsPlacedAndFadesWithItsPhase) {
    const QRgb face = Grab(*bar).pixel(159, 11);
    bar->Tag = 0;
    EXPECT_EQ(lamp_centre(), qRgb(0, 255, 0));
    EXPECT_EQ(bar->Tag, 1540);
    struct Row {
        int phase;
        QRgb fill;
    };
    const Row rows[] = {{0, qRgb(0, 255, 0)}, {5, qRgb(0, 0, 255)}, {7, qRgb(0, 102, 153)}, {9, qRgb(0, 204, 51)}};
    for (const Row& r : rows) {
        bar->Tag = 1540 + r.phase;
        EXPECT_EQ(lamp_centre(), r.fill) << "phase " << r.phase;
        EXPECT_EQ(bar->Tag, 1540 + r.phase) << "a placed lamp keeps its place";
    }
    QImage img = Grab(*bar);
    EXPECT_EQ(img.pixel(154, 11), qRgb(128, 128, 128)) << "grey outline at the left";
    const QRect arc = Bounds(img, qRgb(64, 64, 64), QRect(150, 0, 20, 19));
    EXPECT_FALSE(arc.isEmpty());
    EXPECT_GE(arc.left(), 158) << "the dark arc on the lower right only";
    EXPECT_GE(arc.top(), 10);
    EXPECT_EQ(img.pixel(153, 11), face) << "nothing left of the 10 x 10 square";
    EXPECT_EQ(img.pixel(164, 11), face) << "nothing right of it";
    // No lamp for a negative Tag (a status text's), nor in panel 0.
    bar->Tag = -1;
    EXPECT_EQ(lamp_centre(), face);
    EXPECT_TRUE(Bounds(Grab(*bar), qRgb(0, 255, 0), QRect(0, 0, 150, 19)).isEmpty());
}

// The manager's lamp step asks for the square to be painted again, in the
// next phase; the tenth step comes back to phase 0 in the same place.
TEST_F(StatusPanel, ManagerStepsRepaintTheLampSquare) {
    SetStatusBarPort(&FormsStatusBarPort());
    PaintSpy spy;
    bar->installEventFilter(&spy);
    bar->Tag = 1544;
    MivraConsManager::StatusNext(bar);
    EXPECT_EQ(bar->Tag, 1545);
    QApplication::processEvents();
    ASSERT_FALSE(spy.asked.empty());
    EXPECT_TRUE(spy.asked.back().contains(QRect(154, 6, 10, 10)));
    EXPECT_EQ(lamp_centre(), qRgb(0, 0, 255));
    bar->Tag = 1549;
    MivraConsManager::StatusNext(bar);
    EXPECT_EQ(bar->Tag, 1540);
    QApplication::processEvents();
    // A lamp at x 0 (not placed) asks nothing.
    spy.asked.clear();
    DrawStatusLamp(bar, 1, 0, 6);
    bar->Tag = -1;
    DrawStatusLamp(bar, 1, 154, 6);
    QApplication::processEvents();
    EXPECT_TRUE(spy.asked.empty());
    bar->removeEventFilter(&spy);
}

// An important text is drawn without its star in the Important Text
// colour, where an ordinary one is drawn in the window-text colour; a line
// break is drawn as a blank.
TEST_F(StatusPanel, ImportantTextDropsItsStarAndLineBreaksAreBlanks) {
    const QRect panel0(0, 0, 150, 19);
    const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
    bar->Panels()[0].text = "Failed";
    const QRect plain = Bounds(Grab(*bar), black, panel0);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(Bounds(Grab(*bar), red, panel0).isEmpty());
    bar->Panels()[0].text = "*Failed\n";
    QImage img = Grab(*bar);
    EXPECT_EQ(Bounds(img, red, panel0), plain) << "the same place, without the star";
    EXPECT_TRUE(Bounds(img, black, panel0).isEmpty());
    bar->Panels()[0].text = "*Failed ";
    EXPECT_EQ(Grab(*bar), img);
    bar->Panels()[0].text = "two\r\nlines";
    img = Grab(*bar);
    bar->Panels()[0].text = "two  lines";
    EXPECT_EQ(Grab(*bar), img);
    // With a lamp, panel 1's text starts 16 in, past it.
    bar->Panels()[1].text = "Connecting...";
    const QRect after = Bounds(Grab(*bar), black, QRect(150, 0, 150, 19));
    ASSERT_FALSE(after.isEmpty());
    bar->Tag = 1540;
    EXPECT_EQ(Bounds(Grab(*bar), black, QRect(165, 0, 135, 19)).left(), after.left() + 15);
}

// With the scheme's background picture the panels show it under their
// texts; without, the button face.
TEST_F(StatusPanel, SchemePictureUnderThePanels) {
    const QRgb face = Grab(*bar).pixel(100, 10);
    auto picture = std::make_unique<DPicture>();
    picture->image = QImage(4, 4, QImage::Format_RGB32);
    picture->image.fill(qRgb(10, 20, 30));
    LiveImages().window = std::move(picture);
    bar->Panels()[0].text = "*Failed";
    QImage img = Grab(*bar);
    PicturesReset();
    EXPECT_EQ(img.pixel(100, 10), qRgb(10, 20, 30));
    EXPECT_EQ(img.pixel(200, 10), qRgb(10, 20, 30));
    EXPECT_FALSE(Bounds(img, qRgb(255, 0, 0), QRect(0, 0, 150, 19)).isEmpty()) << "the text over it";
    EXPECT_EQ(Grab(*bar).pixel(100, 10), face);
}

namespace {
struct Outcome {
    int calls = 0;
    std::string body;
};
void Record(void* context, const std::string& header, const std::string& body) {
    auto* o = static_cast<Outcome*>(context);
    o->calls++;
    o->body = header.empty() ? body : "answered";
}
}  // namespace

// Only a click inside the lamp's square (its edges included) cancels the
// window's requests; their callbacks hear "Canceled".
TEST_F(StatusPanel, ClickOnTheLampCancelsTheWindowsRequestsBesideItNothing) {
    proxy_settings proxy;
    connection_settings settings;
    settings.program = "/kestrum";
    MivraConsManager cons(&proxy, "127.0.0.1", 9, settings);
    SetStatusBarPort(&FormsStatusBarPort());
    Outcome mine, other;
    TForm elsewhere;
    auto* other_bar = new IStatusBar(&elsewhere);
    cons.Get(cons.GetMainHid(), "cmd=a", bar, {Record, &mine});
    cons.Get(cons.GetMainHid(), "cmd=b", other_bar, {Record, &other});
    bar->Tag = 1543;
    other_bar->Tag = 1543;
    auto click = [&](int x, int y) { QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); };
    for (QPoint outside : {QPoint(153, 11), QPoint(165, 11), QPoint(159, 5), QPoint(159, 17)}) {
        click(outside.x(), outside.y());
        EXPECT_EQ(mine.calls, 0) << outside.x() << "," << outside.y();
    }
    bar->Tag = -1;
    click(159, 11);
    EXPECT_EQ(mine.calls, 0) << "no lamp, nothing to click";
    bar->Tag = 1543;
    click(164, 16);
    EXPECT_EQ(mine.calls, 1);
    EXPECT_EQ(mine.body, "Canceled");
    EXPECT_EQ(other.calls, 0) << "another window's request stays";
    EXPECT_EQ(cons.host_servers[0]->queue_b.size(), 1u);
    SetStatusBarPort(nullptr);
}

namespace {

// The login window on the test loop, the fake sound service and the user's
// local sound choices.
class LoginOnTestLoop : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        platform::set_sound(&sound);
        net::set_loop(&loop);
        TMain_Menu::SetLocalPrefsBlock(&choices);
        TMain_Menu::IdleState().idle_level = 0;
    }
    void TearDown() override {
        w.reset();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        TMain_Menu::IdleState().idle_level = 0;
        net::set_loop(nullptr);
        platform::set_sound(nullptr);
        platform::set_instance(nullptr);
    }
    TLoginForm& login() {
        context = std::make_unique<ClientContext>(CurrentContext());
        w = std::make_unique<TLoginForm>(*context);
        return *w;
    }
    // One firing of the tray-sound timer, when it is due on the fake clock.
    void fire() {
        auto* t = static_cast<net::LoopFake::FakeTimer*>(w->TraySoundTimer.get());
        ASSERT_TRUE(t->running());
        sound.now_ms += t->interval();
        t->fire();
    }
    std::vector<long long> times() const {
        std::vector<long long> v;
        for (const auto& p : sound.plays) v.push_back(p.at_ms);
        return v;
    }
    platform::FakeInstance inst;
    platform::FakeSound sound;
    net::LoopFake loop;
    local_prefs choices;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> w;
};
class TraySound : public LoginOnTestLoop {};
class LoginCancel : public LoginOnTestLoop {};

}  // namespace

// Started as a new message starts it (5 s, three repeats): two repeats at
// the short interval, then every sound_repeat2 seconds, 0 counting as 1.
TEST_F(TraySound, ShortRepeatsThenTheLongIntervalOnTheFakeClock) {
    TLoginForm& l = login();
    EXPECT_EQ(l.TraySoundTimer->interval(), 2000);
    EXPECT_FALSE(l.TraySoundTimer->running());
    choices.sound_repeat_after = 0;
    l.TraySoundTimer->set_interval(5000);
    l.SoundRepeatsLeft = 3;
    l.TraySoundTimer->start();
    for (int i = 0; i < 5; i++) fire();
    EXPECT_EQ(times(), (std::vector<long long>{5000, 10000, 11000, 12000, 13000}));
    for (const auto& p : sound.plays) EXPECT_EQ(p.file, FilePath("NewMessage.wav"));
    struct Row {
        int seconds;
        int interval_ms;
    };
    for (Row r : {Row{-5, 1000}, Row{60, 60000}, Row{1000000, 999999000}}) {
        choices.sound_repeat_after = r.seconds;
        fire();
        EXPECT_EQ(l.TraySoundTimer->interval(), r.interval_ms) << r.seconds;
    }
    // An idle user is not called back by the repeats.
    TMain_Menu::IdleState().idle_level = 1;
    const size_t heard = sound.plays.size();
    fire();
    EXPECT_EQ(sound.plays.size(), heard);
}

// The alert sound follows the user's choices: the beep instead of the file,
// the beep when the file cannot be played, silence when sounds are off or
// the user is idle, unless forced or sounds repeat when idle.
TEST_F(TraySound, AlertSoundFollowsTheChoices) {
    ASSERT_TRUE(ktest::write_file(FilePath("ding.wav"), "RIFF"));
    const std::string ding = FilePath("ding.wav");
    struct Row {
        const char* what;
        bool play, speaker, when_idle, idle, forced, plays;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"the file", true, false, false, false, false, true, {ding}},
        {"the beep instead", true, true, false, false, false, true, {""}},
        {"cannot play", true, false, false, false, false, false, {ding, ""}},
        {"sounds off", false, false, false, false, true, true, {}},
        {"idle", true, false, false, true, false, true, {}},
        {"idle, forced", true, false, false, true, true, true, {ding}},
        {"idle, repeats when idle", true, false, true, true, false, true, {ding}},
    };
    for (const Row& r : rows) {
        choices = local_prefs{};
        choices.sound_file = "ding.wav";
        choices.play_sound = r.play;
        choices.beep_speaker = r.speaker;
        choices.sound_when_idle = r.when_idle;
        TMain_Menu::IdleState().idle_level = r.idle ? 1 : 0;
        sound.result = r.plays;
        sound.plays.clear();
        TMain::TryPlaySound(r.forced);
        std::vector<std::string> heard;
        for (const auto& p : sound.plays) heard.push_back(p.file);
        EXPECT_EQ(heard, r.heard) << r.what;
    }
    // Nobody logged in: the defaults, NewMessage.wav, and no name is the beep.
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    sound.plays.clear();
    TMain::MyBeep();
    TMain::MyPlaySound("");
    ASSERT_EQ(sound.plays.size(), 2u);
    EXPECT_EQ(sound.plays[0].file, FilePath("NewMessage.wav"));
    EXPECT_EQ(sound.plays[1].file, "");
}

// Configure and the other commands that end a login in progress cancel the
// requests shown in the login window's status bar.
TEST_F(LoginCancel, EndingALoginCancelsTheWindowsRequests) {
    TLoginForm& l = login();
    proxy_settings proxy;
    connection_settings settings;
    settings.program = "/kestrum";
    MivraConsManager cons(&proxy, "127.0.0.1", 9, settings);
    SetStatusBarPort(&FormsStatusBarPort());
    Outcome login_request;
    cons.Get(cons.GetMainHid(), "cmd=a", l.status, {Record, &login_request});
    l.CancelBackgroundOrInProgressLogin();
    EXPECT_EQ(login_request.calls, 1);
    EXPECT_EQ(login_request.body, "Canceled");
    SetStatusBarPort(nullptr);
}
