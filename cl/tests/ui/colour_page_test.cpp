// The colour scheme group of the real preferences window, offscreen: an
// edit of "Windows Default" lands in "Custom", Apply tells a change only when
// a colour changed and always rewrites ColorSchemes.txt, the picture preview
// waits for a 2-second pause yet Apply takes the last typed tint, tints are
// held to -100..100, and a restore of the defaults that is cancelled leaves
// the schemes in force and their file alone.
#include "app.h"
#include "core/colors.h"
#include "core/config.h"
#include "core/local_prefs.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/looks.h"
#include "forms/colorpage.h"
#include "forms/modal.h"
#include "forms/pictures.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "core/folders.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "forms/fonts.h"
#include "forms/layout.h"
#include "forms/wutil.h"
#include "lang_env.h"
#include "testsupport.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsMessages.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QAbstractButton>
#include <QLineEdit>
#include <QComboBox>
#include <gtest/gtest.h>
#include <vector>

using namespace cl;

namespace {

class ColourPage : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        PrefsReset();
        TMain_Menu::SetLocalPrefsBlock(&block);
        TLogin::PendingCallsInit();
        user = dir.file("ColorSchemes.txt");
        shipped = dir.file("ColorSchemes.default");
        w = ui::PreferencesWindow();
        for (ui::PrefsPageGroup* group : w->groups)
            if (auto* m = dynamic_cast<ui::MessagePages*>(group)) g = m;
        ASSERT_NE(g, nullptr);
        s = &g->scheme;
    }
    void TearDown() override {
        SetModalHook(nullptr);
        ColorSchemeCancel();
        ui::FreePreferencesWindow();
        TLogin::PendingCallsDestroy();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        GetBackgroundImageInfo() = BackgroundImageType{};
        PicturesReset();
        ColorSchemeReset();
        PrefsReset();
    }
    void Start(const std::string& user_text, const std::string& shipped_text) {
        if (!user_text.empty()) {
            ASSERT_TRUE(ktest::write_file(user, user_text));
        }
        if (!shipped_text.empty()) {
            ASSERT_TRUE(ktest::write_file(shipped, shipped_text));
        }
        ColorSchemeInit(user, shipped);
        g->Fill();
    }
    void RunSoon() {
        for (int i = 0; i < 5 && TLogin::PendingCallsCount() > 0; i++) TLogin::PendingCallsTimerCall();
    }
    void HalfSeconds(int n) {
        for (int i = 0; i < n; i++) TLogin::CallMeTime();
    }
    // The window at the font size (its own size at the forms' own font, the
    // e2e runs' screen at 22), its texts and fonts applied, filled and on
    // its Appearance page, laid out (widened for that page) and laid out again.
    void OnTheAppearancePageAt(int size) {
        w->resize(size ? 1270 : 632, size ? 1000 : 620);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        w->DoLang(0);
        g->Fill();
        ASSERT_TRUE(w->FocusPage("Appearance"));
        for (int i = 0; i < 3; i++) QApplication::processEvents();
    }
    std::string Applied() const { return ColorSchemesApplied()[ColorSchemeAppliedIndex()].name; }
    std::string Shown() const { return StdStr(s->ColorCombo1->currentText()); }
    // The colour dialog answers with this colour.
    static void ColourAnswer(TColor colour) {
        SetModalHook([colour](const ModalQuestion& q) {
            return q.kind == "colour" ? ModalAnswer{1, std::to_string(colour)} : ModalAnswer{0, ""};
        });
    }

    ktest::TempDir dir;
    std::string user, shipped;
    local_prefs block;
    ui::TPreferencesForm* w = nullptr;
    ui::MessagePages* g = nullptr;
    ColorSchemeControls* s = nullptr;
};

