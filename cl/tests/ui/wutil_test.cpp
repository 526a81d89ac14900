// The shared window, input and fitting utilities.
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/shell.h"
#include "core/main_calls.h"
#include "DComponents/TIForm.h"
#include "forms/form.h"
#include "forms/modal.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"
#include "platform/fake/desktop_fake.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "../core/collect.h"
#include "lang_env.h"

namespace {

// Dumps the log ring through the collect callback into the shared list and counts the lines that
// hold the text. The list is emptied first, or lines of an earlier dump would count again. A line
// holding the text twice counts once.
int RingCount(const std::string& text) {
    collected.clear();
    cl::LogRingDump(collect);
    int n = 0;
    for (const auto& l : collected) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The mouse reader and the modal hook are set through free functions and so outlast a test. They
// are taken out here because a reader may capture a test's locals by reference, as the mouse test
// below does.
class Wutil : public cltest::LangTest {
protected:
    void TearDown() override {
        cl::SetMouseReader(nullptr);
        cl::SetModalHook(nullptr);
        LangTest::TearDown();
    }
};

// Every child of every level goes, however many children there are.
TEST_F(Wutil, RecursiveDeleteTakesEveryChild) {
    auto* top = new QWidget;
    // A QPointer turns null when its widget is destroyed, so the check at the end reads no freed
    // memory. One top, 4 children and 4 x 3 edits make 17 pointers.
    std::vector<QPointer<QWidget>> all{top};
    for (int i = 0; i < 4; i++) {
        auto* child = new QWidget(top);
        all.push_back(child);
        for (int j = 0; j < 3; j++) all.push_back(new QLineEdit(child));
    }
    // The top widget is deleted by the call as well, being the first entry that must turn null.
    // That is why it is made with new and not on the stack.
    cl::RecursiveComponentDelete(top);
    for (const QPointer<QWidget>& w : all) EXPECT_TRUE(w.isNull());
}

TEST_F(Wutil, BusyCursorNests) {
    cl::SetBusy();
    cl::SetBusy();
    cl::ClearBusy();
    // Two sets and one clear leave one set open, so the wait cursor must still be there. ASSERT
    // stops the test here, as the next line reads through the pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    cl::ClearBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(cl::BusyCount(), 0);
    // An unbalanced clear keeps a later hourglass until the calls balance.
    cl::ClearBusy();
    cl::SetBusy();
    cl::ClearBusy();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    cl::SetBusy();
    cl::SetBusy();
    // From the stray clear on there have now been three sets and three clears. The count is even
    // again, so the hourglass goes and later tests start from 0.
    cl::ClearBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(cl::BusyCount(), 0);
}

TEST_F(Wutil, TimersAreCounted) {
    QObject owner;
    // The count covers the whole process, so the test compares against the value it finds and not
    // against 0.
    int before = cl::TimerCount();
    QTimer* t = cl::NewTTimer2(&owner, __FILE__, __LINE__);
    EXPECT_EQ(t->parent(), &owner);
    EXPECT_EQ(cl::TimerCount(), before + 1);
    // A null timer is accepted and must not lower the count.
    cl::DeleteTimer(nullptr);
    EXPECT_EQ(cl::TimerCount(), before + 1);
    cl::DeleteTimer(t);
    EXPECT_EQ(cl::TimerCount(), before);
}

TEST_F(Wutil, HandlesFollowThePreference) {
    // Without a preferences form the answer is false whatever the setting says, so this case comes
    // before a setting is tried.
    cl::SetPreferencesFormExists(false);
    EXPECT_FALSE(cl::DoHandleStuff());
    cl::SetPreferencesFormExists(true);
    cl::Prefs().use_system_resources = 1;
    EXPECT_FALSE(cl::DoHandleStuff());
    cl::Prefs().use_system_resources = 0;
    EXPECT_TRUE(cl::DoHandleStuff());
    // With the form there, 1 gives false and 0 gives true, while 2 leaves the answer to the
    // platform: true just where Is_NT() is false.
    cl::Prefs().use_system_resources = 2;
    EXPECT_EQ(cl::DoHandleStuff(), !cl::Is_NT());
    cl::SetPreferencesFormExists(false);
}

TEST_F(Wutil, TextFieldKeys) {
    cl::IMemo memo;
    memo.setObjectName("memo");
    // Both call lists are shared by the whole program. Emptied here, they can be compared with
    // exact contents below.
    cl::FindDialogCalls().clear();
    cl::SearchRepeatCalls().clear();
    // The helper takes the key by reference and sets it to 0 when it has used it up, hence a
    // variable and not a constant.
    int key = Qt::Key_F;
    cl::MemoKeyDownSearchCheck(&memo, key, Qt::ControlModifier);
    EXPECT_EQ(cl::FindDialogCalls(), std::vector<std::string>{"memo"});
    key = Qt::Key_F3;
    cl::MemoKeyDownSearchCheck(&memo, key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cl::SearchRepeatCalls(), std::vector<std::string>{"memo"});
    // Repeating the search leaves the key as it was; the paste further down is what sets it to 0.
    EXPECT_EQ(key, Qt::Key_F3);
    // Shift+Insert pastes once, with CR LF line ends, and eats the key.
    QGuiApplication::clipboard()->setText("a\nb");  // a lone LF: a line break, one undo step
    key = Qt::Key_Insert;
    cl::MemoKeyDownSearchCheck(&memo, key, Qt::ShiftModifier);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(memo.toPlainText().toStdString(), "a\nb");
    // The plain text shows a line break and a paragraph break alike as a newline. The block count
    // tells them apart: two blocks mean the LF became a real paragraph.
    EXPECT_EQ(memo.blockCount(), 2);
    // One undo must take back the whole paste. Were it inserted in pieces, part of the text would
    // remain.
    memo.undo();
    EXPECT_EQ(memo.toPlainText().toStdString(), "");
    // Nothing while a modal dialog shows.
    cl::showing_modal = true;
    key = Qt::Key_Insert;
    cl::MemoKeyDownSearchCheck(&memo, key, Qt::ShiftModifier);
    key = Qt::Key_F3;
    cl::MemoKeyDownSearchCheck(&memo, key, 0);
    cl::showing_modal = false;
    // The key still reads F3, the call list still has its one entry from before, and the memo is
    // still empty, so neither the paste nor the search ran.
    EXPECT_EQ(key, Qt::Key_F3);
    EXPECT_EQ(cl::SearchRepeatCalls().size(), 1u);
    EXPECT_EQ(memo.toPlainText().toStdString(), "");
    // A plain edit pastes as it does.
    cl::IEdit edit;
    // The result is compared with Qt's own paste of the same clipboard, so the test does not lay
    // down how a single-line field shows a line break.
    cl::MyPasteFromClipboard(&edit);
    QLineEdit own;
    own.paste();
    EXPECT_EQ(edit.text(), own.text());
}

TEST_F(Wutil, AWindowIsUnobscuredOnlyWhenOnTopAtItsFivePoints) {
    cl::platform::FakeDesktop desk;
    // The fake desktop is a local of this test, so the pointer set here has to be taken back
    // before the test returns.
    cl::platform::set_desktop(&desk);
    QWidget window, cover, other;
    window.setGeometry(100, 100, 200, 150);
    window.show();
    auto* child = new QWidget(&window, Qt::Tool);  // a top-level window of its own, owned by the window
    child->setGeometry(150, 120, 60, 60);
    // Asking for winId() creates the native windows now, so that the ids exist before the stacking
    // lists below name them.
    const std::uint64_t win = window.winId(), cov = cover.winId(), kid = child->winId();
    const std::uint64_t foreign = cl::platform::FakeDesktop::kForeign;
    EXPECT_TRUE(cl::IsWindowUnobscured(&window));  // stacking not known
    const QRect f = window.frameGeometry();
    // Left plus width is used because QRect::right() is one less than that. For a frame at 100 and
    // 200 wide this gives 200, where right() would give 199.
    const QPoint centre((f.left() + f.left() + f.width()) / 2, (f.top() + f.top() + f.height()) / 2);
    // One arrangement of windows with the answer expected for it. The stack lists window ids from
    // bottom to top, and the text is printed when the case fails.
    struct Case {
        const char* what;
        QRect cover_at;  // the client's own covering window, when not empty
        std::vector<std::uint64_t> stack;  // bottom first
        bool foreign_shown;
        bool window_hidden;
        bool unobscured;
    } cases[] = {
        {"alone", {}, {win}, true, false, true},
        {"hidden", {}, {win}, true, true, false},
        {"centre covered", QRect(centre - QPoint(5, 5), QSize(10, 10)), {win, cov}, true, false, false},
        {"corner covered", QRect(f.right() - 20, f.bottom() - 20, 100, 100), {win, cov}, true, false, false},
        {"cover below", QRect(f.right() - 20, f.bottom() - 20, 100, 100), {cov, win}, true, false, true},
        {"own child on top at the centre", {}, {win, kid}, true, false, true},
        {"another program's window on the top left", {}, {win, foreign}, true, false, false},
        {"another program's iconified window", {}, {win, foreign}, false, false, true},
        {"not among the managed windows", {}, {foreign}, true, false, false},
    };
    // The other program's window starts at 0,0 and reaches 5 pixels past the frame's top left
    // corner, so it covers that corner and stays clear of the centre.
    desk.windows[foreign].rect = cl::platform::WindowRect{0, 0, f.left() + 5, f.top() + 5};
    for (const Case& c : cases) {
        // An empty rectangle means the case has no covering window. It is then hidden, since it
        // may still be showing from the case before.
        cover.setVisible(!c.cover_at.isEmpty());
        if (!c.cover_at.isEmpty()) cover.setGeometry(c.cover_at);
        // The owned tool window is shown just in the case whose stack names it, so that the
        // widget's state and the fake stacking agree.
        child->setVisible(std::find(c.stack.begin(), c.stack.end(), kid) != c.stack.end());
        window.setVisible(!c.window_hidden);
        desk.windows[foreign].shown = c.foreign_shown;
        desk.stack = c.stack;
        EXPECT_EQ(cl::IsWindowUnobscured(&window), c.unobscured) << c.what;
    }
    // One covered point is enough, whichever it is.
    window.show();
    cover.show();
    // The cover starts 10 pixels outside the frame and is 12 wide and high, so it overlaps the top
    // left corner by 2 pixels each way and no other point.
    cover.setGeometry(QRect(f.left() - 10, f.top() - 10, 12, 12));
    desk.stack = {win, cov};
    // The centre alone still belongs to the window, so the false answer on the next line comes
    // from the corner.
    EXPECT_TRUE(cl::IsWindowAtPos(&window, centre.x(), centre.y()));
    EXPECT_FALSE(cl::IsWindowUnobscured(&window));
    // Taken back while the fake desktop still exists; a pointer left behind would refer to a
    // destroyed local.
    cl::platform::set_desktop(nullptr);
}

TEST_F(Wutil, ListSelectionAndButtonPairs) {
    QListWidget list;
    // An empty list has no row to select, so the current row stays -1.
    cl::ListBoxReSelect(&list, 3);
    EXPECT_EQ(list.currentRow(), -1);
    list.addItems({"a", "b", "c"});
    // The row is held to the list's range: with three items 7 becomes 2, and -1 becomes 0.
    cl::ListBoxReSelect(&list, 7);
    EXPECT_EQ(list.currentRow(), 2);
    cl::ListBoxReSelect(&list, -1);
    EXPECT_EQ(list.currentRow(), 0);

    cl::IPanel panel;
    auto* ok = new cl::IButton(&panel);
    auto* cancel = new cl::IButton(&panel);
    ok->setText("OK");
    cancel->setText("A much longer caption");
    ok->move(8, 4);
    // Both buttons get the width that the longer caption needs. The panel is then the button's
    // width plus the left margin of 8 on both sides, which is the 16 checked below.
    cl::Panel2ButtonsFill(&panel, ok, cancel);
    EXPECT_EQ(ok->width(), cancel->width());
    EXPECT_GT(ok->width(), 75);
    EXPECT_EQ(panel.width(), ok->width() + 16);
}

// In a dialog Qt makes every button auto-default and Enter presses the
// default one; after the helper Enter in a field presses none.
TEST_F(Wutil, NoDefaultButtonsLeaveEnterToTheField) {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    auto* ok = new cl::IButton(&dialog);
    auto* cancel = new QPushButton(&dialog);
    int clicks = 0;
    // The cast gives both entries of the braced list the same type; without it the loop could not
    // deduce one.
    for (QPushButton* b : {static_cast<QPushButton*>(ok), cancel})
        QObject::connect(b, &QPushButton::clicked, [&clicks] { clicks++; });
    ok->setDefault(true);
    dialog.show();
    QTest::keyClick(field, Qt::Key_Return);
    // This proves that Enter in a field does press a default button here. Without it, the later
    // check that nothing was pressed would pass in a dialog that never reacts.
    ASSERT_EQ(clicks, 1);  // the dialog does press a default button

    cl::NoDefaultButtons({ok, cancel});
    for (QPushButton* b : {static_cast<QPushButton*>(ok), cancel}) {
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
    QTest::keyClick(field, Qt::Key_Return);
    // A focused button is tried too, since Qt lets Enter press a focused button when it is
    // auto-default. The count must stay at the 1 from before the helper.
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Wutil, TopMostAndTheWindowsOwnMenu) {
    QWidget form;
    cl::MakeNotTopMost(&form);  // hidden: its window is not touched
    EXPECT_FALSE(form.isVisible());
    // Unlike the call before it, this one shows a hidden form as well as setting the flag.
    cl::MakeTopMost(&form, false);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    cl::MakeNotTopMost(&form);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    cl::AddStayOnTopSystemMenu(&form);
    cl::AddTaskBarSystemMenu(&form);
    QList<QAction*> items = cl::SystemMenu(&form)->actions();
    // The size is asserted because the lines below index into the list: Stay on Top, a separator,
    // the task bar entry, a separator, and Close.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text().toStdString(), "Stay on Top");
    EXPECT_EQ(items[0]->data().toInt(), 4096);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->data().toInt(), 4128);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text().toStdString(), "&Close");
    // Without a task bar button the form becomes a Qt::Tool window.
    cl::SetTaskBarButton(&form, false);
    EXPECT_EQ(form.windowType(), Qt::Tool);
    // Back again it is a window of its own, not a child widget.
    cl::SetTaskBarButton(&form, true);
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.windowType(), Qt::Window);
}

