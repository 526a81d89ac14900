// Picture sets from the background image settings and their application.
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/TIForm.h"
#include "core/colors.h"
#include "core/looks.h"
#include "forms/pictures.h"
#include "ui/talk/MivraTalk.h"
#include "testsupport.h"

#include <QImage>
#include <QSplitter>
#include <cstdio>

#include "lang_env.h"

namespace {

class Pictures : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(51, 102, 153));
        ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        cl::ColorSchemeInit(dir.file("none"), dir.file("none"));
    }
    void TearDown() override {
        cl::PicturesReset();
        cl::LooksReset();
        cl::ColorSchemeReset();
        LangTest::TearDown();
    }
    cl::BackgroundImageType Settings() const {
        cl::BackgroundImageType b;
        cl::ParseBackgroundImage(b, "1 " + path);
        return b;
    }
    // Tiled: every bar, wherever it lies, is covered by the pattern.
    cl::BackgroundImageType Tiled() const {
        cl::BackgroundImageType b = Settings();
        b.tile = true;
        return b;
    }
    ktest::TempDir dir;
    std::string path = dir.file("back.bmp");
    // The live set of the picture with a text-area copy.
    static void MakeLiveWithText(const cl::BackgroundImageType& settings) {
        cl::BackgroundImageType b = settings;
        b.apply_to_text = true;
        cl::ColorSchemeSetImages(b);
    }
};

TEST_F(Pictures, TheLiveSetAndTheBlackTextRules) {
    MakeLiveWithText(Settings());
    const auto& live = cl::LiveImages();
    ASSERT_NE(live.window, nullptr);
    ASSERT_NE(live.text_area, nullptr);  // untinted, its average the text-area colour
    EXPECT_EQ(live.text_area_colour, 0x996633);
    EXPECT_EQ(live.button, live.window.get());  // no button copy: the window picture
    EXPECT_EQ(live.highlight, live.button);
    EXPECT_EQ(cl::ColorWindowText(), 0);
    EXPECT_EQ(cl::ColorTextAreaText(), 0);
    // Applied: the form, the edit and the combo box (the picture's average colour).
    cl::TIForm form;
    auto* edit = new cl::IEdit(&form);
    auto* combo = new cl::IComboBox(&form);
    cl::ApplyTransparencyAndBackgroundImage(&form);
    EXPECT_EQ(form.BackgroundPicture, live.window.get());
    EXPECT_EQ(edit->BImage, live.text_area.get());
    EXPECT_EQ(combo->Color, 0x996633);
    // The controller's form keeps no pictures.
    cl::TIForm main;
    main.setObjectName("Main");
    cl::ApplyTransparencyAndBackgroundImage(&main);
    EXPECT_EQ(main.BackgroundPicture, nullptr);
}

TEST_F(Pictures, EqualSettingsReuseAndAnEmptyNameGivesNone) {
    cl::BackgroundImageType b = Settings();
    b.adjust[0] = 1;
    b.adjust[1] = -100;  // red darkened to black
    cl::ColorSchemeSetImages(b);
    ASSERT_NE(cl::LiveImages().window, nullptr);
    EXPECT_EQ(cl::LiveImages().window->image.pixelColor(0, 0), QColor(0, 102, 153));
    // The preview set of equal settings copies the live pictures: the file is not read again.
    std::remove(path.c_str());
    cl::BackgroundImageDataInit(cl::PreviewImages(), b, true);
    ASSERT_NE(cl::PreviewImages().window, nullptr);
    EXPECT_EQ(cl::PreviewImages().window->image.pixelColor(0, 0), QColor(0, 102, 153));
    cl::DPicture* kept = cl::LiveImages().window.get();
    cl::ColorSchemeSetImages(b);  // the same settings: nothing rebuilt
    EXPECT_EQ(cl::LiveImages().window.get(), kept);
    cl::BackgroundImageType none;
    none.on = 1;
    cl::ColorSchemeSetImages(none);
    EXPECT_EQ(cl::LiveImages().window, nullptr);
    EXPECT_EQ(cl::ColorSchemeBackgroundImage(), nullptr);
    EXPECT_EQ(cl::ColorWindowText(), cl::clWindowText);
}

TEST_F(Pictures, TwoAdjustNumbersKeepTheOtherFields) {
    cl::BackgroundImageType b = Settings();
    b.adjust[5] = 7;
    b.tile = true;
    cl::ParseBackgroundAdjust(b, "1 -20");
    EXPECT_EQ(b.adjust[0], 1);
    EXPECT_EQ(b.adjust[1], -20);
    EXPECT_EQ(b.adjust[5], 7);
    EXPECT_TRUE(b.tile);
    cl::ParseBackgroundImage(b, "1");
    EXPECT_EQ(b.name, path);
}

