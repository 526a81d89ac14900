// The article tree's widget and the rating controls: the view mirrors the
// core rows and follows the user's expansion, the Date order moves nodes
// without losing expansion or selection, a row's columns start at the
// header's section ends and skip a section without room, an unaccepted
// article keeps its important colour when selected; rating pictures load
// only at their size (missing ones move the later ones up), the
// minimum-rating box reports half-star slices, and the rating panel.
#include "../core/gif_writer.h"
#include "DComponents/IControls.h"
#include "app.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/ratings.h"
#include "core/thread_tree.h"
#include "forms/picture_cache.h"
#include "pixels.h"
#include "testsupport.h"
#include "ui/discussions/ArticleTree.h"
#include "ui/discussions/Ratings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace cl;
using cl::ui::ArticleTreeView;

namespace {

struct Fixture {
    QApplication& app = cltest::TestApp();
    DiscussionItems items{group{}};
    ThreadTree tree{items};
    std::unique_ptr<ArticleTreeView> view;

    Fixture() {
        cltest::Fusion();
        Prefs().show_expanded_threads = 0;
        view = std::make_unique<ArticleTreeView>();
        view->resize(500, 200);
        view->SetTree(&tree);
    }
    ~Fixture() { view.reset(); }
    ArticleItem* Add(int number, int orig, int reply, bool read = true) {
        item_node* n = items.NewGroupItem();
        n->item = items.GetArticleItem(number);
        n->number = number;
        n->orig = orig;
        n->reply = reply;
        n->item->is_read = read;
        n->item->title = "t" + std::to_string(number);
        items.AddItemToList(n);
        return n->item;
    }
    QTreeWidgetItem* Item(int number) { return view->ItemOf(tree.FindItem(number)); }
    int Number(QTreeWidgetItem* item) { return view->NodeOf(item)->number; }
};

TEST(ArticleTree, MirrorsTheRowsAndFollowsTheUsersExpansion) {
    Fixture f;
    for (auto [n, o, r] : std::vector<std::tuple<int, int, int>>{{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {8, 3, 3}, {20, -1, -1}})
        f.Add(n, o, r);
    f.tree.FullAddItems(false, 0);
    ASSERT_EQ(f.view->topLevelItemCount(), 2);
    QTreeWidgetItem* t3 = f.view->topLevelItem(0);
    EXPECT_EQ(f.Number(t3), 3);
    ASSERT_EQ(t3->childCount(), 2);
    EXPECT_EQ(f.Number(t3->child(0)), 5);
    EXPECT_EQ(f.Number(t3->child(1)), 8);
    EXPECT_EQ(f.Number(t3->child(0)->child(0)), 6);
    EXPECT_FALSE(t3->isExpanded());
    EXPECT_TRUE(t3->child(0)->isExpanded());

    // A thread the user opens opens to its last level.
    f.tree.FindItem(5)->expanded = 0;
    f.tree.AddItems(0);
    f.Item(3)->setExpanded(true);
    EXPECT_TRUE(f.Item(5)->isExpanded());
    EXPECT_EQ(f.tree.FindItem(5)->expanded, 1);

    // Collapsed by the user, it stays so through a rebuild; the shown article is selected again.
    f.Item(3)->setExpanded(false);
    EXPECT_EQ(f.tree.FindItem(3)->expanded, 0);
    f.tree.AddItems(0);
    EXPECT_FALSE(f.Item(3)->isExpanded());
    // Selected again, the shown article is in sight: its thread opens.
    f.view->SelectNode(f.tree.AddItems(6));
    EXPECT_EQ(f.view->currentItem(), f.Item(6));
    EXPECT_TRUE(f.Item(3)->isExpanded());

    f.view->ExpandNowMenuClick();
    EXPECT_TRUE(f.Item(3)->isExpanded());
    f.tree.ToggleRecentFirst();
    f.view->ResortTree();
    EXPECT_EQ(f.Number(f.view->topLevelItem(0)), 20);
    EXPECT_EQ(f.Number(f.Item(3)->child(0)), 8);
    EXPECT_TRUE(f.Item(3)->isExpanded());
    EXPECT_EQ(f.view->currentItem(), f.Item(6));
    f.view->ContractNowMenuClick();
    EXPECT_FALSE(f.Item(3)->isExpanded());
    EXPECT_TRUE(f.Item(5)->isExpanded());

    f.tree.DeleteItems();
    EXPECT_EQ(f.view->topLevelItemCount(), 0);
}

TEST(ArticleTree, EitherTheTreeOrTheViewMayGoFirst) {
    cltest::TestApp();
    // As a window's members go before its child widgets: the tree first.
    auto items = std::make_unique<DiscussionItems>(group{});
    auto tree = std::make_unique<ThreadTree>(*items);
    auto view = std::make_unique<ArticleTreeView>();
    view->SetTree(tree.get());
    item_node* n = items->NewGroupItem();
    n->item = items->GetArticleItem(3);
    n->number = 3;
    items->AddItemToList(n);
    tree->FullAddItems(false, 0);
    EXPECT_EQ(view->topLevelItemCount(), 1);
    tree.reset();
    items.reset();
    view.reset();
    // And the view first: the tree's later rebuilds find no view.
    items = std::make_unique<DiscussionItems>(group{});
    tree = std::make_unique<ThreadTree>(*items);
    view = std::make_unique<ArticleTreeView>();
    view->SetTree(tree.get());
    view.reset();
    tree->FullAddItems(false, 0);
    tree->DeleteItems();
}

bool Reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
int RedColumnsIn(const QImage& img, int from, int to, int rows) {
    int n = 0;
    for (int x = from; x < to && x < img.width(); x++)
        for (int y = 0; y < rows; y++)
            if (Reddish(img.pixel(x, y))) {
                n++;
                break;
            }
    return n;
}

TEST(ArticleTree, ColumnsStartAtSectionEndsAndUnacceptedStaysImportant) {
    Fixture f;
    ArticleItem* a = f.Add(3, -1, -1, false);
    a->title = "WWWW";
    a->from.display = "WWWW";
    a->date = "WWWW";
    a->accepted = false;
    // From has 5 pixels: no room for its text, and Date starts at From's end.
    f.view->ColumnEnd = [](int section) { return std::vector<int>{200, 205, 400}[static_cast<size_t>(section)]; };
    f.tree.FullAddItems(false, 0);
    f.view->show();
    f.view->setCurrentItem(f.Item(3));
    const int rows = f.view->visualItemRect(f.Item(3)).height();
    const QImage shot = f.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(RedColumnsIn(shot, 44, 200, rows), 10);  // the subject, red on the highlight
    EXPECT_EQ(RedColumnsIn(shot, 0, 44, rows), 0);
    EXPECT_EQ(RedColumnsIn(shot, 200, 205, rows), 0);
    EXPECT_GT(RedColumnsIn(shot, 205, 260, rows), 10);
}

int DarkPixels(const QImage& img, QRect r) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) n += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
    return n;
}