TEST_F(Wutil, MouseFailuresKeepTheLastPositionAndAreLoggedAHundredTimes) {
    cl::LogRingInit(300);
    bool ok = true;
    // The reader captures the flag by reference, so the same reader can first succeed and then
    // fail. The fixture's TearDown drops it after the test.
    cl::SetMouseReader([&]() -> std::optional<QPoint> {
        if (ok) return QPoint(12, 34);
        return std::nullopt;
    });
    // This good reading is what the helper remembers; the failures that follow must keep returning
    // it.
    EXPECT_EQ(cl::MyMouseCursorPos(), QPoint(12, 34));
    ok = false;
    // There are 101 failures, one more than the limit, so a count of 100 shows that the last one
    // went unlogged while its position was still returned.
    for (int i = 0; i < 101; i++) EXPECT_EQ(cl::MyMouseCursorPos(), QPoint(12, 34));
    EXPECT_EQ(RingCount("Get Mouse Pos Failed at "), 100);
    cl::LogRingFree();
}

TEST_F(Wutil, TabOrderFollowsTheLayout) {
    cl::TIForm form;
    struct Row {
        const char* name;
        int left, top;
    };
    // The rows are made out of order on purpose. Sorted by top and then left, the row at 10 gives
    // left, tied, right, and the row at 40 gives below. "left" and "tied" share a place, so the
    // one made first comes first.
    const Row rows[] = {{"right", 100, 10}, {"below", 0, 40}, {"left", 10, 10}, {"far", 9999, 9999}, {"tied", 10, 10}};
    std::vector<QWidget*> edits;
    for (const auto& r : rows) {
        auto* e = new cl::IEdit(&form);
        e->setObjectName(r.name);
        e->move(r.left, r.top);
        edits.push_back(e);
    }
    cl::FixTabOrder(&form);
    std::vector<std::string> order;
    // The focus chain is a ring that also holds the form, so the walk starts at a known edit. Four
    // steps end at "below" and do not reach "far".
    QWidget* w = edits[2];
    for (int i = 0; i < 4; i++, w = w->nextInFocusChain()) order.push_back(w->objectName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"left", "tied", "right", "below"}));
}

