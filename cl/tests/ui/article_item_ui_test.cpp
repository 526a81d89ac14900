// A discussion article's widget side: its header list box, its attachment
// popup, "Save all attachments" and the save of its text through the modal
// hook.
#include "app.h"
#include "core/article_item.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "testsupport.h"
#include "ui/discussions/MivraArticleItem.h"

#include <QListWidget>
#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Builds articles in memory, hands them to the ui functions and checks the widgets, menu tags,
// questions and file that result; no server takes part. The popup menu and the modal hook are
// shared by the whole program, so a test reads the menu right after the call that fills it, and
// the hook is removed after each test.
class ArticleWidgets : public testing::Test {
protected:
    // Qt needs the application object before the first widget; later calls return the same one.
    void SetUp() override { cltest::TestApp(); }
    // The hooks capture locals of a test by reference, so none may outlive its test.
    void TearDown() override { SetModalHook(nullptr); }
    // The caller owns the article. Its content stays unset, which is the state before a download.
    static ArticleItem* Made(std::vector<MessageAttachment> files) {
        group g;
        g.hid = 1;
        g.gid = 7;
        auto* a = new ArticleItem(g);
        a->item_num = 4;
        a->title = "Zucchini harvest";
        a->from.display = "Bob";
        a->date = "Mon";
        a->attachments = std::move(files);
        return a;
    }
    static std::vector<int> Tags() {
        std::vector<int> out;
        for (MMenuItem* i : MenuItems(SharedPopupMenu()))
            if (!i->IsSeparator()) out.push_back(i->Tag);
        return out;
    }
    ktest::TempDir dir;
};

TEST_F(ArticleWidgets, HeaderListRowsKnowTheirAttachment) {
    // The unnamed attachment gets no row: Subject, From, Date and a.doc make four.
    std::unique_ptr<ArticleItem> a(Made({{"", "1 KB", false, 12}, {"a.doc", "2 KB", false, 13}}));
    QListWidget list;
    ui::AddHeaderItems(&list, a.get());
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.item(0)->text().toStdString(), "Subject: Zucchini harvest");
    EXPECT_EQ(list.item(3)->text().toStdString(), "Attachment: a.doc (2 KB)");
    // The row keeps the index in the attachments, not a count of the rows shown: a.doc is 1
    // although it is the only one listed.
    EXPECT_EQ(list.item(3)->data(Qt::UserRole).toInt(), 1);
    EXPECT_FALSE(list.item(0)->data(Qt::UserRole).isValid());
    ui::AddHeaderItems(&list, nullptr);
    EXPECT_EQ(list.count(), 0);
}

// "Save all attachments" only with two or more; a cancelled folder choice fetches nothing.
TEST_F(ArticleWidgets, AttachmentPopupAndSaveAllCancelled) {
    std::unique_ptr<ArticleItem> two(Made({{"a.txt", "1 KB", false, 12}, {"b.txt", "", false, 13}}));
    std::unique_ptr<ArticleItem> one(Made({{"c.txt", "", false, 14}}));
    QListWidget list;
    ui::ViewSavePopup(&list, two.get(), 1, 5, 5);
    std::vector<int> tags = Tags();
    // Tag -2 is the "Save all attachments" entry.
    EXPECT_NE(std::find(tags.begin(), tags.end(), -2), tags.end());
    EXPECT_EQ(std::find(tags.begin(), tags.end(), 16), tags.end()) << "no delete entry for articles";
    ui::ViewSavePopup(&list, one.get(), 0, 5, 5);
    tags = Tags();
    EXPECT_EQ(std::find(tags.begin(), tags.end(), -2), tags.end());
    SharedPopupMenu()->hide();
    // Empties the shared menu first, as entries left by the previous popup would hide that index
    // 1, past the single attachment, adds none.
    PopupClear();
    ui::ViewSavePopup(&list, one.get(), 1, 5, 5);
    EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty());

    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        return ModalAnswer{};  // cancelled
    });
    ui::ViewSavePopup(&list, two.get(), 0, 5, 5);
    for (MMenuItem* i : MenuItems(SharedPopupMenu()))
        if (i->Tag == -2) i->trigger();
    SharedPopupMenu()->hide();
    // Exactly one question: after the cancelled folder choice no file is asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{"folder"}));
}

TEST_F(ArticleWidgets, SavingWaitsForTheText) {
    std::unique_ptr<ArticleItem> a(Made({}));
    std::vector<std::string> suggested;
    const std::string path = dir.file("a.txt");
    // Set before the first save, so that an empty list proves no question was asked.
    SetModalHook([&](const ModalQuestion& q) {
        suggested.push_back(q.text);
        ModalAnswer answer;
        answer.text = path;
        return answer;
    });
    ui::SaveArticle(*a, nullptr);
    EXPECT_TRUE(suggested.empty()) << "nothing before the text is there";
    a->content = "zucchini everywhere";
    ui::SaveArticle(*a, nullptr);
    EXPECT_EQ(suggested, (std::vector<std::string>{"Zucchini harvest"}));
    // Header lines end in CRLF, an empty line parts them from the text, and nothing is added after
    // it.
    EXPECT_EQ(ktest::read_file(path), "Subject: Zucchini harvest\r\nFrom: Bob\r\nDate: Mon\r\n\r\nzucchini everywhere");
}

}  // namespace
