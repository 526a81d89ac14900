// The options tree: nodes from the pages' captions (the blank after a root
// caption, a prefix without a page of its own), rebuilding only on a change,
// the search's depth-first counting and cycling, and the flash protocol of
// a matching list box item.
#include "DComponents/DTreeTab.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "app.h"
#include "core/tree_tab.h"
#include "forms/qtext.h"

#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Builds a small options window from a list of page captions and drives a DTreeTab over it,
// reading the outcome back from the widgets themselves. The pages are added before the tab is
// made, so its first tree already covers them. A search is typed into the edit and sent with
// Return, and its answer is read from the group box's title. The tests then compare the tree's
// nodes, the current page, the heading panel and the titles with what the captions call for.
struct Options {
    QApplication& app = cltest::TestApp();  // before any widget
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QTreeWidget* tree = new QTreeWidget(form.get());
    IPageControl* pages = new IPageControl(form.get());
    IPanel* panel = new IPanel(form.get());
    IGroupBox* box = new IGroupBox(form.get());
    IEdit* edit = new IEdit(box);
    // Declared last, so it is destroyed first, while the tree, panel and pages it was given still
    // exist; the form then deletes those children.
    std::unique_ptr<DTreeTab> tab;

    explicit Options(const std::vector<std::string>& captions) {
        // Without a pause the flash runs through its steps at once and a search returns with its
        // title already set.
        FlashPauseMs() = 0;
        form->resize(500, 400);
        pages->setGeometry(150, 0, 350, 300);
        box->setTitle("Find Preference");
        box->setGeometry(0, 320, 200, 60);
        for (const std::string& c : captions) Page(c);
        tab = std::make_unique<DTreeTab>(tree, panel, pages);
        tab->SetSearchFields(edit, box);
        form->show();
    }
    ITabSheet* Page(const std::string& caption) {
        auto* sheet = new ITabSheet;
        sheet->setWindowTitle(QStr(caption));
        pages->AddPage(sheet);
        return sheet;
    }
    ITabSheet* Sheet(int i) const { return qobject_cast<ITabSheet*>(pages->widget(i)); }
    // Flattens the tree parent before child. The level is only "has a parent", so a node deeper
    // than 1 would also read as 1; "1| Incoming|1" is a child whose text keeps its leading blank
    // and whose page index is 1.
    std::vector<std::string> Nodes() const {
        std::vector<std::string> out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out.push_back(std::to_string((*it)->parent() ? 1 : 0) + "|" + StdStr((*it)->text(0)) + "|" +
                          (*it)->data(0, Qt::UserRole).toString().toStdString());
        return out;
    }
    std::string Search(const std::string& text) {
        // The same text is left alone, so a second call is a further Return on it and moves to the
        // next match instead of starting again.
        if (StdStr(edit->text()) != text) edit->setText(QStr(text));
        QTest::keyClick(edit, Qt::Key_Return);
        return StdStr(box->title());
    }
};

}  // namespace

TEST(TreeTab, NodesFollowTheBlankRuleAndPrefixGroups) {
    using V = std::vector<std::string>;
    // A blank before the dash ties a caption to the root of that name, whether or not the root's
    // own caption ends in a blank. A prefix without a page makes a root carrying its first child's
    // page: "A-B" and "A-C" give A with page 0, the same as B.
    struct {
        V captions;
        V nodes;  // level|text|page
    } rows[] = {
        {{"Email", "Email - Incoming", "Email - Outgoing"}, {"0|Email|0", "1| Incoming|1", "1| Outgoing|2"}},
        {{"A-B", "A-C"}, {"0|A|0", "1|B|0", "1|C|1"}},
        // No blank before the dash: a root of its own named by the prefix.
        {{"Email", "Email-Incoming"}, {"0|Email|0", "0|Email|1", "1|Incoming|1"}},
        {{"Sound ", "Sound - Beep"}, {"0|Sound |0", "1| Beep|1"}},
        {{"-X"}, {"0||0", "1|X|0"}},  // a leading dash: no group yet to join
    };
    for (const auto& r : rows) {
        Options o(r.captions);
        EXPECT_EQ(o.Nodes(), r.nodes) << r.captions[0];
    }
}

TEST(TreeTab, RebuildsOnlyWhenTheVisibleCaptionsChangeAndSelectsThePage) {
    Options o({"General", "Email", "Email - Incoming", "A-B", "A-C"});
    // The item's address is compared because a rebuilt tree would show the same texts.
    QTreeWidgetItem* first = o.tree->topLevelItem(0);
    o.tab->Rebuild();
    EXPECT_EQ(o.tree->topLevelItem(0), first) << "unchanged captions leave the tree alone";
    // Hides "Email". Its child is left with the prefix "Email ", blank included, which becomes a
    // root on page 2. The page numbers stay tab indexes and do not close up over the hidden tab.
    o.pages->setTabVisible(1, false);
    o.tab->Rebuild();
    EXPECT_EQ(o.Nodes(), (std::vector<std::string>{"0|General|0", "0|Email |2", "1| Incoming|2", "0|A|3", "1|B|3",
                                                   "1|C|4"}))
        << "a hidden page drops out; its children then form a group of the prefix";
    // Choosing a prefix group's node shows the group's first page; the
    // selection made back follows the page (the group's child, last of equal data).
    o.tree->setCurrentItem(o.tree->topLevelItem(2));
    EXPECT_EQ(o.pages->currentIndex(), 3);
    EXPECT_EQ(StdStr(o.panel->windowTitle()), "A-B") << "the heading names the page";
    // The heading lies over the tab bar: it takes the page control's left edge, top and width, and
    // reaches 5 pixels below the tabs.
    EXPECT_EQ(o.panel->geometry(), QRect(150, 0, 350, o.pages->tabBar()->height() + 5));
    o.pages->setCurrentIndex(4);
    o.tab->TreeTabChange();
    EXPECT_EQ(StdStr(o.tree->currentItem()->text(0)), "C");
    o.pages->setCurrentIndex(3);
    o.tab->TreeTabChange();
    EXPECT_EQ(StdStr(o.tree->currentItem()->text(0)), "B");
}

