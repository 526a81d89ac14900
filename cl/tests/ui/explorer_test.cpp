// The file browser on real temporary folders: sizes, the top folder and
// history, renaming without replacing, rescans after outside changes and
// their coalescing to one a second.
#include "DComponents/IExplorer.h"
#include "app.h"
#include "platform/fake/shell_fake.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;

namespace {

int g_scans = 0;
void CountScans(const char*, int, const char* text) {
    if (std::strcmp(text, "IExplorer::ScanFolder") == 0) g_scans++;
}

struct Folder {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString();
    std::string Path(const std::string& name) const { return path + "/" + name; }
    void File(const std::string& name, off_t size = 0) const {
        const int fd = ::open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: large sizes cost nothing
        ::close(fd);
    }
    void Sub(const std::string& name) const { ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0); }
    bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
};

std::unique_ptr<IExplorer> Explorer() {
    cltest::TestApp();
    auto view = std::make_unique<IExplorer>();
    view->resize(400, 300);
    view->AddColumn("Name", 150);
    view->AddColumn("Size", 80);
    view->AddColumn("Modified", 150);
    return view;
}

std::vector<std::string> Names(const IExplorer& view) {
    std::vector<std::string> out;
    for (int i = 0; i < view.ItemCount(); i++) out.push_back(view.Item(i)->text(0).toStdString());
    return out;
}

std::string SizeShown(const IExplorer& view, const std::string& name) {
    for (int i = 0; i < view.ItemCount(); i++)
        if (view.Item(i)->text(0).toStdString() == name) return IListView::SubItem(view.Item(i), 0).toStdString();
    return "(none)";
}

}  // namespace

TEST(Explorer, SizesInKilobytes) {
    struct Case {
        std::int64_t size;
        const char* text;
    } cases[] = {{0, "1 KB"},          {1024, "1 KB"},           {2047, "1 KB"},
                 {2048, "2 KB"},       {1536000, "1,500 KB"},    {1073741824, "1,048,576 KB"},
                 {5368709120, "5,242,880 KB"}};
    for (const Case& c : cases) EXPECT_EQ(IExplorer::SizeText(c.size), c.text) << c.size;

    // On disk, past 4 GiB too; a folder shows no size.
    Folder f;
    f.File("empty");
    f.File("k2047", 2047);
    f.File("k2048", 2048);
    f.File("huge", 5368709120);
    f.Sub("sub");
    auto view = Explorer();
    view->SetFolder(f.path);
    EXPECT_EQ(SizeShown(*view, "empty"), "1 KB");
    EXPECT_EQ(SizeShown(*view, "k2047"), "1 KB");
    EXPECT_EQ(SizeShown(*view, "k2048"), "2 KB");
    EXPECT_EQ(SizeShown(*view, "huge"), "5,242,880 KB");
    EXPECT_EQ(SizeShown(*view, "sub"), "");
    // Size order holds past 32 bits.
    view->SortColumnUp = false;
    view->SetSortColumn(1);
    EXPECT_EQ(Names(*view).front(), "huge");
}

// By name ascending folders come first; names differing only in case are
// two entries that sort as equal; a filter refusing all leaves nothing.
TEST(Explorer, ListingSortingAndFilter) {
    Folder f;
    f.File("b");
    f.File("a");
    f.File("A");
    f.Sub("z");
    auto view = Explorer();
    view->SortColumnUp = true;
    view->SetShowColumnSortingArrows(true);
    view->SetSortColumn(0);
    view->SetFolder(f.path);
    std::vector<std::string> names = Names(*view);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "z");
    EXPECT_EQ(names[3], "b");
    EXPECT_NE(view->FindItemIndex("a"), view->FindItemIndex("A"));
    view->SetSelectedFiles({"A"});
    EXPECT_EQ(view->GetSelectedFiles(), std::vector<std::string>{"A"});
    view->SetSortColumnUp(false);
    EXPECT_EQ(Names(*view).back(), "z");

    // A rescan of an unchanged folder leaves the items as they are.
    QTreeWidgetItem* first = view->Item(0);
    view->ScanFolder(false);
    EXPECT_EQ(view->Item(0), first);
    EXPECT_EQ(view->GetSelectedFiles(), std::vector<std::string>{"A"});

    view->OnFilter = [](const std::string&) { return false; };
    view->ScanFolder(false);
    EXPECT_EQ(view->ItemCount(), 0);
}