TEST_F(ColourPage, TheGroupSitsOnTheAppearancePageWithItsControls) {
    Start("", "");
    QWidget* sheet = ui::PrefsSheet(w, "TaskBarIconsPage");
    ASSERT_NE(sheet, nullptr);
    for (const char* name : {"ColorBox", "ColorCombo1", "ColorCombo2", "ColorPanel", "BackgroundImageCheckbox",
                             "BackgroundImageFileName", "BackgroundImageBrowse", "a_red", "bi_green", "t_blue",
                             "ApplyTextImage", "TileCheckbox", "ColorRestoreDefaultsButton"})
        EXPECT_NE(sheet->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(s->ColorCombo2->count(), kColorEntries);
    EXPECT_EQ(StdStr(s->ColorCombo2->itemText(18)), "Offline Users");
    const std::string caption = StdStr(s->ImageAdjustCheckbox->text());
    EXPECT_EQ(caption.rfind("Adjust Image: Red", 0), 0u) << caption;
    EXPECT_EQ(StdStr(s->a_red->text()), "+0");
    // Without a picture the picture's controls are off.
    EXPECT_FALSE(s->BackgroundImageFileName->isEnabled());
    EXPECT_FALSE(s->a_red->isEnabled());

    // The entry list draws each entry's colour in its swatch.
    QImage canvas(120, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        ColorEntryDrawItem(s->ColorCombo2, p, 6, QRect(0, 0, 120, 20), false);
    }
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(255, 0, 0)) << "Important Text is red";
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(0, 0, 0)) << "the swatch is framed in black";
}

// At the forms' own font the group keeps its designed rows; at size 22 each
// row is as high as its text needs, no row reaches into the next and the
// group, which the page lays out, holds them all below its title.
TEST_F(ColourPage, TheGroupsRowsGrowWithTheFontAtSize22) {
    cltest::FontSizeScope fonts;
    Start("", "");
    w->resize(700, 900);
    FontFixForm(w);
    const ColorSchemeControls& c = *s;
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        w->DoLang(0);
        g->Fill();
        const std::vector<std::vector<QWidget*>> rows = {
            {c.ColorCombo1, g->ColorRestoreDefaultsButton},
            {c.ColorCombo2, c.ColorPanel},
            {c.BackgroundImageCheckbox, c.BackgroundImageFileName, c.BackgroundImageBrowse},
            {c.ImageAdjustCheckbox, c.a_red, c.a_green, c.a_blue},
            {c.ButtonImageCheckbox, c.bi_red, c.bi_green, c.bi_blue},
            {c.TextAdjustCheckbox, c.t_red, c.t_green, c.t_blue},
            {c.ApplyTextImage},
            {c.TileCheckbox}};
        if (size == 0) {
            EXPECT_EQ(c.ColorCombo1->geometry().top(), 20);
            EXPECT_EQ(c.ColorCombo1->height(), 21);
            EXPECT_EQ(c.BackgroundImageBrowse->geometry().top(), 78);
            EXPECT_EQ(c.a_red->geometry().top(), 110);
            // The text areas' long caption takes a second line: the row is a line higher.
            const int line = c.ApplyTextImage->fontMetrics().height();
            EXPECT_EQ(c.ApplyTextImage->geometry().top(), 190);
            EXPECT_EQ(c.ApplyTextImage->height(), 17 + line);
            EXPECT_EQ(c.TileCheckbox->geometry().top(), 212 + line);
            EXPECT_EQ(c.TileCheckbox->height(), 17);
            EXPECT_EQ(c.ColorBox->height(), 236 + line);
            continue;
        }
        ASSERT_GT(c.ColorCombo1->fontMetrics().height(), 20) << "the size reached the group";
        int above = c.ColorBox->fontMetrics().height();  // the title
        for (const auto& row : rows) {
            int bottom = 0;
            for (QWidget* control : row) {
                const std::string name = StdStr(control->objectName());
                EXPECT_GE(control->height(), control->fontMetrics().height()) << name;
                EXPECT_GE(control->y(), above) << name;
                bottom = std::max(bottom, control->y() + control->height());
            }
            above = bottom;
        }
        EXPECT_LE(above, c.ColorBox->height());
        EXPECT_GE(c.ColorBox->minimumHeight(), above);
        QApplication::processEvents();
        EXPECT_GE(c.ColorBox->height(), above) << "the page's layout keeps the grown group";
    }
}

