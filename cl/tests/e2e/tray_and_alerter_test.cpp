// A real MivraClient with trayer as the desktop's tray: its icon stands in
// the panel, blinks between the new-message frames when bob's message
// arrives, the message opens from the alerter (from the tray icon while
// there is no alerter) and the icon shows ann online again. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "window_faults.h"
#include "testsupport.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The tray panel's rectangle as the run wrote it (xdotool's shell form).
QRect panel_of(const std::string& geometry) {
    std::istringstream in(geometry);
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(in, line);) {
        auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
        if (line.rfind("X=", 0) == 0) x = value("X=");
        if (line.rfind("Y=", 0) == 0) y = value("Y=");
        if (line.rfind("WIDTH=", 0) == 0) w = value("WIDTH=");
        if (line.rfind("HEIGHT=", 0) == 0) h = value("HEIGHT=");
    }
    return QRect(x, y, w, h);
}

// Pixels of the colour inside the rectangle of the shot.
int pixels_of(const std::string& png, const QRect& r, QColor colour) {
    QImage shot(QString::fromStdString(png));
    EXPECT_FALSE(shot.isNull()) << png;
    int n = 0;
    for (int y = r.top(); y <= r.bottom() && y < shot.height(); y++)
        for (int x = r.left(); x <= r.right() && x < shot.width(); x++) n += QColor(shot.pixel(x, y)) == colour;
    return n;
}

}  // namespace

TEST(E2E, TrayAndAlerter) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"trayer", "convert", "socat"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("tray_and_alerter.sh", shots);
    for (const char* shot : {"1-tray.png", "2-alert.png", "3-alert.png", "4-after-click.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);

    // Other programs' checks: the user's exact name, the server as reached.
    EXPECT_EQ(ktest::read_file(shots + "/records.txt"), "1\n0\n1\n0\n");
    // The tray's pictures: 0 online (green), 8 and 5 the new-message frames (red, cyan).
    const QRect panel = panel_of(ktest::read_file(shots + "/tray.geometry"));
    ASSERT_FALSE(panel.isEmpty()) << ktest::read_file(shots + "/tray.geometry");
    EXPECT_GT(pixels_of(shots + "/1-tray.png", panel, Qt::green), 50) << "the online icon in the panel";
    EXPECT_GT(pixels_of(shots + "/2-alert.png", panel, Qt::red), 50) << "frame 8";
    EXPECT_GT(pixels_of(shots + "/3-alert.png", panel, Qt::cyan), 50) << "frame 5";
    EXPECT_EQ(pixels_of(shots + "/3-alert.png", panel, Qt::red), 0) << "the frames differ";
    EXPECT_GT(pixels_of(shots + "/4-after-click.png", panel, Qt::green), 50) << "online again";
}

// With the quick-message window docked at the right edge, the alerter's
// rings stay in the work area's corner: no button of any window lies under
// them once they have all spread, the docked window's "Main" and "New
// Message" among them.
TEST(E2E, TheAlerterLeavesTheDockedWindowsButtonsFree) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("alerter_beside_dock.sh", shots);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string report = ktest::read_file(shots + "/alert.report");
    EXPECT_NE(report.find("shape\tKestrum (New Message)\t"), std::string::npos) << "no report showed the alerter";
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const auto f = e2e::fields(line);
        if (!f.empty() && f[0] == "covered") ADD_FAILURE() << line;
    }
}