TEST(Explorer, TopFolderUpAndHistory) {
    Folder f;
    f.Sub("sub");
    f.Sub("sub/deeper");
    f.Sub("other");
    auto view = Explorer();
    QPushButton back, forward, up;
    QLineEdit edit;
    view->SetButtons(&back, &forward, &up, &edit);
    view->SetTopFolder(f.path);
    view->SetFolder(f.Path("sub"));
    EXPECT_EQ(view->SubFolder, "sub");
    EXPECT_TRUE(up.isEnabled());
    EXPECT_FALSE(back.isEnabled());
    EXPECT_EQ(edit.text().toStdString(), f.Path("sub"));

    up.click();
    EXPECT_EQ(view->Folder, f.path);
    EXPECT_EQ(view->SubFolder, "");
    EXPECT_FALSE(up.isEnabled());
    EXPECT_TRUE(back.isEnabled());

    back.click();
    EXPECT_EQ(view->Folder, f.Path("sub"));
    EXPECT_TRUE(forward.isEnabled());
    forward.click();
    EXPECT_EQ(view->Folder, f.path);
    back.click();

    // Entering a folder by double click keeps the forward entries.
    const int deeper = view->FindItemIndex("deeper");
    ASSERT_GE(deeper, 0);
    view->DblClickIndex(IListView::ItemData(view->Item(deeper)));
    EXPECT_EQ(view->Folder, f.Path("sub/deeper"));
    EXPECT_EQ(view->SubFolder, "sub/deeper");
    EXPECT_EQ(view->ForwardList, std::vector<std::string>{f.path});
    EXPECT_EQ(view->BackList.back(), f.Path("sub"));

    // A file opens through the shell.
    f.File("sub/deeper/note.txt");
    view->ScanFolder(false);
    platform::FakeShell shell;
    platform::set_shell(&shell);
    view->DblClickIndex(IListView::ItemData(view->Item(view->FindItemIndex("note.txt"))));
    platform::set_shell(nullptr);
    EXPECT_EQ(shell.opened, std::vector<std::string>{f.Path("sub/deeper/note.txt")});

    // Up from a path without a separator does nothing.
    view->SetFolder("relative");
    const size_t history = view->BackList.size();
    view->UpClick();
    EXPECT_EQ(view->Folder, "relative");
    EXPECT_EQ(view->BackList.size(), history);
}

TEST(Explorer, RenameNeverReplaces) {
    Folder f;
    f.File("a.txt", 1);
    f.File("b.txt", 2);
    f.Sub("sub");
    struct Case {
        const char* from;
        const char* to;
        bool done;
    } cases[] = {{"a.txt", "b.txt", false}, {"a.txt", "sub", false},   {"a.txt", "../out.txt", false},
                 {"a.txt", "sub/in.txt", false}, {"a.txt", "x..y", false}, {"a.txt", "", false},
                 {"missing", "m.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(IExplorer::RenameNoReplace(f.path, c.from, c.to), c.done);
    }
    EXPECT_TRUE(f.Exists("a.txt"));
    struct stat st {};
    ASSERT_EQ(stat(f.Path("b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2);

    // Through the in-place edit: refused, the caption goes back; accepted,
    // the file and the list follow.
    auto view = Explorer();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->SetFolder(f.path);
    auto rename = [&](const std::string& from, const char* to) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last editor
        view->EditItem(from);
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(view->LabelEditing);
        editor->selectAll();
        QTest::keyClicks(editor, to);
        QTest::keyClick(editor, Qt::Key_Return);  // the edit ends from the event loop
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->LabelEditing; }, 5000));
    };
    rename("a.txt", "b.txt");
    EXPECT_GE(view->FindItemIndex("a.txt"), 0);
    EXPECT_EQ(view->Item(view->FindItemIndex("a.txt"))->text(0), "a.txt");
    rename("a.txt", "c.txt");
    EXPECT_FALSE(f.Exists("a.txt"));
    EXPECT_TRUE(f.Exists("c.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->FindItemIndex("c.txt") >= 0; }, 5000));
    EXPECT_EQ(view->FindItemIndex("a.txt"), -1);
}

// Another program deletes the focused file: after the rescan the focus is
// on the item now at its place, or on the last item.
TEST(Explorer, RescanAfterAnOutsideDeleteMovesTheFocus) {
    Folder f;
    for (const char* n : {"a", "b", "c"}) f.File(n);
    auto view = Explorer();
    view->SortColumnUp = true;
    view->SetShowColumnSortingArrows(true);
    view->SetSortColumn(0);
    view->SetFolder(f.path);
    view->setCurrentItem(view->Item(1));
    ASSERT_EQ(view->GetFocusedFile(), "b");
    ASSERT_EQ(unlink(f.Path("b").c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->ItemCount() == 2; }, 5000));
    EXPECT_EQ(view->GetFocusedFile(), "c");
    EXPECT_TRUE(view->Item(1)->isSelected());  // the focused one was selected

    ASSERT_EQ(unlink(f.Path("c").c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->ItemCount() == 1; }, 5000));
    EXPECT_EQ(view->GetFocusedFile(), "a");
}

// A burst of changes brings one rescan; an open name edit holds it off.
TEST(Explorer, ChangesCoalesceToOneRescan) {
    Folder f;
    f.File("first");
    auto view = Explorer();
    g_scans = 0;
    view->FmsgFunc = CountScans;
    view->SetFolder(f.path);
    EXPECT_EQ(g_scans, 1);
    g_scans = 0;
    for (int i = 0; i < 5; i++) f.File("new" + std::to_string(i), i);
    unlink(f.Path("first").c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->ItemCount() == 5; }, 5000));
    QTest::qWait(1500);
    EXPECT_EQ(g_scans, 1);

    // While a name is being edited the rescan waits.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    g_scans = 0;
    view->EditItem("new0");
    ASSERT_TRUE(view->LabelEditing);
    f.File("later");
    QTest::qWait(2500);
    EXPECT_EQ(g_scans, 0);
    EXPECT_EQ(view->FindItemIndex("later"), -1);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FindItemIndex("later") >= 0; }, 5000));
    EXPECT_EQ(g_scans, 1);
    view->FmsgFunc = nullptr;
}