TEST(TreeTab, SearchCountsDepthFirstCyclesAndBringsNestedPagesForward) {
    Options o({"General", "Sound", "Other"});
    auto* inner = new IPageControl(o.Sheet(1));
    auto* quiet = new ITabSheet;
    quiet->setWindowTitle("Quiet hours");
    // An empty page comes first and is therefore the inner control's current one, so the match on
    // the second page is out of sight until the search brings it forward.
    inner->AddPage(new ITabSheet);
    inner->AddPage(quiet);
    auto* beep = new ICheckBox(quiet);
    beep->setText("Beep on a sound");
    auto* hidden = new ICheckBox(o.Sheet(2));
    hidden->setText("Sound hidden");
    // It holds the searched word, so counting it would make the total 4.
    hidden->hide();
    auto* loud = new IEdit(o.Sheet(2));
    loud->setText("loud sound");
    // Matches in walk order: page "Sound", the check box on the inner page,
    // the edit on page Other; the hidden check box and the search box are not.
    EXPECT_EQ(o.Search("SOUND"), "Result 1 of 3");
    EXPECT_EQ(o.pages->currentIndex(), 1);
    EXPECT_EQ(o.Search("SOUND"), "Result 2 of 3");
    EXPECT_EQ(inner->currentWidget(), quiet) << "the inner page is brought forward";
    EXPECT_EQ(o.pages->currentIndex(), 1);
    EXPECT_EQ(o.Search("SOUND"), "Result 3 of 3");
    EXPECT_EQ(o.pages->currentIndex(), 2);
    EXPECT_EQ(StdStr(o.tree->currentItem()->text(0)), "Other") << "the tree follows the page";
    EXPECT_EQ(o.Search("SOUND"), "Result 1 of 3") << "wraps after the last";
    EXPECT_EQ(o.Search("beep"), "Result 1 of 1") << "a new text starts again at 1";
    QTest::keyClick(o.edit, Qt::Key_X);
    EXPECT_EQ(StdStr(o.box->title()), "Find Preference") << "typing puts the box's caption back";
    EXPECT_EQ(o.Search("nothing like it"), "No matching results");
    // my_strstri places an empty pattern at 0 in a non-empty text, so an empty search needs this
    // answer of its own or it would match everything.
    EXPECT_EQ(o.Search(""), "No matching results");
    o.tab->SetSearchMessages("Treffer %d von %d", "Nichts");
    EXPECT_EQ(o.Search("general"), "Treffer 1 von 1");
    // The fallback is the built-in English wording, not the last accepted format, which was the
    // "Treffer" one.
    o.tab->SetSearchMessages("%s of %d", "Nichts");
    EXPECT_EQ(o.Search("other"), "Result 1 of 1") << "a format that does not take two numbers is not used";
    // Page "Other" takes its edit out of the count, leaving page "Sound" and the check box on its
    // inner page.
    o.pages->setTabVisible(2, false);
    EXPECT_EQ(o.Search("sound"), "Result 1 of 2") << "a page whose tab is hidden is skipped with all on it";
}

TEST(TreeTab, AListBoxItemFlashesRedAndGreenThroughItsTag) {
    Options o({"Keys"});
    auto* list = new IListBox(o.Sheet(0));
    list->addItems({"Open", "Send message", "Close", "Send file"});
    list->resize(200, 100);
    list->show();  // made after its form was shown
    QCoreApplication::processEvents();  // the page's layout gives it its place
    std::vector<int> seen;
    // Set only after the first events have been processed: a Tag of 0 divides to index 0, so an
    // earlier paint of the first item could put a 0 in front of the phases.
    list->OnDrawItem = [&](QPainter&, int index, const QRect&, bool) {
        // The tag packs the item's index and its phase: 11 and 12 both divide to item 1, with
        // phases 1 and 2, and 10 is the same item at rest.
        if (index == list->Tag / 10) seen.push_back(list->Tag);
    };
    EXPECT_EQ(o.Search("send"), "Result 1 of 2");
    EXPECT_EQ(list->Tag, 10) << "after the flash the item's index times ten";
    std::vector<int> phases;
    // One phase may be painted several times, so runs of the same tag are folded into one before
    // the order is compared.
    for (int t : seen)
        if (phases.empty() || phases.back() != t) phases.push_back(t);
    EXPECT_EQ(phases, (std::vector<int>{11, 12, 11, 12, 10}));
    EXPECT_EQ(o.Search("send"), "Result 2 of 2");
    // "Send file" is item 3, hence 3 times ten.
    EXPECT_EQ(list->Tag, 30);
}

// Positions count from 0: "Getting Attention - " is 20 characters long, so "SOUND" is found at 20.
// An empty pattern is found at 0, except in an empty text, where nothing is found. "aab" with "ab"
// checks that a failed start at 0 goes on to 1.
TEST(TreeTab, CaptionSearchIgnoresCase) {
    struct {
        const char* text;
        const char* pattern;
        size_t at;
    } rows[] = {
        {"Getting Attention - Sound", "SOUND", 20}, {"abc", "", 0}, {"", "", std::string::npos},
        {"", "a", std::string::npos}, {"ab", "abc", std::string::npos}, {"aab", "ab", 1},
    };
    for (const auto& r : rows) EXPECT_EQ(my_strstri(r.text, r.pattern), r.at) << r.text << "/" << r.pattern;
}