TEST_F(Pictures, ContainersListsAndHeadersTakeTheirPicturesAndLoseThemWithTheSet) {
    MakeLiveWithText(Settings());
    const auto& live = cl::LiveImages();
    ASSERT_NE(live.window, nullptr);
    cl::TIForm form;
    auto* panel = new cl::IPanel(&form);
    auto* group = new cl::IGroupBox(panel);  // reached through its parent
    auto* scroll = new cl::IScrollBox(&form);
    auto* sheet = new cl::ITabSheet(&form);
    auto* list = new cl::IListBox(group);
    auto* header = new cl::IHeaderControl(&form);
    header->Sections = {{"Date", 160}, {"From/To", 100}};
    cl::ApplyTransparencyAndBackgroundImage(&form);
    for (auto [name, got] : {std::pair{"panel", panel->BImage}, {"group", group->BImage}, {"scroll", scroll->BImage},
                             {"sheet", sheet->BImage}, {"header", header->BImage}})
        EXPECT_EQ(got, live.window.get()) << name;
    EXPECT_EQ(list->GetBImage(), live.text_area.get());
    EXPECT_EQ(list->GetHImage(), live.highlight);
    // The header draws its sections over the picture.
    EXPECT_EQ(header->Sections[0].Style, cl::hsOwnerDraw);
    EXPECT_EQ(header->Sections[1].Style, cl::hsOwnerDraw);
    // Without a picture set every control is back to none.
    cl::PicturesReset();
    cl::ApplyTransparencyAndBackgroundImage(&form);
    EXPECT_EQ(panel->BImage, nullptr);
    EXPECT_EQ(list->GetBImage(), nullptr);
    EXPECT_EQ(header->BImage, nullptr);
    EXPECT_EQ(header->Sections[0].Style, cl::hsText);
}

// The walk gives every splitter bar the form's picture while one exists, at
// a larger font as at the forms' own: a TSplitter itself, a QSplitter's
// handles, also inside a panel. The bars keep their sizes.
TEST_F(Pictures, SplittersShowTheFormsPictureWhileOneExists) {
    const QColor picture(51, 102, 153);
    cl::TIForm form;
    QFont big = form.font();
    big.setPixelSize(30);
    form.setFont(big);
    form.setGeometry(0, 0, 300, 200);
    auto* bar = new cl::TSplitter(&form);
    bar->setGeometry(0, 40, 300, 6);
    auto* panel = new cl::IPanel(&form);
    panel->setGeometry(0, 60, 300, 140);
    auto* split = new QSplitter(panel);
    split->setGeometry(0, 0, 300, 140);
    split->addWidget(new QWidget);
    split->addWidget(new QWidget);
    split->setHandleWidth(7);
    form.show();
    const QList<int> sizes = split->sizes();
    auto middle = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        return QColor(img.pixel(img.width() / 2, img.height() / 2));
    };
    auto colours = [&] { return std::pair{middle(bar), middle(split->handle(1))}; };
    cl::ApplyTransparencyAndBackgroundImage(&form);  // no picture yet
    EXPECT_NE(colours().first, picture);
    EXPECT_NE(colours().second, picture);
    cl::ColorSchemeSetImages(Tiled());
    ASSERT_NE(cl::LiveImages().window, nullptr);
    cl::ApplyTransparencyAndBackgroundImage(&form);
    EXPECT_EQ(colours().first, picture);
    EXPECT_EQ(colours().second, picture);
    EXPECT_EQ(bar->height(), 6);
    EXPECT_EQ(split->handle(1)->width(), 7);
    EXPECT_EQ(split->sizes(), sizes);
    cl::PicturesReset();
    cl::ApplyTransparencyAndBackgroundImage(&form);
    EXPECT_NE(colours().second, picture);
}

// A window's own refresh reaches its splitter: the talk window's bar between
// the two halves shows the picture once the window is made.
TEST_F(Pictures, TheTalkWindowsSplitterTakesThePictureFromItsRefresh) {
    cl::ColorSchemeSetImages(Tiled());
    ASSERT_NE(cl::LiveImages().window, nullptr);
    cl::TTalk talk;
    talk.resize(500, 420);
    talk.show();
    const QImage img = talk.Splitter1->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QColor(img.pixel(img.width() / 2, img.height() / 2)), QColor(51, 102, 153));
}

}  // namespace