TEST(ArticleTree, AnUnreadArticleIsBoldInEveryColumn) {
    Fixture f;
    for (auto [n, read] : std::vector<std::pair<int, bool>>{{3, true}, {4, false}}) {
        ArticleItem* a = f.Add(n, -1, -1, read);
        a->title = a->from.display = a->date = "Wm";
    }
    f.tree.FullAddItems(false, 0);
    f.view->show();
    const QImage shot = f.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect read_row = f.view->visualItemRect(f.Item(3)), unread_row = f.view->visualItemRect(f.Item(4));
    // Subject, From and Date: the sections end at 300, 380 and 460 without a header.
    for (auto [from, to] : std::vector<std::pair<int, int>>{{44, 300}, {300, 380}, {380, 460}}) {
        const int plain = DarkPixels(shot, QRect(from, read_row.top(), to - from, read_row.height()));
        const int bold = DarkPixels(shot, QRect(from, unread_row.top(), to - from, unread_row.height()));
        EXPECT_GT(plain, 0) << from;
        EXPECT_GT(bold, plain) << from;
    }
}

// A 58 x 10 GIF whose first row has `marks` red pixels, to tell files apart.
std::string Marked(int marks, int w = kRatingImageWidth, int h = kRatingImageHeight) {
    cltest::GifWriter g(w, h);
    std::vector<int> pixels(static_cast<size_t>(w * h), 0);
    for (int i = 0; i < marks; i++) pixels[static_cast<size_t>(i)] = 1;
    g.image(0, 0, w, h, pixels);
    return g.end();
}

