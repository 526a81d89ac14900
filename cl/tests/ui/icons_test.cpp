// Icon files (written here with QImageWriter), tray images and saving data
// through the save dialog that the test's modal hook answers.
#include "app.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "forms/icons.h"
#include "forms/modal.h"
#include "forms/picture_cache.h"
#include "forms/window_kit.h"
#include "platform/fake/folders_fake.h"
#include "list_pictures.h"
#include "testsupport.h"
#include "ui/discussions/ArticleTree.h"
#include "ui/main/FriendRows.h"

#include <QImageWriter>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace cl;

namespace {

class Icons : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        folders.data_dir = dir.file("data") + "/";
        folders.program_dir = dir.file("program") + "/";
        platform::make_private_folder(folders.data_dir);
        platform::make_private_folder(folders.program_dir);
        platform::set_folders(&folders);
        TrayImagesReset();
        TMain_Menu::ClearNotices();
    }
    void TearDown() override {
        // The application's icon goes with the test that loaded it.
        LoadAppIcon(dir.file("none.ico"));
        QApplication::setWindowIcon(QIcon());
        platform::set_folders(nullptr);
        SetModalHook(nullptr);
        TrayImagesReset();
        TMain_Menu::ClearNotices();
    }
    static bool WriteIcon(const std::string& path, QColor colour) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(colour);
        QImageWriter w(QString::fromStdString(path), "ico");
        return w.write(img);
    }
    static QColor Colour(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }
    ktest::TempDir dir;
    platform::FakeFolders folders;
};

std::map<QRgb, int> ColourCounts(const QImage& img) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) counts[img.pixel(x, y)]++;
    return counts;
}

// Drawn, not a filled square: a see-through corner and some shades.
void ExpectDrawn(const QImage& img, QSize size, const std::string& what) {
    ASSERT_FALSE(img.isNull()) << what;
    EXPECT_EQ(img.size(), size) << what;
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << what;
    EXPECT_GE(ColourCounts(img).size(), 4u) << what;
}

const int kTraySizes[] = {16, 22, 24, 32, 48, 64};

}  // namespace

// Every picture built into the program comes at each size it is drawn at.
TEST_F(Icons, BuiltInPicturesAreDrawnAtEverySize) {
    struct Set {
        const char* prefix;
        int count;
        std::vector<QSize> sizes;
    };
    std::vector<QSize> tray;
    for (int s : kTraySizes) tray.emplace_back(s, s);
    const Set sets[] = {{"tray", 12, tray}, {"msg", 9, {QSize(16, 13)}}, {"state", 6, {QSize(16, 16)}}};
    for (const Set& set : sets)
        for (int n = 0; n < set.count; n++) {
            const std::string name = set.prefix + std::to_string(n);
            std::set<std::pair<int, int>> available;
            for (QSize s : BuiltInIcon(name).availableSizes()) available.emplace(s.width(), s.height());
            EXPECT_EQ(available.size(), set.sizes.size()) << name;
            for (QSize s : set.sizes) {
                const std::string size =
                    s.width() == s.height() ? std::to_string(s.width()) : stringf("%dx%d", s.width(), s.height());
                ExpectDrawn(BuiltInPicture(name, size), s, name + "-" + size);
                EXPECT_TRUE(available.count({s.width(), s.height()})) << name << " " << size;
            }
        }
    EXPECT_TRUE(BuiltInIcon("tray12").isNull());
    EXPECT_TRUE(BuiltInPicture("tray0", "17").isNull());
    // The lists' own copies.
    EXPECT_EQ(ui::StateIcons().size(), 6u);
    for (const QImage& i : ui::StateIcons()) EXPECT_EQ(i.size(), QSize(16, 16));
    const std::vector<QPixmap> messages = MessageImages();
    ASSERT_EQ(messages.size(), 10u);
    for (size_t i = 0; i < 9; i++) ExpectDrawn(messages[i].toImage(), QSize(16, 13), "message image " + std::to_string(i));
    EXPECT_EQ(ColourCounts(messages[9].toImage()).size(), 1u) << "image 9 is empty";
}

// A tray picture's face is its state's colour: the most common one at every
// size and the middle pixel at 16. A frame's face colour is its own, so a
// look at the tray tells which frame shows.
TEST_F(Icons, TrayPicturesShowTheirStateColour) {
    const auto& images = TrayImages();
    ASSERT_EQ(images.size(), 12u);
    for (int n = 0; n < 12; n++) {
        const QRgb face = TrayBuiltInColour(n).rgba();
        for (int s : kTraySizes) {
            const QImage img = images[size_t(n)].pixmap(s, s).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(img.size(), QSize(s, s)) << n;
            auto counts = ColourCounts(img);
            counts.erase(0);
            const auto most = std::max_element(counts.begin(), counts.end(),
                                               [](auto& a, auto& b) { return a.second < b.second; });
            ASSERT_NE(most, counts.end()) << n;
            EXPECT_EQ(QColor::fromRgba(most->first), QColor::fromRgba(face)) << n << " at " << s;
            for (int other : {0, 5, 8}) {
                if (other == n) continue;
                EXPECT_EQ(ColourCounts(img).count(TrayBuiltInColour(other).rgba()), 0u)
                    << n << " at " << s << " shows the face of " << other;
            }
        }
        EXPECT_EQ(images[size_t(n)].pixmap(16, 16).toImage().pixelColor(8, 8), TrayBuiltInColour(n)) << n;
    }
}