TEST_F(Wutil, LineHeights) {
    QFont f("DejaVu Sans");
    // A size in pixels keeps the result independent of the screen's dots per inch. The expected
    // heights hold for this font only.
    f.setPixelSize(13);
    EXPECT_EQ(cl::GetLineHeight(f), 16);
    f.setPixelSize(11);
    EXPECT_EQ(cl::GetLineHeight(f), 13);
}

TEST_F(Wutil, FittingToTheWorkArea) {
    cl::TRect a = cl::GetDesktopDimensions();
    int aw = a.Right - a.Left, ah = a.Bottom - a.Top;
    QWidget form;
    form.setWindowTitle("x");
    // The form asked for starts 50 pixels outside the area and is 300 larger each way, so both its
    // place and its size must be cut to exactly the area.
    cl::FitToDesktop(&form, a.Left - 50, a.Top - 50, aw + 300, ah + 300);
    EXPECT_EQ(form.geometry(), QRect(a.Left, a.Top, aw, ah));
    // Wider than the area with its left edge inside: the area's left and width.
    cl::FitToDesktop(&form, a.Left + 10, a.Top + 10, aw + 20, 100);
    EXPECT_EQ(form.x(), a.Left);
    EXPECT_EQ(form.width(), aw);
    // A bold caption wider than the form: widened about its middle.
    form.setWindowTitle(QString(30, 'W'));
    cl::FitToDesktop(&form, 200, 100, 100, 100);
    EXPECT_GT(form.width(), 200);
    // The form asked for ran from 200 to 300, so its middle is 250. Widening for the caption has
    // to move the left edge too, or the middle would shift right.
    EXPECT_EQ(form.x() + form.width() / 2, 250);
    form.resize(100, 80);
    cl::CentreToDesktop(&form);
    // The form is 80 high, so its top lies 40 above the middle of the area.
    EXPECT_EQ(form.y(), a.Top + ah / 2 - 40);
    form.setGeometry(a.Right - 10, a.Bottom - 10, 50, 50);
    cl::FitToDesktop2(&form);
    // The form began 10 pixels inside the right and bottom edges with a size of 50, so 40 pixels
    // stuck out each way. It is moved back by those 40 and keeps its size.
    EXPECT_EQ(form.geometry(), QRect(a.Right - 50, a.Bottom - 50, 50, 50));
}

