// Scheme colours and the font choice on widgets.
#include "core/colors.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/looks.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "forms/window_kit.h"
#include "testsupport.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

#include "lang_env.h"

namespace {

class Appearance : public cltest::LangTest {
protected:
    // Any earlier form set the fonts up: these tests start before the first one.
    void SetUp() override {
        LangTest::SetUp();
        cl::FontsReset();
        cl::LooksReset();
    }
    void TearDown() override {
        cl::ColorSchemeReset();
        cl::FontsReset();
        cl::LooksReset();
        LangTest::TearDown();
    }
    // A scheme whose entry n is colour 0x010101 * (n + 1): every entry told apart.
    void InitScheme() {
        std::string colours;
        for (int i = 0; i < cl::kColorEntries; i++) colours += std::to_string(0x010101 * (i + 1)) + " ";
        ASSERT_TRUE(ktest::write_file(dir.file("s.txt"), "*name All\ncolors " + colours + "\n"));
        cl::ColorSchemeInit(dir.file("s.txt"), dir.file("none"));
    }
    static QColor Entry(int n) { return QColor(n + 1, n + 1, n + 1); }
    ktest::TempDir dir;
};

QColor Role(const QWidget* w, QPalette::ColorRole r) { return w->palette().color(QPalette::Active, r); }

TEST_F(Appearance, ApplyColorsGivesEachControlItsRow) {
    cl::TIForm form;
    form.setFont(QFont("DejaVu Sans", 9));
    auto* panel = new cl::IPanel(&form);
    auto* edit = new cl::IEdit(panel);
    auto* memo = new cl::IMemo(&form);
    auto* list = new cl::IListBox(&form);
    auto* button = new cl::IButton(&form);
    auto* combo = new cl::IComboBox(&form);
    auto* plain = new QWidget(&form);
    auto* bar = new cl::IStatusBar(&form);
    // Before start-up built the schemes nothing is coloured.
    cl::ApplyColors(&form);
    EXPECT_NE(Role(edit, QPalette::Base), Entry(1));
    InitScheme();
    cl::ApplyColors(&form);
    EXPECT_EQ(Role(&form, QPalette::Window), Entry(0));
    EXPECT_EQ(Role(&form, QPalette::WindowText), Entry(2));
    EXPECT_EQ(Role(panel, QPalette::Window), Entry(0));
    EXPECT_TRUE(panel->autoFillBackground());
    EXPECT_EQ(Role(edit, QPalette::Base), Entry(1));
    EXPECT_EQ(Role(edit, QPalette::Text), Entry(3));
    EXPECT_EQ(Role(memo, QPalette::Base), Entry(1));
    EXPECT_EQ(Role(memo, QPalette::Text), Entry(2));  // memo text is window text
    EXPECT_EQ(Role(list, QPalette::Highlight), Entry(4));
    EXPECT_EQ(Role(list, QPalette::HighlightedText), Entry(5));
    EXPECT_EQ(Role(button, QPalette::Button), Entry(0));
    EXPECT_EQ(Role(combo, QPalette::Base), Entry(1));
    EXPECT_EQ(combo->Color, 0x010101 * 2);
    EXPECT_EQ(combo->HighlightColor, 0x010101 * 5);
    EXPECT_EQ(combo->HighlightTextColor, 0x010101 * 6);
    EXPECT_EQ(combo->DisabledTextColor, 0x010101 * 8);
    EXPECT_EQ(edit->Color, 0x010101 * 2);
    EXPECT_EQ(bar->Color, 0x010101 * 1);
    EXPECT_EQ(Role(bar, QPalette::WindowText), Entry(2));
    EXPECT_EQ(button->BackgroundColor, 0x010101 * 1);
    EXPECT_EQ(button->FontColor, 0x010101 * 3);
    // Controls of a form take the form's font; the form keeps its own.
    EXPECT_EQ(edit->font(), form.font());
    EXPECT_EQ(button->font(), form.font());
    EXPECT_FALSE(plain->autoFillBackground());  // no row of its own
    // A combo box over a text-area picture takes the picture's average colour.
    cl::SetTextAreaPictureColour(false, true, 0x00336699);
    cl::ApplyColors(&form);
    EXPECT_EQ(Role(combo, QPalette::Base), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(combo->Color, 0x00336699);
    EXPECT_EQ(Role(edit, QPalette::Base), Entry(1));
    cl::SetTextAreaPictureColour(false, false, 0);
}

TEST_F(Appearance, AControlOutsideAFormKeepsItsFont) {
    InitScheme();
    QWidget top;
    top.setFont(QFont("DejaVu Sans", 20));
    auto* edit = new cl::IEdit(&top);
    QFont own = edit->font();
    cl::ApplyColors(&top);
    EXPECT_EQ(edit->font(), own);
    EXPECT_EQ(Role(edit, QPalette::Base), Entry(1));
}

TEST_F(Appearance, FontHeights) {
    cl::SetFontSize(10);  // the offscreen screen has 96 dpi
    EXPECT_EQ(cl::GetFontSize(), -13);
    EXPECT_TRUE(cl::CustomFontsEnabled());
    EXPECT_FALSE(cl::ResetFontSize());
    cl::SetFontSize(0);
    EXPECT_FALSE(cl::CustomFontsEnabled());
    EXPECT_EQ(cl::GetFontSize(), cl::SystemFontHeight());
    EXPECT_FALSE(cl::ResetFontSize());
    // The first form sets the fonts up; every form then gets the height.
    cl::SetDefaultFont("DejaVu Sans Mono");
    cl::SetDefaultFontSize(10);
    cl::TIForm first, second;
    cl::FontFixForm(&first);
    cl::FontFixForm(&second);
    EXPECT_EQ(second.font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(second.font().pixelSize(), 13);
    EXPECT_EQ(first.font(), second.font());
}

TEST_F(Appearance, StatusBarHeights) {
    cl::IStatusBar bar;
    cl::status_fix_font(&bar);
    EXPECT_EQ(bar.height(), 20);
    cl::SetFontSize(10);
    cl::status_fix_font(&bar);
    EXPECT_EQ(bar.height(), 23);
    EXPECT_EQ(bar.font().pixelSize(), 13);
}

TEST_F(Appearance, FontPickers) {
    cl::IComboBox names, sizes;
    const auto& installed = cl::InstalledFonts();
    ASSERT_FALSE(installed.empty());
    cl::FillFonts(nullptr, &names, &sizes, installed.back(), 12);
    ASSERT_EQ(names.count(), static_cast<int>(installed.size()) + 1);
    EXPECT_EQ(names.itemText(0).toStdString(), "Default") << "the system's font, named for no one system";
    EXPECT_EQ(names.currentIndex(), static_cast<int>(installed.size()));
    EXPECT_EQ(sizes.count(), 17);
    EXPECT_EQ(sizes.currentText().toStdString(), "12");
    std::string name;
    int size = -1;
    cl::ParseFonts(&names, &sizes, name, size);
    EXPECT_EQ(name, installed.back());
    EXPECT_EQ(size, 12);
    cl::FillFonts(nullptr, &names, &sizes, "", 13);
    EXPECT_EQ(names.currentIndex(), 0);
    EXPECT_EQ(sizes.currentIndex(), 0);
    cl::ParseFonts(&names, &sizes, name, size);
    EXPECT_EQ(name, "");
    EXPECT_EQ(size, 0);
    // A choice saved by an older version under the former name is the system's font too.
    names.setEditable(true);
    names.setEditText("Windows Default");
    cl::ParseFonts(&names, &sizes, name, size);
    EXPECT_EQ(name, "");
    // The fixed-width picker: the fixed families only, the default one for no name.
    cl::FillFonts(nullptr, &names, &sizes, "", 0, true);
    EXPECT_EQ(names.count(), static_cast<int>(cl::FixedWidthFonts().size()));
    EXPECT_EQ(names.currentText().toStdString(), "DejaVu Sans Mono");
    std::string wanted = "DejaVu Sans";
    EXPECT_FALSE(cl::CheckFixedWidthFontName(wanted));
    EXPECT_EQ(wanted, "DejaVu Sans Mono");
}

}  // namespace