// The program's icon file beside the programs holds every size, in a form
// both the client's reader and the desktops' know.
TEST_F(Icons, MainIconFileHoldsEverySize) {
    const std::string path = ktest::bin_path("main.ico");
    const std::string bytes = ktest::read_file(path);
    ASSERT_GE(bytes.size(), 6u) << path;
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\1\0", 4));
    auto icon = LoadIcon(path);
    ASSERT_NE(icon, nullptr);
    std::set<int> widths;
    for (QSize s : icon->availableSizes()) widths.insert(s.width());
    EXPECT_EQ(widths, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
    for (int s : widths) ExpectDrawn(icon->pixmap(s, s).toImage().convertToFormat(QImage::Format_ARGB32), QSize(s, s),
                                     "main.ico at " + std::to_string(s));
    folders.program_dir = ktest::bin_dir() + "/";
    LoadIcons(false);
    EXPECT_EQ(AppIconLarge().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(AppIconSmall().availableSizes(), QList<QSize>{QSize(16, 16)});
}

// The row and line pictures beside the programs, read as the lists read
// them: the see-through corner keyed out, the picture at its drawn size.
TEST_F(Icons, ListPictureFilesAreDrawn) {
    for (const auto& f : ktest::list_pictures) {
        auto picture = LoadPicture(ktest::bin_path(f.name));
        ASSERT_NE(picture, nullptr) << f.name;
        ExpectDrawn(picture->image.convertToFormat(QImage::Format_ARGB32), QSize(f.size, f.size), f.name);
    }
}

TEST_F(Icons, TrayFilesReplaceTheirImages) {
    ASSERT_TRUE(WriteIcon(folders.program_dir + "icon0.ico", Qt::red));
    ASSERT_TRUE(WriteIcon(folders.program_dir + "icon2.ico", Qt::cyan));
    // The data folder comes first.
    ASSERT_TRUE(WriteIcon(folders.data_dir + "icon2.ico", Qt::magenta));
    ASSERT_TRUE(ktest::write_file(folders.program_dir + "icon1.ico", "not an icon at all"));
    ASSERT_TRUE(ktest::write_file(folders.program_dir + "icon3.ico", ""));
    LoadIcons(true);
    auto& images = TrayImages();
    ASSERT_EQ(images.size(), 12u);
    EXPECT_EQ(Colour(images[0]), QColor(Qt::red));
    EXPECT_EQ(Colour(images[1]), TrayBuiltInColour(1));
    EXPECT_EQ(Colour(images[2]), QColor(Qt::magenta));
    EXPECT_EQ(Colour(images[3]), TrayBuiltInColour(3));
    EXPECT_EQ(LoadIcon(folders.program_dir + "icon1.ico"), nullptr);
    EXPECT_EQ(LoadIcon(folders.program_dir + "missing.ico"), nullptr);
}

TEST_F(Icons, ApplicationIcon) {
    LoadIcons(false);
    EXPECT_TRUE(AppIconSmall().isNull());
    QWidget window;
    SetWindowIcon(&window);
    EXPECT_TRUE(window.windowIcon().isNull());
    ASSERT_TRUE(WriteIcon(folders.program_dir + "main.ico", Qt::blue));
    StartUpIcons();
    ASSERT_FALSE(AppIconSmall().isNull());
    EXPECT_FALSE(AppIconLarge().isNull());
    EXPECT_EQ(Colour(QApplication::windowIcon()), QColor(Qt::blue));
    SetWindowIcon(&window);
    EXPECT_EQ(Colour(window.windowIcon()), QColor(Qt::blue));
    // A missing file forgets the icons: the built-in one stays.
    LoadAppIcon(folders.program_dir + "gone.ico");
    EXPECT_TRUE(AppIconSmall().isNull());
}

TEST_F(Icons, SaveDataThroughTheDialog) {
    std::vector<ModalQuestion> asked;
    std::string answer = dir.file("saved/Re 10.30 a b.txt");
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q);
        ModalAnswer a;
        if (q.kind == "save") a.text = answer;
        if (q.kind == "question") a.result = 1;
        return a;
    });
    SaveData(nullptr, "Re: 10:30 a\\b.txt", "body");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Re 1030 ab.txt");
    EXPECT_EQ(asked[1].kind, "question");
    EXPECT_NE(asked[1].text.find("does not exist. Do you want to create it?"), std::string::npos);
    EXPECT_EQ(ktest::read_file(answer), "body");
    EXPECT_TRUE(TMain_Menu::Notices().empty());

    // Cancelled: nothing is written.
    answer.clear();
    asked.clear();
    SaveData(nullptr, "x.txt", "body");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(TMain_Menu::Notices().empty());

    // A path that cannot be written: the notice.
    ASSERT_TRUE(ktest::write_file(dir.file("file"), "x"));
    answer = dir.file("file/under.txt");
    SaveData(nullptr, "x.txt", "body");
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].caption, "Failed to Save File");
}

// A title from outside suggests its last name component only, and a save
// never goes over a file that is there: the new one is " (2)".
TEST_F(Icons, SaveDataSuggestsABaseNameAndNeverOverwrites) {
    std::vector<std::string> suggested;
    const std::string answer = dir.file("a.txt");
    SetModalHook([&](const ModalQuestion& q) {
        ModalAnswer a;
        if (q.kind == "save") {
            suggested.push_back(q.text);
            a.text = answer;
        }
        return a;
    });
    const struct {
        const char* title;
        const char* suggested;
        const char* file;
    } cases[] = {
        {"../../.profile", "profile", "a.txt"},
        {"up/../x\x01y.doc", "xy.doc", "a (2).txt"},
        {"..", "attachment", "a (3).txt"},
    };
    for (const auto& c : cases) {
        SaveData(nullptr, c.title, c.title);
        EXPECT_EQ(suggested.back(), c.suggested) << c.title;
        EXPECT_EQ(ktest::read_file(dir.file(c.file)), c.title);
    }
    EXPECT_TRUE(TMain_Menu::Notices().empty());
}