// A caption that wraps is whole when its lines fit the height it has and no
// word of it is wider than its lines may be.
void ExpectWholeWrappedCaption(const ICheckBox* box) {
    const QRect lines = box->CaptionRect();
    EXPECT_LE(box->CaptionHeight(), lines.height()) << "every line of the caption shows";
    EXPECT_GT(box->CaptionHeight(), box->fontMetrics().height()) << "the caption takes more than one line";
    for (const QString& word : box->text().split(' '))
        EXPECT_LE(box->fontMetrics().horizontalAdvance(word), lines.width()) << StdStr(word);
    EXPECT_LE(lines.right(), box->rect().right());
}

// At the forms' own font and at size 22 nothing in the group is cut: each
// button and check box at least as wide as its caption needs (the long
// caption of the text areas' check box in lines across the group, the rows
// below it lower), each combo as its items, every control inside the group;
// the combos end 5 pixels before their buttons, which end at the group's
// right margin; the page keeps the group at that width. The window lies in
// the screen's work area and the group is reached whole on the page, in its
// view or scrolled to.
TEST_F(ColourPage, NothingInTheGroupIsCutAtSize22) {
    cltest::FontSizeScope fonts;
    Start("", "");
    w->show();
    FontFixForm(w);
    const ColorSchemeControls& c = *s;
    IButton* restore = g->ColorRestoreDefaultsButton;
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        ASSERT_NO_FATAL_FAILURE(OnTheAppearancePageAt(size));
        const QRect group = c.ColorBox->rect();
        for (QWidget* control : c.ColorBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QLineEdit*>(control))
                continue;
            const std::string name = StdStr(control->objectName());
            EXPECT_TRUE(group.contains(control->geometry())) << name << " inside the group";
            if (qobject_cast<QComboBox*>(control)) {
                EXPECT_GE(control->width(), ComboBoxWidth(control)) << name;
            } else if (control == c.ApplyTextImage) {
                ExpectWholeWrappedCaption(c.ApplyTextImage);
            } else if (qobject_cast<QAbstractButton*>(control)) {
                EXPECT_GE(control->width(), ControlFitWidth(control)) << name;
            }
        }
        EXPECT_GE(c.TileCheckbox->y(), c.ApplyTextImage->y() + c.ApplyTextImage->height())
            << "the last row below the wrapped caption";
        // The window inside the screen's work area, and the group reached
        // whole on the page: in its view at the forms' own font, where the
        // window has room; at size 22, wider than the screen leaves the
        // page, each of its edges in view once the page is scrolled to it.
        // The window as the fits place it: no window manager frames the
        // offscreen platform's windows, which Qt gives margins all the same.
        const QRect frame(FrameCorner(w), w->size().grownBy(WindowFrame(w)));
        EXPECT_TRUE(w->screen()->availableGeometry().contains(frame))
            << "window at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        auto* area = qobject_cast<QScrollArea*>(c.ColorBox->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr) << "the page's column scrolls";
        QWidget* view = area->viewport();
        auto group_in_view = [&] {
            return QRect(c.ColorBox->parentWidget()->mapTo(view, c.ColorBox->geometry().topLeft()),
                         c.ColorBox->size());
        };
        QScrollBar* across = area->horizontalScrollBar();
        across->setValue(across->minimum());
        EXPECT_GE(group_in_view().left(), 0) << "its left edge in view";
        across->setValue(across->maximum());
        EXPECT_LE(group_in_view().right(), view->rect().right()) << "its right edge in view";
        EXPECT_LE(across->maximum(), std::max(0, c.ColorBox->width() + c.ColorBox->x() - view->width()))
            << "nothing to scroll to beyond the group";
        across->setValue(across->minimum());
        if (!size) {
            EXPECT_EQ(across->maximum(), 0) << "all of it in view";
            EXPECT_GE(w->width(), 632) << "widened for the page only as far as it needs";
            EXPECT_LE(w->width(), 700);
        } else {
            EXPECT_GT(across->maximum(), 0) << "wider than the screen leaves the page";
            // The tree keeps its rows whole beside the page, which scrolls.
            EXPECT_EQ(w->Panel1->width(), w->last_tree_width + 2 * w->PrefTree->frameWidth())
                << "the tree's rows cut for the page";
        }
        EXPECT_EQ(restore->x() - (c.ColorCombo1->x() + c.ColorCombo1->width()), 5);
        EXPECT_EQ(c.ColorPanel->x() - (c.ColorCombo2->x() + c.ColorCombo2->width()), 5);
        EXPECT_EQ(restore->x() + restore->width(), c.ColorBox->width() - 12);
        EXPECT_EQ(c.ColorPanel->x() + c.ColorPanel->width(), c.ColorBox->width() - 12);
        EXPECT_EQ(restore->width(), ButtonWidth(restore));
        // The page keeps the group at the width its rows need, its buttons where they end.
        EXPECT_EQ(c.ColorBox->minimumWidth(), c.ColorBox->maximumWidth());
        EXPECT_GE(c.ColorBox->width(), 428) << "never narrower than designed";
        if (size) {
            EXPECT_GT(c.ColorBox->width(), 600) << "wider with the font";
        }
    }
}