// A form placed at the work area's centre that its showing sizes anew (the
// login window takes the font the settings name then) is mapped centred for
// its new size and inside the area: not past the screen, waiting on the fit
// once the window manager has framed it.
TEST_F(Wutil, AFormSizedByItsShowingIsMappedCentredAndInsideTheArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first size is 400 wider than the area and must be cut to it; the second is half the area
    // each way and must be kept and centred.
    for (const QSize grown : {QSize(area.width() + 400, 120), QSize(area.width() / 2, area.height() / 2)}) {
        SCOPED_TRACE(grown.width());
        cl::TForm form;
        form.Position = cl::TForm::poDesktopCenter;
        form.SetClientSize(200, 100);
        // Showing the form changes its size after it was placed for 200 x 100, which is what makes
        // the first position out of date.
        form.OnShow = [&] { form.SetClientSize(grown.width(), grown.height()); };
        // The native window has to exist before its signal can be connected; until then
        // windowHandle() returns null.
        form.winId();
        QRect mapped;
        QObject::connect(form.windowHandle(), &QWindow::visibleChanged, [&](bool shown) {
            // The geometry is taken at the moment the window becomes visible, so a later
            // correction cannot hide a wrong first position.
            if (shown) mapped = form.windowHandle()->geometry();
        });
        form.show();
        ASSERT_FALSE(mapped.isNull());
        // The offscreen platform's own frame, which the fits take for none:
        // a form placed by its corner stands that much further in.
        const QMargins m = form.windowHandle()->frameMargins();
        EXPECT_TRUE(area.marginsAdded(m).contains(mapped))
            << mapped.x() << "," << mapped.y() << " " << mapped.width() << "x" << mapped.height();
        if (grown.width() < area.width()) {
            EXPECT_EQ(mapped.size(), grown);
            // The centres may differ by the frame's margin, plus 1 pixel for halving an odd size.
            EXPECT_LE(std::abs(mapped.center().x() - area.center().x()), m.left() + 1);
            EXPECT_LE(std::abs(mapped.center().y() - area.center().y()), m.top() + 1);
        } else {
            EXPECT_EQ(mapped.width(), area.width());
        }
        form.hide();
    }
}

