// A click on the main window's advert on a real kestrumsvr: the advert of
// the login reply is shown, the click is counted in the server's ads/usage.txt
// and the advertiser's page goes to the system's opener.
#include "../core/gif_writer.h"
#include "controller_env.h"
#include "core/advert.h"
#include "core/prefs.h"
#include "core/shell_exec.h"
#include "platform/fake/shell_fake.h"
#include "ui/main/MivraMainMenu.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace cl;

namespace {

// The click count of the advert in usage.txt; -1 when it has no line.
int click_count(const std::string& usage, int id) {
    std::istringstream in(usage);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int got = -1, shows = -1, clicks = -1;
        std::string name;
        if (f >> got >> name >> shows >> clicks && got == id) return clicks;
    }
    return -1;
}

class AdvertClickServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        FreeMain_Menu();
        platform::set_shell(nullptr);
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    platform::FakeShell shell;
};

TEST_F(AdvertClickServer, AClickIsCountedByTheServerAndOpensTheAdvertsPage) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // The adverts are read when the server starts.
    server.stop();
    // The adverts folder came with the shipped files; the test's advert replaces theirs.
    ASSERT_TRUE(ktest::file_exists(server.dir.file("ads/ads.txt")));
    cltest::GifWriter gif(40, 10);
    gif.image(0, 0, 40, 10, std::vector<int>(400, 1));
    ASSERT_TRUE(ktest::write_file(server.dir.file("ads/banner.gif"), gif.end()));
    ASSERT_TRUE(ktest::write_file(server.dir.file("ads/ads.txt"), "1 banner.gif 40 10 1 https://example.org/ Test\n"));
    server.fixed_port = server.port;
    ASSERT_TRUE(server.start()) << server.proc.out();
    platform::set_shell(&shell);
    ui::TMain_MenuForm* m = Main_Menu();
    ASSERT_TRUE(LogInUser1());
    const TMain_Menu::AdvertInfo& ad = TMain_Menu::AdvertState().CurrentAd;
    ASSERT_TRUE(nettest::pump_until([&] { return !ad.address.empty(); }, 20000)) << "no advert was shown";
    EXPECT_EQ(ad.id, 1);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(m->ad_image, &press);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://example.org/"}));
    const std::string usage = server.dir.file("ads/usage.txt");
    EXPECT_TRUE(nettest::pump_until([&] { return click_count(ktest::read_file(usage), 1) == 1; }, 10000))
        << ktest::read_file(usage);
}

}  // namespace