// The Appearance page's check boxes and labels take the window's font as its
// groups and boxes do, at the forms' own font and at size 22; none of the
// page's controls is then cut or reaches past its parent's right edge.
TEST_F(ColourPage, ThePagesCheckBoxesAndLabelsTakeTheWindowsFont) {
    cltest::FontSizeScope fonts;
    Start("", "");
    w->show();
    FontFixForm(w);
    QWidget* page = ui::PrefsSheet(w, "TaskBarIconsPage");
    ASSERT_NE(page, nullptr);
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        ASSERT_NO_FATAL_FAILURE(OnTheAppearancePageAt(size));
        EXPECT_EQ(page->font(), w->font());
        if (size) {
            ASSERT_GT(w->font().pixelSize(), 20) << "the size reached the window";
        }
        int boxes = 0;
        for (QWidget* control : page->findChildren<QWidget*>()) {
            const std::string name = StdStr(control->objectName());
            if (qobject_cast<ICheckBox*>(control) || qobject_cast<IRadioButton*>(control) ||
                qobject_cast<ILabel*>(control)) {
                EXPECT_EQ(control->font(), page->font()) << name;
                boxes += qobject_cast<ICheckBox*>(control) != nullptr;
            }
            if (!control->isVisible() || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control) ||
                                           qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control)))
                continue;
            QWidget* parent = control->parentWidget();
            EXPECT_LE(control->geometry().right(), parent->rect().right()) << name << " within its parent";
            if (qobject_cast<QAbstractButton*>(control) && control != s->ApplyTextImage) {
                EXPECT_GE(control->width(), ControlFitWidth(control)) << name;
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_GE(control->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
            }
        }
        EXPECT_EQ(boxes, 11) << "the page's five and the colour scheme group's six";
    }
}

TEST_F(ColourPage, AColourChosenOnWindowsDefaultGoesToCustom) {
    Start("", "");
    ASSERT_EQ(Shown(), "Windows Default");
    s->ColorCombo2->setCurrentIndex(6);
    RunSoon();
    ColourAnswer(0x00FF00);
    QTest::mouseClick(s->ColorPanel, Qt::LeftButton);
    RunSoon();
    EXPECT_EQ(Shown(), "Custom");
    EXPECT_EQ(s->ColorPanel->GetBColor(), 0x00FF00);
    EXPECT_EQ(ColorSchemesPreview()[0].colors[6], ColorDefault(6)) << "Windows Default is never edited";
    EXPECT_EQ(ColorGetIndex(6), 255) << "nothing is live before the apply";

    EXPECT_TRUE(ColorSchemeApply());
    EXPECT_EQ(Applied(), "Custom");
    EXPECT_EQ(ColorGetIndex(6), 0x00FF00);
    const std::string text = ktest::read_file(user);
    EXPECT_EQ(text.rfind("*name Custom\ncolors -2147483633 -2147483643 -2147483640 -2147483640 -2147483635 "
                         "-2147483634 65280 ",
                         0),
              0u)
        << text;
}