TEST_F(Wutil, MemoWidthLimits) {
    cl::IMemo memo;
    // With both scroll bars off, the memo's width and height are not affected by bars that come
    // and go with the text.
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo.resize(100, 50);
    memo.setPlainText(QString(100, 'w') + "\nshort");
    // Both are results: the change in width and height that the memo needs, not its new size.
    int dx = 0, dy = 0;
    cl::MemoResize(&memo, 0, 0, dx, dy, true);
    // The long line is held to 300, 5 pixels are added and the present width of 100 is taken off,
    // so the memo must grow by 205.
    EXPECT_EQ(dx, 300 + 5 - 100);  // a short text without quotes: 300 pixels
    // The text has two lines. At a line height of 16, for example, this is 32 + 25 + 30 - 50, so
    // 37 pixels more.
    EXPECT_EQ(dy, 2 * cl::GetLineHeight(memo.font()) + 25 + 30 - 50);
    // One quoted line: the width of 80 letters w, at least 600.
    memo.setPlainText(QString(200, 'w') + "\n> quoted");
    cl::MemoResize(&memo, 0, 0, dx, dy, true);
    QFontMetrics m(memo.font());
    // The 200 letters are far wider than 80 of them, so the quoted text's limit decides and not
    // the width of the line.
    EXPECT_EQ(dx, std::max(600, m.horizontalAdvance(QString(80, 'w'))) + 5 - 100);
    // At most 200 pixels beyond the limit: the full width.
    memo.setPlainText(QString(40, 'w'));
    cl::MemoResize(&memo, 0, 0, dx, dy, true);
    EXPECT_EQ(dx, cl::MaxLineWidth(&memo, memo.font()) + 5 - 100);
    // Not a memo: nothing.
    QWidget other;
    // A value the helper would hardly produce by chance shows that the result was left untouched.
    dx = dy = 77;
    cl::MemoResize(&other, 0, 0, dx, dy, true);
    EXPECT_EQ(dx, 77);
}

}  // namespace
