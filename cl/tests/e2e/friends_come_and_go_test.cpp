// A real MivraClient logged in as ann shows her friend bob in the Offline
// Friends list, then in Online Friends while bob is logged in to the same
// kestrumsvr, then offline again. The server puts no one on a new user's
// friends list here, so bob is ann's only friend. Shots in
// build/e2e-shots/<test>/.
#include "core/colors.h"
#include "e2e.h"
#include "testsupport.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The window's rectangle from the X=, Y=, WIDTH=, HEIGHT= lines of
// "xdotool getwindowgeometry --shell".
QRect read_geometry(const std::string &text) {
  int x = -1, y = -1, w = 0, h = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string name = line.substr(0, eq);
    int v = std::atoi(line.c_str() + eq + 1);
    if (name == "X")
      x = v;
    if (name == "Y")
      y = v;
    if (name == "WIDTH")
      w = v;
    if (name == "HEIGHT")
      h = v;
  }
  return QRect(x, y, w, h);
}

// Antialiased text reaches its colour only near it: pixels within a small
// distance of the scheme colour.
int count_near(const QImage &shot, const QRect &r, cl::TColor colour) {
  const int cr = colour & 0xFF, cg = (colour >> 8) & 0xFF,
            cb = (colour >> 16) & 0xFF;
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++) {
      QRgb p = shot.pixel(x, y);
      int dr = qRed(p) - cr, dg = qGreen(p) - cg, db = qBlue(p) - cb;
      n += dr * dr + dg * dg + db * db <= 40 * 40;
    }
  return n;
}

// The white inside of the list box in the area: the rows that are white over
// four fifths of its width. Black text of the frame would pass for the
// near-grey Offline Users colour, so only the list is looked at.
QRect list_inside(const QImage &shot, const QRect &area) {
  int top = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); y++) {
    int white = 0;
    for (int x = area.left(); x <= area.right(); x++)
      white += (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    if (white * 5 >= area.width() * 4) {
      if (top < 0)
        top = y;
      bottom = y;
    }
  }
  if (top < 0)
    return {};
  int y = (top + bottom) / 2, left = area.right(), right = area.left();
  for (int x = area.left(); x <= area.right(); x++)
    if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
      left = std::min(left, x), right = std::max(right, x);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

struct Lists {
  int online_on, online_off, offline_on, offline_off;
};

// The Online Friends box is the window's left half, Offline Friends its
// right half: the pixels of the Online Users and Offline Users colours in each
// list.
Lists colours_in_lists(const std::string &png, const QRect &window) {
  QImage shot(QString::fromStdString(png));
  EXPECT_FALSE(shot.isNull()) << png;
  if (shot.isNull())
    return {};
  const QRect area = window & shot.rect();
  QRect left = list_inside(
      shot, QRect(area.left(), area.top(), area.width() / 2, area.height()));
  QRect right =
      list_inside(shot, QRect(area.left() + area.width() / 2, area.top(),
                              area.width() - area.width() / 2, area.height()));
  EXPECT_GT(left.width(), area.width() / 3) << png;
  EXPECT_GT(right.width(), area.width() / 3) << png;
  // The boxes are half the window's width each.
  EXPECT_NEAR(left.width(), right.width(), 4) << png;
  return {count_near(shot, left, cl::ColorOnlineUsers()),
          count_near(shot, left, cl::ColorOfflineUsers()),
          count_near(shot, right, cl::ColorOnlineUsers()),
          count_near(shot, right, cl::ColorOfflineUsers())};
}

} // namespace

TEST(E2E, FriendsComeAndGo) {
  const std::string missing = e2e::missing_server_run_tool();
  if (!missing.empty())
    GTEST_FAIL() << missing;
  // Ann, the first user, would be on her own list twice over: as a new
  // user and as the one every new account is given.
  e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
  ASSERT_EQ(ann.failure, "");
  ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
  std::string shots = e2e::shots_folder();
  auto r = ann.run("friends_come_and_go.sh", shots);
  for (const char *shot :
       {"1-offline.png", "2-online.png", "3-offline-again.png"})
    EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot),
              std::string::npos)
        << shot;

  std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
  ktest::write_file(shots + "/dlog.txt", log);
  e2e::expect_in_order(
      log, 0,
      {"loginSuccess(", "Login Complete()", "Login Complete Finished",
       "putting 1 friends in offline", "SetFriendState(1,2,2,",
       "putting 1 friends in online", "putting 0 friends in offline",
       "SetFriendState(1,2,1,", "putting 0 friends in online",
       "putting 1 friends in offline"});

  // Bob in the Offline box in the Offline Users colour, the Online box
  // empty; then the other way round; then back.
  QRect window = read_geometry(ktest::read_file(shots + "/main.geometry"));
  ASSERT_GT(window.width(), 0) << ktest::read_file(shots + "/main.geometry");
  for (const char *png : {"1-offline.png", "3-offline-again.png"}) {
    Lists h = colours_in_lists(shots + "/" + png, window);
    EXPECT_EQ(h.online_on + h.online_off, 0) << png;
    EXPECT_EQ(h.offline_on, 0) << png;
    EXPECT_GT(h.offline_off, 0) << png;
  }
  Lists h = colours_in_lists(shots + "/2-online.png", window);
  EXPECT_GT(h.online_on, 0);
  EXPECT_EQ(h.online_off, 0);
  EXPECT_EQ(h.offline_on + h.offline_off, 0);
}
