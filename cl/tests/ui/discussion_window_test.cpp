// The discussion-group window's frame: its menus and their shortcuts and
// check marks, the list height a resize keeps, Esc outside Download All,
// word wrap, the Options menu's subscription items, the layout saved at
// closing and taken by the next window; the rating combos' item drawing,
// its and the article viewer's; and the controller's services that need no
// server. Headless, with a real controller on the test loop.
#include "app.h"
#include "lang_env.h"
#include "testsupport.h"
#include "pixels.h"
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/fonts.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/group_open.h"
#include "core/groups_tab.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/ratings.h"
#include "forms/fonts.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/discussions/Ratings.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class DiscussionWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        net::set_loop(&loop);
        cltest::ResetClient();
        TLogin::PendingCallsInit();
        context = std::make_unique<ClientContext>(CurrentContext());
        main = std::make_unique<TMainForm>(*context);
        block = local_prefs{};
        TMain_Menu::SetLocalPrefsBlock(&block);
        Prefs().SetDefaults();
        SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        TMain_Menu::Groups().clear();
        TMain_Menu::GroupsTabHooks() = {};
        FreeMain_Menu();
        main.reset();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        Prefs().SetDefaults();
        TLogin::PendingCallsDestroy();
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    static group Garden(int gid = 4) {
        group g;
        g.hid = 1;
        g.gid = gid;
        g.title = "Garden Club";
        return g;
    }
    TDiscussionExample* Open(const group& g) {
        TMain::ShowGroupWindow(g, false);
        return TMain::GetGroupWindow(g.hid, g.gid);
    }
    // The body at the forms' own font and at size 22, in the Fusion style with
    // the shipped colour schemes, so windows take their fonts.
    void AtBothFontSizes(const std::function<void(int)>& body) {
        cltest::Fusion();
        const cltest::FormFontsOn fonts_on;
        FontFixForm(main.get());  // the first form: the fonts' base
        for (int size : {0, 22}) {
            SCOPED_TRACE(size);
            SetDefaultFontSize(size);
            FontChangeCheckNow();
            body(size);
        }
    }
    void Close(TDiscussionExample* w) {
        QPointer<TDiscussionExample> closing(w);
        main->CloseWindow(w);
        // The window is freed by a deferred call.
        for (int i = 0; i < 5 && !closing.isNull(); i++) {
            TLogin::PendingCallsTimerCall();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(closing.isNull());
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TMainForm> main;
    local_prefs block;
};

TEST_F(DiscussionWindow, TheMenusCarryTheirShortcutsAndStartFromThePreferences) {
    Prefs().show_read_items = false;
    Prefs().watched_threads_only = true;
    Prefs().expand_threads_on_double_click = true;
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(StdStr(w->windowTitle()), "Discussion - Garden Club");
    for (QAction* menu : w->MainMenu1->actions())
        EXPECT_TRUE(w->MainMenu1->actionGeometry(menu).isValid()) << "every menu on the bar: " << StdStr(menu->text());
    struct shortcut {
        QAction* action;
        const char* keys;
    };
    for (const shortcut& s : std::vector<shortcut>{{w->CheckForNewItemsMenu, "Ctrl+G"},
                                                   {w->GetMoreItemsMenu, "Ctrl+M"},
                                                   {w->DownloadAllMenu, "Ctrl+D"},
                                                   {w->ModifyGroup1, "Ctrl+E"},
                                                   {w->GroupMembers1, "Ctrl+B"},
                                                   {w->MarkAllReadMenu, "Ctrl+Shift+I"},
                                                   {w->ShowUnreadOnlyMenu, "Ctrl+Shift+A"},
                                                   {w->NewPostMenu, "Ctrl+N"},
                                                   {w->ReplyToSenderMenu, "Ctrl+Shift+R"},
                                                   {w->AcceptArticle1, "Ctrl+H"},
                                                   {w->NextArticleMenu, "Ctrl+I"},
                                                   {w->NextThreadMenu, "Ctrl+J"},
                                                   {w->SelectSenderMenu, "Ctrl+U"},
                                                   {w->WordWrapMenu, "Ctrl+W"},
                                                   {w->SaveArticleItem, "Ctrl+S"}})
        EXPECT_EQ(StdStr(s.action->shortcut().toString()), s.keys) << StdStr(s.action->text());
    EXPECT_EQ(StdStr(w->SaveArticleItem->text()), "&Save Article");
    EXPECT_FALSE(w->SaveArticleItem->isEnabled()) << "no article shown yet";
    // Rights start off until a list reply grants them.
    EXPECT_FALSE(w->ModifyGroup1->isEnabled());
    EXPECT_FALSE(w->GroupMembers1->isEnabled());
    EXPECT_FALSE(w->PostMenu->isEnabled());
    EXPECT_FALSE(w->AcceptArticle1->isVisible());
    EXPECT_TRUE(w->ShowUnreadOnlyMenu->isChecked()) << "not show_read_items";
    EXPECT_TRUE(w->WatchedThreadsOnlyMenu->isChecked());
    EXPECT_TRUE(w->ExpandOnDoubleClickMenu->isChecked());
    EXPECT_FALSE(w->UnreadThreadsOnlyMenu->isChecked());
    EXPECT_FALSE(w->ShowIgnoredMenu->isChecked());
    EXPECT_EQ(StdStr(w->ItemCount->text()), "0 Items (0 unread)");
    // The Discussion menu: Download All is offered outside a run only.
    w->Group1Click();
    EXPECT_TRUE(w->DownloadAllMenu->isEnabled());
    Close(w);
}

TEST_F(DiscussionWindow, AShrinkingWindowKeepsTheLowerHalfWhileTheListStaysAbove100) {
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    w->setWindowState(Qt::WindowNoState);
    const int top = w->Tabs->y();
    struct row {
        int height, tabs_before, tabs_after;
    };
    for (const row& r : std::vector<row>{{400, 220, 197}, {300, 220, 220}}) {
        w->Tabs->resize(w->Tabs->width(), r.tabs_before);
        w->resize(w->width(), top - 53 + r.height);  // the rows above the list are the menu bar's
        w->FormResize();
        EXPECT_EQ(w->Tabs->height(), r.tabs_after) << r.height;
    }
    Close(w);
}

TEST_F(DiscussionWindow, EscOutsideDownloadAllChangesNothingAndWordWrapFlips) {
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    loop.run_until([] { return false; }, 50);  // the first page's failure (no server) is shown
    const std::string before = w->status->Panels()[0].text + "|" + w->status->Panels()[1].text;
    char esc = 27;
    w->FormKeyPress(esc);
    EXPECT_FALSE(w->items.downloading_all);
    EXPECT_EQ(w->status->Panels()[0].text + "|" + w->status->Panels()[1].text, before);

    EXPECT_TRUE(w->WordWrapMenu->isChecked());
    EXPECT_EQ(w->m_data->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(w->m_data->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    w->WordWrapMenu->trigger();
    EXPECT_EQ(w->m_data->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(w->m_data->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w->m_data->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    w->WordWrapMenu->trigger();
    EXPECT_EQ(w->m_data->lineWrapMode(), QTextEdit::WidgetWidth);
    Close(w);
}

TEST_F(DiscussionWindow, TheOptionsMenuShowsTheSubscriptionOfThisGroupOnly) {
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    Prefs().use_instant_messages = true;
    w->OptionsMenuClick();
    for (QAction* a : {w->EmailCopiesMenu, w->InstantMessageCopiesMenu, w->AutoOpenMenu})
        EXPECT_FALSE(a->isVisible()) << StdStr(a->objectName());
    std::vector<std::string> posts;
    TMain_Menu::GroupsTabHooks().post = [&](const std::string& args) { posts.push_back(args); };
    w->AutoOpenMenu->trigger();
    EXPECT_TRUE(posts.empty()) << "not subscribed: nothing sent";

    group sub = Garden();
    sub.message_notify = true;
    TMain_Menu::AddGroup(sub);
    TMain_Menu::AddGroup(Garden(9));
    w->OptionsMenuClick();
    EXPECT_TRUE(w->InstantMessageCopiesMenu->isVisible());
    EXPECT_TRUE(w->InstantMessageCopiesMenu->isChecked());
    EXPECT_FALSE(w->AutoOpenMenu->isChecked());
    w->InstantMessageCopiesMenu->trigger();
    ASSERT_EQ(posts.size(), 1u);
    for (const char* gid : {"=9&", "=4&"}) EXPECT_NE(posts[0].find(gid), std::string::npos) << "the whole list: " << posts[0];
    EXPECT_FALSE(TMain_Menu::Groups()[0].message_notify);
    Close(w);
}

TEST_F(DiscussionWindow, TheLayoutSavedAtClosingIsTheNextWindowsStart) {
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    w->setWindowState(Qt::WindowNoState);
    w->resize(700, 600);
    w->Tabs->resize(w->Tabs->width(), 177);
    Close(w);
    EXPECT_EQ(block.discussion_window.height, 600);
    EXPECT_EQ(block.discussion_tab_height, 177);
    EXPECT_GT(block.discussion_header1, 0);
    EXPECT_GT(block.discussion_header3, 0);
    TDiscussionExample* again = Open(Garden());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Tabs->height(), 177);
    Close(again);
}

TEST_F(DiscussionWindow, TheControllerServicesWithoutAManagerOrAWindowDoNothing) {
    EXPECT_EQ(TMain::GetMainHid(), -1);
    EXPECT_FALSE(TMain::CanListen());
    EXPECT_FALSE(TMain::CanListen(1));
    EXPECT_EQ(TMain::GetGroupWindow(1, 4), nullptr);
    TMain::GroupRefresh(1, 4);
    TMain::GroupClearCachedArticleContent(1, 4, 2);
    TMain::CancelStatusWithParent(main.get(), false);
}

}  // namespace
namespace {

// The Date section carries the sort arrow and draws itself; drawn after a
// section the style drew, it still shows its caption.
TEST(DiscussionHeader, TheArrowedSectionAfterAStyledOneKeepsItsCaption) {
    cltest::Fusion();
    IHeaderControl header;
    THeaderControl::Section subject, date;
    subject.text = "Subject";
    subject.width = 100;
    date.text = "Date";
    date.width = 80;
    header.Sections = {subject, date};
    QFont sharp = header.font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    header.setFont(sharp);
    header.SetArrow(1, 1);
    header.resize(180, 19);
    const QImage img = cltest::Grab(header);
    const QRect caption = cltest::Bounds(img, QColorOf(clWindowText).rgb(), QRect(100, 0, 60, 19));
    EXPECT_FALSE(caption.isEmpty()) << "no caption drawn in the Date section";
}

}  // namespace

// ---- The rating combos of the group window and of the article viewer.

namespace {

// The shipped picture of a level, loaded from beside the programs.
QImage ShippedRating(int level) {
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
    const std::vector<QImage> list =
        LoadRatingImageList([&folder](const std::string& name) { return LoadPicture(folder + name); });
    const int index = GetRatingImageIndex(level, static_cast<int>(list.size()));
    return index < 0 ? QImage() : list[static_cast<size_t>(index)].convertToFormat(QImage::Format_RGB32);
}

// The top-left corner where the whole picture stands within the area; (-1, -1) when nowhere.
QPoint FindPicture(const QImage& img, const QImage& picture, const QRect& within) {
    for (int y = within.top(); y + picture.height() <= within.bottom() + 1; y++)
        for (int x = within.left(); x + picture.width() <= within.right() + 1; x++) {
            bool same = true;
            for (int py = 0; same && py < picture.height(); py++)
                for (int px = 0; same && px < picture.width(); px++)
                    same = img.pixel(x + px, y + py) == picture.pixel(px, py);
            if (same) return {x, y};
        }
    return {-1, -1};
}

// The combo's six items as its drop-down list paints them, `row` pixels
// each, the one at `selected` drawn selected.
QImage ComboItems(IComboBox* combo, int width, int row, int selected) {
    QImage items(width, row * combo->count(), QImage::Format_RGB32);
    items.fill(Qt::black);
    QPainter p(&items);
    for (int i = 0; i < combo->count(); i++) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, i * row, width, row);
        option.state = QStyle::State_Enabled;
        if (i == selected) option.state |= QStyle::State_Selected;
        combo->view()->itemDelegate()->paint(&p, option, combo->model()->index(i, 0));
    }
    return items;
}

}  // namespace

// Both rating combos draw through the rating drawing with their window's
// article: the picture of each rating left of its name, none before "Please
// rate this article", the selected item in the highlight colours, a disabled
// combo's text in its disabled colour, and the closed box its current rating.
TEST_F(DiscussionWindow, BothRatingCombosDrawTheRatingPicturesInTheirStatesColours) {
    cltest::Fusion();
    // The pictures from beside the programs, whatever an earlier test left loaded.
    UtilitiesFree();
    UtilitiesInit();
    FreeRatingImages();
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    ArticleItem* a = w->GetArticleItem(7);
    a->can_rate = true;
    const int counts[6] = {3, 0, 0, 0, 1, 2};
    std::copy(std::begin(counts), std::end(counts), a->rating_counts);
    w->current_item = a;
    auto* v = new TGroupMessage();
    v->SetItem(a);

    const int width = 215, row = 18, selected = 4;
    for (IComboBox* combo : {w->RatingCombo, v->RatingCombo}) {
        SCOPED_TRACE(combo->window()->metaObject()->className());
        ASSERT_EQ(combo->count(), 6);
        combo->setEnabled(true);
        const QImage items = ComboItems(combo, width, row, selected);
        const QRgb highlight = QColorOf(combo->HighlightColor, combo).rgb();
        const QRgb highlight_text = QColorOf(combo->HighlightTextColor, combo).rgb();
        const QRgb plain = QColorOf(combo->Color, combo).rgb();
        const QRgb text = combo->palette().color(QPalette::Text).rgb();
        ASSERT_NE(highlight, plain);
        for (int i = 0; i < combo->count(); i++) {
            const QRect r(0, i * row, width, row);
            // The right end, which no text reaches: the item's background.
            EXPECT_EQ(items.pixel(width - 2, r.top() + 1), i == selected ? highlight : plain) << i;
            EXPECT_EQ(items.pixel(width - 2, r.bottom()), i == selected ? highlight : plain) << i;
            // Level 2 x the rating, 2 pixels in and centred; nothing for index 0.
            const QPoint at = FindPicture(items, ShippedRating(i * 2), r);
            EXPECT_EQ(at, i == 0 ? QPoint(-1, -1) : QPoint(2, r.top() + row / 2 - 5)) << i;
            // The name after the picture, in the colour of the item's state.
            const QRect name(i == 0 ? 2 : 60, r.top(), 120, row);
            if (i == selected) {
                EXPECT_FALSE(cltest::Bounds(items, highlight_text, name).isEmpty()) << i;
            } else {
                int inked = 0;
                for (int y = name.top(); y <= name.bottom(); y++)
                    for (int x = name.left(); x <= name.right(); x++) inked += items.pixel(x, y) != plain;
                EXPECT_GT(inked, 0) << i;
            }
        }
        // Disabled (the article cannot be rated): names in the disabled colour only.
        combo->setEnabled(false);
        const QImage disabled = ComboItems(combo, width, row, -1);
        const QRect name(60, 3 * row, 120, row);
        EXPECT_FALSE(cltest::Bounds(disabled, QColorOf(combo->DisabledTextColor, combo).rgb(), name).isEmpty());
        EXPECT_TRUE(cltest::Bounds(disabled, text, name).isEmpty());
        EXPECT_NE(FindPicture(disabled, ShippedRating(6), QRect(0, 3 * row, width, row)), QPoint(-1, -1));
        combo->setEnabled(true);

        // The closed box shows its current item's picture.
        combo->resize(width, 24);
        combo->setCurrentIndex(3);
        const QImage face = cltest::Grab(*combo);
        EXPECT_NE(FindPicture(face, ShippedRating(6), face.rect()), QPoint(-1, -1));
        EXPECT_EQ(FindPicture(face, ShippedRating(8), face.rect()), QPoint(-1, -1));
    }
    delete v;
    FreeRatingImages();
    Close(w);
}

// The rating panel of both windows as the form places it: the combo at
// (82, 22) at the earliest, its right edge at 296, after "Your Rating:" at x 8, wide enough for its
// closed box to show the rating's picture; at a large font the combo is as
// high as its items, still starts 5 pixels after its caption's text at the
// earliest and keeps its right edge.
TEST_F(DiscussionWindow, TheRatingComboStandsAfterItsCaptionAtTheDefaultAndALargeFont) {
    UtilitiesFree();
    UtilitiesInit();
    FreeRatingImages();
    AtBothFontSizes([&](int size) {
        TDiscussionExample* w = Open(Garden(4 + size));
        ASSERT_NE(w, nullptr);
        ArticleItem* a = w->GetArticleItem(7);
        a->can_rate = true;
        a->my_rating = 4;
        auto* v = new TGroupMessage();
        v->SetItem(a);
        const struct {
            IComboBox* combo;
            QWidget* label;
        } panels[] = {{w->RatingCombo, w->YourRatingLabel}, {v->RatingCombo, v->YourRatingLabel}};
        for (const auto& p : panels) {
            SCOPED_TRACE(p.combo->window()->metaObject()->className());
            const QRect label = p.label->geometry(), combo = p.combo->geometry();
            EXPECT_EQ(p.combo->parentWidget()->width(), 300);
            if (size == 0) {
                // The caption in the form's font: the combo after it, its right edge the design's.
                EXPECT_EQ(combo.top(), 22);
                EXPECT_EQ(combo.height(), 22);
                EXPECT_EQ(combo.left(), std::max(82, label.right() + 1 + 5));
                EXPECT_EQ(combo.right(), 82 + 215 - 1);
                EXPECT_EQ(label.left(), 8);
            } else {
                ASSERT_GT(p.combo->fontMetrics().height(), 20) << "the size reached the combo";
                EXPECT_GE(p.combo->ItemHeight, p.combo->fontMetrics().height());
                EXPECT_GE(combo.height(), p.combo->ItemHeight + 6);
                // After the caption's text, whatever its font; the right edge kept.
                EXPECT_GE(label.width(), p.label->fontMetrics().horizontalAdvance(QStr(Caption(p.label))));
                EXPECT_EQ(combo.left(), std::max(82, label.right() + 1 + 5));
                EXPECT_EQ(combo.right(), 82 + 215 - 1);
            }
            // The closed box shows the picture of its rating.
            p.combo->setCurrentIndex(4);
            const QImage face = cltest::Grab(*p.combo);
            EXPECT_NE(FindPicture(face, ShippedRating(8), face.rect()), QPoint(-1, -1));
        }
        delete v;
        Close(w);
    });
    FreeRatingImages();
}

// The article viewer showing ratings is wide enough for its header list to
// keep the 200 pixels the form leaves it beside the reply panel and the
// rating panel, however wide the reply buttons' captions make their panel;
// at the forms' own font and at size 22 the three panels lie inside the top
// panel and the reply buttons inside theirs, whole.
TEST_F(DiscussionWindow, TheViewersHeaderListKeepsItsRoomBesideTheRatingPanel) {
    AtBothFontSizes([&](int size) {
        auto* a = new ArticleItem(Garden());
        a->item_num = 2;
        a->title = "Zucchini harvest";
        a->content = std::string("zucchini everywhere");
        a->show_ratings = true;
        a->can_rate = true;
        auto* v = new TGroupMessage();
        v->owned_article = a;
        v->SetItem(a);
        v->DisplayItem();
        v->show();
        QApplication::processEvents();
        v->TopPanel->layout()->activate();
        ASSERT_TRUE(v->RatingPanel->isVisible());
        if (size) {
            ASSERT_GT(v->ReplyToGroupButton->fontMetrics().height(), 20) << "the size reached the window";
        }
        // As wide as that needs, unless the screen is narrower (the tests' is 800 pixels wide).
        const int screen = v->screen()->availableGeometry().width();
        EXPECT_EQ(v->width(), std::min(v->RatingsWidth(), screen));
        EXPECT_GE(v->Headers->width(), 200 - std::max(0, v->RatingsWidth() - screen))
            << "beside a reply panel " << v->ReplyPanel->width() << " wide";
        if (!size) {
            EXPECT_GE(v->Headers->width(), 200);
        }
        EXPECT_GT(v->ReplyPanel->width(), 100) << "the captions need more than the form's width";
        // Every header line shows: no scroll bar takes the last one's room.
        ASSERT_EQ(v->Headers->count(), 3);
        EXPECT_FALSE(v->Headers->horizontalScrollBar()->isVisible());
        EXPECT_GE(v->Headers->viewport()->height(), 3 * v->Headers->ItemHeight);
        for (QWidget* panel : std::initializer_list<QWidget*>{v->Headers, v->ReplyPanel, v->RatingPanel})
            EXPECT_LE(panel->geometry().right(), v->TopPanel->rect().right()) << StdStr(panel->objectName());
        EXPECT_LT(v->Headers->geometry().right(), v->ReplyPanel->x());
        EXPECT_LT(v->ReplyPanel->geometry().right(), v->RatingPanel->x());
        for (QWidget* button : std::initializer_list<QWidget*>{v->ReplyToSenderButton, v->ReplyToGroupButton}) {
            EXPECT_TRUE(v->ReplyPanel->rect().contains(button->geometry())) << StdStr(button->objectName());
            EXPECT_GE(button->width(), ButtonWidth(button)) << StdStr(button->objectName());
        }
        delete v;
    });
}

// With ratings off (the group's or the user's) neither the minimum rating
// nor the rating panel shows; on again, both come back.
TEST_F(DiscussionWindow, WithRatingsOffTheMinimumRatingAndTheRatingPanelAreHidden) {
    TDiscussionExample* w = Open(Garden());
    ASSERT_NE(w, nullptr);
    w->show();
    ArticleItem* a = w->GetArticleItem(7);
    a->can_rate = true;
    w->current_item = a;
    const struct {
        bool group, user, shown;
    } rows[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}, {true, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.group << r.user);
        w->items.show_ratings = r.group;
        Prefs().show_ratings = r.user;
        w->FillRatingPanel();
        EXPECT_EQ(w->MinRatingPanel->isVisible(), r.shown);
        EXPECT_EQ(w->RatingPanel->isVisible(), r.shown);
    }
    Close(w);
}
