// The attachment list box on a tab: a typed name and a "*" pattern taken
// with Enter, duplicates taken silently, the server's maximum, the size
// drawn after a path, the tab caption, deleting the selection and lists
// handed over, which add without clearing.
#include "DComponents/DAttachmentsBox.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "app.h"
#include "core/controller.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/statusbar.h"
#include "pixels.h"
#include "testsupport.h"
#include "../reset.h"

#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Builds a real tab widget with the attachment box wired to its second tab, so the tests drive it
// through keys, clicks and handed lists and read back files, caption and status. Member order
// matters: the application comes first because no widget can exist without it, and the box is
// declared after the form so that it is destroyed before the widgets it was given. The raw
// pointers are owned through Qt parents; the two pages get theirs from addTab in the constructor.
struct AttachTab {
    QApplication& app = cltest::TestApp();  // before any widget
    ktest::TempDir dir;
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QTabWidget* tabs = new QTabWidget(form.get());
    QWidget* message_tab = new QWidget;
    QWidget* attach_tab = new QWidget;
    IEdit* name = new IEdit(attach_tab);
    QPushButton* browse = new QPushButton("&Browse", attach_tab);
    IListBox* list = new IListBox(attach_tab);
    StatusBar* bar = new StatusBar(form.get(), 2);
    std::unique_ptr<DAttachmentsBox> box;
    std::vector<bool> changes;

    AttachTab() {
        cltest::TestApp();
        // Comes before the box is built, because the tests write to the shared controller, for
        // example its attachment maximum.
        cltest::ResetClient();
        tabs->addTab(message_tab, "Message");
        // Becomes index 1, which Caption() reads. The Message tab, added first, stays current, so
        // tests that paint or click in the list must switch tabs themselves.
        tabs->addTab(attach_tab, "Attach &File");
        form->resize(400, 300);
        tabs->setGeometry(0, 0, 400, 260);
        name->setGeometry(5, 5, 300, 20);
        list->setGeometry(5, 30, 380, 180);
        box = std::make_unique<DAttachmentsBox>(form.get(), bar, attach_tab, list, name, browse);
        // Records the flags in order, so a test can check both their value and how often the box
        // reported.
        box->OnChangesMade = [this](bool f) { changes.push_back(f); };
        form->show();
    }
    // Returns the full path, which is also the form in which the box lists a file. The default
    // content is one byte, so the file is not empty.
    std::string File(const std::string& base, const std::string& data = "x") {
        ktest::write_file(dir.file(base), data);
        return dir.file(base);
    }
    // Replaces the field's text and presses Return as a user would, so the key handling is tested
    // along with the adding.
    void Enter(const std::string& text) {
        name->setText(QStr(text));
        QTest::keyClick(name, Qt::Key_Return);
    }
    std::vector<std::string> Items() const { return box->Files(); }
    std::string Caption() const { return StdStr(tabs->tabText(1)); }
    std::string Status() const { return GetStatus2Text(bar); }
};

}  // namespace

