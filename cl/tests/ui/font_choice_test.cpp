// The font choice, its sources and its application; installed font files;
// the item colours of lists and combo boxes.
#include "DComponents/IControls.h"
#include "core/colors.h"
#include "core/config.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "forms/pictures.h"
#include "forms/window_kit.h"
#include "DComponents/TIForm.h"
#include "testsupport.h"

#include <QFontDatabase>
#include <QTextEdit>
#include <QToolTip>
#include <cstdlib>
#include <gtest/gtest.h>

#include "lang_env.h"

namespace {

// A font the tests' own font set (cl/tests/fonts/fonts.conf) does not hold
// under this name; it comes with fonts-dejavu-extra (scripts/packages).
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";

class FontChoice : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        // Any earlier form set the fonts up: these tests start before the first one.
        cl::FontsReset();
        cl::LooksReset();
        cl::LogReset();
        cl::LogSetPath(dir.file("log.txt"));
        cl::LogBegin(true);
        cl::LogSetLevel(3);
        // No connection settings read yet, unless a test reads them.
        saved_config = {cl::Config.created, cl::Config.default_font_name, cl::Config.default_font_size};
        cl::Config.created = false;
    }
    void TearDown() override {
        cl::Config.created = saved_config.created;
        cl::Config.default_font_name = saved_config.name;
        cl::Config.default_font_size = saved_config.size;
        cl::LogReset();
        cl::TLogin::self().LoggedIn = false;
        cl::SetPreferencesFormExists(false);
        cl::PreferencesFonts() = {};
        cl::PrefsReset();
        cl::ColorSchemeReset();
        cl::PicturesReset();
        cl::FontsReset();
        cl::LooksReset();
        LangTest::TearDown();
    }
    struct {
        bool created;
        std::string name;
        int size;
    } saved_config{};
    std::string Log() {
        cl::LogClose();
        return ktest::read_file(dir.file("log.txt"));
    }
    ktest::TempDir dir;
};