TEST(RatingPictures, OnlyFilesOfTheRightSizeJoinInOrder) {
    cltest::TestApp();
    const std::vector<std::string>& files = RatingImageFiles();
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i] == "rating2b.gif") continue;  // missing
        const std::string data = files[i] == "rating4.gif" ? Marked(int(i) + 1, 70, 14) : Marked(int(i) + 1);
        ASSERT_TRUE(SaveFile(PathFile(files[i]), data));
    }
    const std::vector<QImage> list =
        ui::LoadRatingImageList([](const std::string& name) { return LoadPicture(PathFile(name)); });
    auto marks = [](const QImage& img) {
        int n = 0;
        for (int x = 0; x < img.width(); x++) n += Reddish(img.pixel(x, 0)) ? 1 : 0;
        return n;
    };
    // Files 1..10 in order, without rating2b (5) and rating4 (8, 70 x 14).
    std::vector<int> got;
    for (const QImage& img : list) got.push_back(marks(img));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 6, 7, 9, 10}));
    // Level 5 draws rating3.gif, level 10 falls back to rating_none.gif.
    EXPECT_EQ(marks(list[size_t(GetRatingImageIndex(5, int(list.size())))]), 6);
    EXPECT_EQ(marks(list[size_t(GetRatingImageIndex(10, int(list.size())))]), 1);

    // The program folder has no rating pictures: nothing is drawn and no room taken.
    // Pictures an earlier drawing loaded, and the program folder it found, are forgotten.
    // Names without a folder are looked up in the working folder, which for a
    // run started beside the programs holds the shipped pictures: an empty one.
    ui::FreeRatingImages();
    UtilitiesFree();
    ktest::TempDir empty;
    const std::string was = QDir::currentPath().toStdString();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(empty.path())));
    QImage canvas(80, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    EXPECT_EQ(ui::DrawRatingImage(p, 0, 10, 6), 0);
    EXPECT_EQ(ui::RatingImageCount(), 0);
    QDir::setCurrent(QString::fromStdString(was));
}

// The pictures the build puts beside the programs all pass the size check,
// so a shipped client draws every rating level.
TEST(RatingPictures, TheShippedPicturesAllLoad) {
    cltest::TestApp();
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
    const std::vector<QImage> list =
        ui::LoadRatingImageList([&folder](const std::string& name) { return LoadPicture(folder + name); });
    EXPECT_EQ(list.size(), RatingImageFiles().size());
}

TEST(RatingPictures, MinimumRatingBoxReportsHalfStarSlices) {
    cltest::TestApp();
    ui::RatingPaintBox box;
    box.show();
    int level = 0;
    box.OnClickAt = [&level](int x) { level = MinRatingClickLevel(x); };
    for (auto [x, want] : std::vector<std::pair<int, int>>{{0, 2}, {11, 2}, {12, 3}, {17, 3}, {54, 10}, {57, 10}}) {
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(x, 5));
        EXPECT_EQ(level, want) << x;
    }
    level = 0;
    QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(30, 5));
    EXPECT_EQ(level, 0);
}

TEST(RatingPictures, PanelOfAnArticle) {
    cltest::TestApp();
    QWidget panel;
    auto* caption = new QLabel(&panel);
    auto* box = new ui::RatingPaintBox(&panel);
    auto* count = new QLabel(&panel);
    auto* combo = new IComboBox(&panel);
    auto* own = new QLabel(&panel);
    for (int i = 1; i <= 6; i++) combo->addItem(QString::number(i));
    count->setToolTip("at least 3");
    panel.show();
    ui::GenericFillRatingPanel(true, &panel, caption, box, count, combo, own, nullptr);
    EXPECT_FALSE(panel.isVisible());

    ArticleItem article{group{}};
    article.my_rating = 3;
    article.can_rate = false;
    ui::GenericFillRatingPanel(true, &panel, caption, box, count, combo, own, &article);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(own->isEnabled());
    EXPECT_TRUE(count->isHidden());
    EXPECT_EQ(box->toolTip(), "at least 3");
    EXPECT_EQ(caption->toolTip(), "at least 3");
    EXPECT_EQ(article.my_rating, 3);

    article.can_rate = true;
    article.rating_counts[0] = 2;
    ui::GenericFillRatingPanel(true, &panel, caption, box, count, combo, own, &article);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_FALSE(count->isHidden());
    EXPECT_EQ(count->text(), "(2 times)");
    ui::GenericFillRatingPanel(false, &panel, caption, box, count, combo, own, &article);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
