// Icon files (written here with QImageWriter), tray images and saving data
// through the save dialog that the test's modal hook answers.
#include "app.h"
#include "core/main_calls.h"
#include "forms/icons.h"
#include "forms/modal.h"
#include "forms/window_kit.h"
#include "platform/fake/folders_fake.h"
#include "testsupport.h"

#include <QImageWriter>
#include <gtest/gtest.h>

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

}  // namespace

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