TEST_F(ColourPage, ApplyTellsOnlyAColourChangeButAlwaysWrites) {
    Start("*name First\ncolors 1 2 3\nname Same\ncolors 1 2 3\nname Other\ncolors 7\n", "");
    ASSERT_EQ(Shown(), "First");
    ASSERT_TRUE(ktest::write_file(user, "stale"));
    EXPECT_FALSE(ColorSchemeApply()) << "nothing changed";
    EXPECT_EQ(ktest::read_file(user).rfind("*name First\n", 0), 0u) << "rewritten all the same";

    struct Row {
        const char* scheme;
        bool changed;
    } rows[] = {{"Same", false}, {"Other", true}, {"Other", false}};
    for (const Row& r : rows) {
        s->ColorCombo1->setCurrentIndex(s->ColorCombo1->findText(r.scheme));
        RunSoon();
        EXPECT_EQ(ColorSchemeApply(), r.changed) << r.scheme;
        EXPECT_EQ(Applied(), r.scheme);
        EXPECT_NE(ktest::read_file(user).find(std::string("*name ") + r.scheme + "\n"), std::string::npos);
    }
}

TEST_F(ColourPage, TintsWaitForAPauseAndApplyTakesTheLastTyped) {
    const std::string picture = dir.file("back.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(100, 100, 100));
    ASSERT_TRUE(image.save(QStr(picture)));
    BackgroundImageType b;
    b.on = true;
    b.name = picture;
    b.adjust[0] = 1;
    GetBackgroundImageInfo() = b;
    Start("", "");
    ASSERT_TRUE(s->a_red->isEnabled());
    ASSERT_NE(PreviewImages().window, nullptr) << "the preview starts from the live picture";

    s->a_red->clear();
    QTest::keyClicks(s->a_red, "25");
    HalfSeconds(2);
    QTest::keyClicks(s->a_red, "0");  // 250: every key pushes the preview back
    HalfSeconds(3);
    EXPECT_EQ(ColorSchemePreviewImages().adjust[1], 0) << "still within 2 seconds of the last key";
    HalfSeconds(2);
    EXPECT_EQ(ColorSchemePreviewImages().adjust[1], 100) << "250 reads as 100";
    EXPECT_EQ(StdStr(s->a_red->text()), "250") << "the box keeps what was typed";

    // Typed just before the apply: the apply takes it, and the text that is
    // no number as 0.
    s->a_green->clear();
    QTest::keyClicks(s->a_green, "-30");
    s->a_blue->clear();
    QTest::keyClicks(s->a_blue, "abc");
    EXPECT_TRUE(ColorSchemeApply()) << "the images changed";
    EXPECT_FALSE(ColorSchemeCancel()) << "the apply took the pending preview";
    const BackgroundImageType& live = GetBackgroundImageInfo();
    EXPECT_EQ(live.adjust[1], 100);
    EXPECT_EQ(live.adjust[2], -30);
    EXPECT_EQ(live.adjust[3], 0);
    EXPECT_EQ(Config.background_image.adjust[2], -30) << "the settings are saved from it";
    EXPECT_NE(LiveImages().window, nullptr);
    // The next fill shows the live values again, held to their range.
    g->Fill();
    EXPECT_EQ(StdStr(s->a_red->text()), "+100");
    EXPECT_EQ(StdStr(s->a_green->text()), "-30");
}

TEST_F(ColourPage, RestoringDefaultsThenCancellingKeepsTheSchemes) {
    Start("*name Mine\ncolors 5\n", "name Plain\ncolors 1\n*name Ocean\ncolors 2\n");
    ASSERT_EQ(Shown(), "Mine");
    const std::string before = ktest::read_file(user);
    std::vector<std::string> asked;
    SetModalHook([&asked](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{1, ""};
    });
    QTest::mouseClick(g->ColorRestoreDefaultsButton, Qt::LeftButton);
    SetModalHook(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("restore all the default color schemes"), std::string::npos);
    EXPECT_EQ(Shown(), "Ocean");
    EXPECT_EQ(s->ColorCombo1->count(), 4) << "Windows Default, Plain, Ocean, Custom";
    EXPECT_EQ(s->ColorCombo1->findText("Mine"), -1);

    w->CancelButtonClick();
    EXPECT_EQ(Applied(), "Mine");
    EXPECT_EQ(ColorGetIndex(0), 5);
    EXPECT_EQ(ktest::read_file(user), before);
    g->Fill();
    EXPECT_EQ(Shown(), "Mine") << "the next fill starts from the schemes in force";
}

}  // namespace