// Copied into $XDG_DATA_HOME/fonts once and registered; a second copy is
// refused without registering; in place, the file itself is registered.
TEST_F(FontChoice, InstallFontCopiesOnceIntoTheUsersFontFolder) {
    const std::string target = std::string(std::getenv("XDG_DATA_HOME")) + "/fonts/DejaVuSansCondensed.ttf";
    ASSERT_TRUE(ktest::file_exists(kFontFile)) << kFontFile << " is missing: it comes with the package "
                                               << "fonts-dejavu-extra, which scripts/setup installs";
    EXPECT_EQ(cl::UserFontsFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/fonts");
    EXPECT_TRUE(cl::InstallFont(kFontFile, true));
    EXPECT_EQ(ktest::read_file(target), ktest::read_file(kFontFile));
    EXPECT_FALSE(cl::InstallFont(kFontFile, true));
    EXPECT_TRUE(cl::InstallFont(target, false));
    EXPECT_FALSE(cl::InstallFont(dir.file("missing.ttf"), true));
    // Not a font: copied, but nothing registers.
    ASSERT_TRUE(ktest::write_file(dir.file("junk.ttf"), "not a font"));
    EXPECT_FALSE(cl::InstallFont(dir.file("junk.ttf"), true));
    const std::string log = Log();
    EXPECT_NE(log.find("InstallFont(" + std::string(kFontFile) + ",1)"), std::string::npos);
    EXPECT_NE(log.find("font already exists(" + target + ")"), std::string::npos);
    EXPECT_NE(log.find("copy failed"), std::string::npos);
    EXPECT_NE(log.find("addfont failed"), std::string::npos);
}

// Before a login, the connection settings' saved font is the choice while
// their dialog is not shown, as it is while it is: the login window and the
// new account window take it from the start.
TEST_F(FontChoice, TheSavedConnectionSettingsChooseBeforeALogin) {
    cl::SetDefaultFont("DejaVu Sans");
    cl::SetDefaultFontSize(9);
    EXPECT_EQ(cl::GetCurrentFontName(), "DejaVu Sans") << "before the settings are read: the installation's";
    EXPECT_EQ(cl::GetCurrentFontSize(), 9);
    cl::Config.created = true;
    cl::Config.default_font_name = "DejaVu Serif";
    cl::Config.default_font_size = 16;
    EXPECT_EQ(cl::GetCurrentFontName(), "DejaVu Serif");
    EXPECT_EQ(cl::GetCurrentFontSize(), 16);
    cl::TIForm form;
    cl::FontFixForm(&form);
    EXPECT_TRUE(cl::FontChangeCheck());
    EXPECT_EQ(cl::GetFontSize(), -21) << "16 points at 96 dpi";
    cl::FontFixForm(&form);
    EXPECT_EQ(form.font().family(), "DejaVu Serif");
    EXPECT_EQ(form.font().pixelSize(), 21);
}

// Before the first form nothing is checked; then the defaults, and while a
// user is logged in the preferences' boxes, are the choice: a change is
// applied once, to every window, and the second font follows its own name.
TEST_F(FontChoice, AChangedChoiceIsAppliedOnce) {
    EXPECT_FALSE(cl::FontChangeCheck());
    cl::SetDefaultFont("DejaVu Sans");
    cl::TIForm form;
    cl::FontFixForm(&form);
    int refreshes = 0;
    cl::lang_set_created(1);
    int id = cl::LangWindowAdd(cl::LangWindowKind::kOther, [&] { refreshes++; });
    // FontsInit applied the defaults: nothing changed.
    EXPECT_FALSE(cl::FontChangeCheck());
    EXPECT_EQ(cl::GetCurrentFontName(), "DejaVu Sans");
    cl::TLogin::self().LoggedIn = true;
    cl::SetPreferencesFormExists(true);
    cl::PreferencesFonts() = {"DejaVu Sans", "DejaVu Sans Mono", 12, 9};
    EXPECT_EQ(cl::GetCurrentFont2Name(), "DejaVu Sans Mono");
    EXPECT_TRUE(cl::FontChangeCheck());
    EXPECT_FALSE(cl::FontChangeCheck());
    cl::LangWindowRemove(id);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(cl::GetFontSize(), -16);  // 12 points at 96 dpi
    EXPECT_EQ(QToolTip::font().family(), "DejaVu Sans");
    // A message text view: the second font while its preference is on.
    cl::Prefs().SetCheckByName("im_fixed_font", false);
    cl::Prefs().SetCheckByName("disc_fixed_font", false);
    EXPECT_EQ(cl::GetPrefFont(1).family(), "DejaVu Sans");
    EXPECT_EQ(cl::GetPrefFont(1).pointSize(), 12);
    cl::Prefs().SetCheckByName("im_fixed_font", true);
    EXPECT_EQ(cl::GetPrefFont(1).family(), "DejaVu Sans Mono");
    EXPECT_EQ(cl::GetPrefFont(1).pointSize(), 9);
    EXPECT_EQ(cl::GetPrefFont(2).family(), "DejaVu Sans");
    EXPECT_EQ(cl::GetMessageFont().family(), "DejaVu Sans");
    // Logged out: the installation's defaults again.
    cl::TLogin::self().LoggedIn = false;
    EXPECT_EQ(cl::GetCurrentFont2Name(), "DejaVu Sans");
    EXPECT_EQ(cl::GetCurrentFontSize(), 0);
}

// The text already in a rich-text view takes the font's face and size.
TEST_F(FontChoice, RichTextTakesTheFontForAllItsText) {
    cl::SetDefaultFont("DejaVu Sans Mono");
    cl::SetDefaultFontSize(14);
    cl::TIForm form;
    cl::FontFixForm(&form);
    ASSERT_TRUE(cl::FontChangeCheck());
    QTextEdit view;
    view.setHtml("<span style='font-family:DejaVu Sans; font-size:30pt'>old</span> text");
    cl::FontsFixRichEdit(&view);
    QTextCursor c(view.document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(c.charFormat().font().pointSize(), 14);
    EXPECT_NE(Log().find("yHeight was"), std::string::npos);
}

// Item colours: selected ones, else the text area's; an unfocused list that
// hides its selection shows it unselected. The combo box's item background
// is its own (a picture when it has one).
TEST_F(FontChoice, ItemColours) {
    ASSERT_TRUE(ktest::write_file(dir.file("s.txt"), "*name Test\ncolors 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"));
    cl::ColorSchemeInit(dir.file("s.txt"), dir.file("none"));
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    cl::CanvasColorFix(p, true);
    const QColor selected_brush = p.brush().color(), selected_pen = p.pen().color();
    EXPECT_EQ(selected_brush, cl::QColorOf(cl::ColorLookup(cl::clHighlight)));
    EXPECT_EQ(selected_pen, cl::QColorOf(cl::ColorLookup(cl::clHighlightText)));
    cl::CanvasColorFix(p, false);
    EXPECT_EQ(p.brush().color(), cl::QColorOf(cl::ColorLookup(cl::clWindow)));
    EXPECT_EQ(p.pen().color(), cl::QColorOf(cl::ColorGetIndex(3)));
    cl::IListBox list;
    list.HideSelection = true;
    cl::ListBoxColorFix(p, true, &list, img.rect());
    EXPECT_EQ(p.brush().color(), cl::QColorOf(cl::ColorLookup(cl::clWindow)));
    EXPECT_EQ(img.pixel(5, 5), p.brush().color().rgb());
    list.HideSelection = false;
    cl::ListBoxColorFix(p, true, &list, img.rect());
    EXPECT_EQ(p.brush().color(), selected_brush);
    cl::IComboBox box;
    cl::DPicture picture;
    picture.image = QImage(2, 2, QImage::Format_RGB32);
    picture.image.fill(qRgb(0, 200, 0));
    box.BImage = &picture;
    cl::ComboColorFix(p, true, &box, img.rect());
    EXPECT_EQ(p.pen().color(), selected_pen);
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 200, 0));
}

// A change of the live settings in place rebuilds the live pictures, saves
// the settings file and re-applies the windows.
TEST_F(FontChoice, BackgroundImageManualChange) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(51, 102, 153));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("back.bmp")), "BMP"));
    cl::ColorSchemeInit(dir.file("none"), dir.file("none"));
    cl::BackgroundImageType b;
    cl::ParseBackgroundImage(b, "1 " + dir.file("back.bmp"));
    cl::ColorSchemeSetImages(b);
    ASSERT_NE(cl::ColorSchemeBackgroundImage(), nullptr);
    int refreshes = 0;
    cl::lang_set_created(1);
    int id = cl::LangWindowAdd(cl::LangWindowKind::kOther, [&] { refreshes++; });
    cl::GetBackgroundImageInfo().on = false;
    cl::BackgroundImageManualChange();
    cl::LangWindowRemove(id);
    EXPECT_EQ(cl::ColorSchemeBackgroundImage(), nullptr);
    EXPECT_EQ(refreshes, 1);
    std::string ini;
    ASSERT_TRUE(cl::LoadFile(cl::Config.GetIniName(), ini));
    EXPECT_NE(ini.find("background_image 0 " + dir.file("back.bmp")), std::string::npos);
}

}  // namespace