TEST(AttachmentsBoxTab, TypedNamesAndPatternsJoinWithEnter) {
    AttachTab t;
    const std::string a = t.File("report.doc"), b = t.File("b.txt"), c = t.File("c.txt");
    // A failure goes first so that the empty status after the next, successful add proves that the
    // old message was cleared.
    t.Enter(t.dir.file("missing.doc"));
    EXPECT_EQ(t.Status(), "Could not find attachment (" + t.dir.file("missing.doc") + ")");
    EXPECT_EQ(StdStr(t.name->text()), t.dir.file("missing.doc")) << "the text stays";
    t.Enter(a);
    EXPECT_EQ(t.Items(), std::vector<std::string>{a});
    EXPECT_EQ(t.name->text(), "");
    EXPECT_EQ(t.Status(), "") << "a successful add clears the status";
    EXPECT_EQ(t.Caption(), "Attach &File - report.doc");
    // The field is emptied as after a real add, although the list does not grow.
    t.Enter(a);
    EXPECT_EQ(t.Items(), std::vector<std::string>{a}) << "a duplicate is taken silently";
    EXPECT_EQ(t.name->text(), "");
    t.Enter(t.dir.path() + "/*.none");
    EXPECT_EQ(t.Status(), "No matching file names");
    EXPECT_EQ(StdStr(t.name->text()), t.dir.path() + "/*.none");
    // Matches b.txt and c.txt but not report.doc; the matches join behind the file already listed.
    t.Enter(t.dir.path() + "/*.txt");
    EXPECT_EQ(t.Items(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(t.name->text(), "");
    // With several files the caption keeps the first name and adds dots for the rest.
    EXPECT_EQ(t.Caption(), "Attach &File - report.doc...");
    // Enter in the empty field goes to the owner, which may switch tabs.
    int empty_enters = 0;
    // The field is already empty here, since the pattern was taken and cleared.
    t.box->OnEmptyEnter = [&] { empty_enters++; };
    QTest::keyClick(t.name, Qt::Key_Return);
    EXPECT_EQ(empty_enters, 1);
    // Ctrl+Enter sends only while the owner's option says so.
    int sends = 0;
    t.box->OnSend = [&] { sends++; };
    std::uint8_t ctrl_sends = 0;
    // The box is given a pointer, not a value, so setting ctrl_sends to 1 further down takes
    // effect without handing it over again.
    t.box->ctrl_enter_flag = &ctrl_sends;
    // Created after the *.txt pattern was taken, so it is new to the list and makes the fourth
    // item beside a, b and c.
    t.name->setText(QStr(t.File("d.txt")));
    QTest::keyClick(t.name, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(t.Items().size(), 4u) << "without the option Ctrl+Enter adds";
    ctrl_sends = 1;
    t.name->setText("x");
    QTest::keyClick(t.name, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    // Sending leaves the typed text in the field, unlike a successful add.
    EXPECT_EQ(t.name->text(), "x");
}

TEST(AttachmentsBoxTab, TheServersMaximumHoldsAndHandedListsAddWithoutClearing) {
    AttachTab t;
    Controller().ser.max_attachments = 2;
    const std::string a = t.File("a"), b = t.File("b"), c = t.File("c");
    EXPECT_EQ(t.box->SetAttachments({a}), "");
    // Drops the flag from the first call, so that the check below sees the second call alone.
    t.changes.clear();
    // The second is missing: its message is the answer, the others join.
    EXPECT_EQ(t.box->SetAttachments({"", t.dir.file("gone1"), b, t.dir.file("gone2")}),
              "Could not find attachment (" + t.dir.file("gone1") + ")");
    EXPECT_EQ(t.Items(), (std::vector<std::string>{a, b})) << "the list is not cleared first; the empty name is ignored";
    // One flag for the whole call, though four names were handed over.
    EXPECT_EQ(t.changes, std::vector<bool>{false}) << "a handed list is no change";
    EXPECT_EQ(t.box->SetAttachments({c}), "Maximum number of attachments is 2");
    // The maximum is checked before duplicates: with room left, a listed name would be taken
    // silently.
    EXPECT_EQ(t.box->SetAttachments({a}), "Maximum number of attachments is 2") << "full refuses a listed name too";
    t.box->WMDropFiles({"", c});
    EXPECT_EQ(t.Items(), (std::vector<std::string>{a, b}));
    // Changed while the box exists: the limit is read when files are added, so c now fits as the
    // third.
    Controller().ser.max_attachments = 10;
    t.box->WMDropFiles({"", c});
    EXPECT_EQ(t.Items(), (std::vector<std::string>{a, b, c})) << "an empty dropped name is ignored";
}

TEST(AttachmentsBoxTab, DeleteRemovesTheSelectionAndKeepsACurrentItem) {
    AttachTab t;
    std::vector<std::string> five;
    for (const char* n : {"1", "2", "3", "4", "5"}) five.push_back(t.File(n));
    t.box->SetAttachments(five);
    t.list->clearSelection();
    t.list->item(1)->setSelected(true);
    // Select adds row 3 to the selection and makes it current without dropping row 1, so rows 1
    // and 3 are both marked for deletion.
    t.list->setCurrentRow(3, QItemSelectionModel::Select);
    t.changes.clear();
    QTest::keyClick(t.list, Qt::Key_Delete);
    EXPECT_EQ(t.Items(), (std::vector<std::string>{five[0], five[2], five[4]}));
    // Five rows less two leaves rows 0 to 2. The current row was 3, which no longer exists, so the
    // last row takes over.
    EXPECT_EQ(t.list->currentRow(), 2) << "past the end: the last remaining item";
    EXPECT_TRUE(t.list->item(2)->isSelected());
    EXPECT_EQ(t.changes, std::vector<bool>{true});
    t.list->clearSelection();
    // NoUpdate moves the current row without selecting it. Row 1 is then selected alone, so the
    // deletion must follow the selection and not the current item.
    t.list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    t.list->item(1)->setSelected(true);
    t.box->DeleteAttachments();
    EXPECT_EQ(t.Items(), (std::vector<std::string>{five[0], five[4]}));
    EXPECT_EQ(t.list->currentRow(), 0);
    // Row 0 was current but unselected before; after a deletion the current item is selected as
    // well.
    EXPECT_TRUE(t.list->item(0)->isSelected());
    EXPECT_EQ(t.Caption(), "Attach &File - 1...");
}

TEST(AttachmentsBoxTab, ARowShowsItsSizeInTheUnimportantColourOnlyWithBytes) {
    AttachTab t;
    const std::string full = t.File("full.bin", std::string(2000, 'z'));
    const std::string empty = t.File("empty.bin", "");
    t.box->SetAttachments({full, empty});
    t.tabs->setCurrentWidget(t.attach_tab);
    // A selected row's highlight could be taken for ink by the pixel scan below.
    t.list->clearSelection();
    const QFontMetrics m(t.list->font());
    // The scan starts a few pixels beyond the path's own width, so that the path's letters are not
    // mistaken for a suffix.
    const int after_full = 2 + m.horizontalAdvance(QStr(full)) + 4;
    const int after_empty = 2 + m.horizontalAdvance(QStr(empty)) + 4;
    // The paths are as long as the temporary folder's: the list is made wide
    // enough for the longer one and its suffix, which a long folder pushed past its edge.
    const int wanted = after_full + m.horizontalAdvance("  (2,000 bytes)") + 40;
    // Form, tabs and list grow by the same amount, since a wider list would still be cut off by
    // its parents. If 500 pixels are wanted and the viewport has 376, all three gain 124.
    if (t.list->viewport()->width() < wanted) {
        const int more = wanted - t.list->viewport()->width();
        t.form->resize(t.form->width() + more, t.form->height());
        t.tabs->resize(t.tabs->width() + more, t.tabs->height());
        t.list->resize(t.list->width() + more, t.list->height());
    }
    QImage shot = t.list->viewport()->grab().toImage();
    // Scans a 16 pixel high row from the given column to the right edge; a grey value below 200
    // counts as ink. Row 1 covers y 16 to 31.
    auto inked = [&](int row, int from) {
        for (int x = from; x < shot.width(); x++)
            for (int y = row * 16; y < row * 16 + 16; y++)
                if (qGray(shot.pixel(x, y)) < 200) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, after_full)) << "\"  (2,000 bytes)\" follows the path";
    EXPECT_FALSE(inked(1, after_empty)) << "a file of 0 bytes has no suffix";
}

TEST(AttachmentsBoxTab, TheRightButtonOffersToRemoveWhatIsSelected) {
    AttachTab t;
    // The list must be on the visible tab for its rows to be laid out and for the clicks to reach
    // it.
    t.tabs->setCurrentWidget(t.attach_tab);
    std::vector<std::string> three;
    for (const char* n : {"1", "2", "3"}) three.push_back(t.File(n));
    t.box->SetAttachments(three);
    // Returns the text of the menu's single entry, or an empty string when there is no menu or the
    // number of entries is not one. The menu is read after mouseClick returns, so it must open
    // without blocking.
    auto right_click = [&](int row) {
        const QPoint at = t.list->visualItemRect(t.list->item(row)).center();
        QTest::mouseClick(t.list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QMenu* menu = SharedPopupMenu();
        std::string offered = menu && menu->actions().size() == 1 ? StdStr(menu->actions()[0]->text()) : "";
        if (menu) menu->hide();
        return offered;
    };
    t.list->item(0)->setSelected(true);
    EXPECT_EQ(right_click(2), "Remove attachment");
    EXPECT_FALSE(t.list->item(0)->isSelected()) << "an unselected item is selected alone";
    EXPECT_TRUE(t.list->item(2)->isSelected());
    t.list->selectAll();
    EXPECT_EQ(right_click(1), "Remove attachments");
    EXPECT_EQ(t.list->selectedItems().size(), 3) << "a selected item keeps the selection";
    // Hiding the menu kept its actions, so the entry from the last click can still be triggered;
    // it removes all three selected files.
    SharedPopupMenu()->actions()[0]->trigger();
    EXPECT_TRUE(t.Items().empty());
}
