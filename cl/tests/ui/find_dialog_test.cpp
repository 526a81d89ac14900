// The one find dialog on text fields of client windows: attached by Ctrl+F
// (the first search from the start), stepping one past the selection, the
// not-found message without wrap, F3 repeating hidden, detached by any
// window's closing and hidden by its field's window closing; the typed
// text stays out of the log. Headless, with a real controller.
#include "app.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "forms/find_hooks.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "ui/common/MivraFind.h"
#include "ui/main/MivraMain.h"
#include "../reset.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

class FindDialog : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        main = std::make_unique<ui::TMainForm>(*context);
        CreateFindDialog();
        dialog = FindTextForm();
        window = new TIForm();
        window->setObjectName("Reader");
        memo = new QPlainTextEdit(window);
        memo->setObjectName("memo");
        memo->setPlainText("The cat sat on the cat mat");
        main->OpenWindow(window);
    }
    void TearDown() override {
        main->CloseWindow(window);
        delete window;
        FreeFindDialog();
        main.reset();
        cltest::ResetClient();
    }
    void Caret(int at) {
        QTextCursor c = memo->textCursor();
        c.setPosition(at);
        memo->setTextCursor(c);
    }
    std::pair<int, int> Selection() const {
        const QTextCursor c = memo->textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    std::string StatusLine() const {
        std::string all;
        for (const StatusBar::Panel& p : dialog->status->Panels()) all += p.text;
        return all;
    }
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TMainForm> main;
    TFindTextForm* dialog = nullptr;
    TIForm* window = nullptr;
    QPlainTextEdit* memo = nullptr;
};

TEST_F(FindDialog, ALanguageChangeReachesItWhileItLives) {
    const QString caption = dialog->MatchCase->text();
    dialog->MatchCase->setText("stale");
    const int created = lang_created();
    lang_set_created(1);
    EXPECT_EQ(dialog->MatchCase->text(), caption);
    FreeFindDialog();
    lang_changed();  // it left the change with its window
    lang_set_created(created);
    CreateFindDialog();
    dialog = FindTextForm();
}

TEST_F(FindDialog, TheFirstSearchStartsAtTheTopThenStepsOnWithoutWrap) {
    ASSERT_NE(dialog, nullptr);
    Caret(20);
    MyFindDialog(memo);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->search_field, memo);
    EXPECT_EQ(dialog->search_form, window);
    dialog->FindTextEdit->setText("cat");
    dialog->FindButton->click();
    EXPECT_EQ(Selection(), std::make_pair(4, 3)) << "from the start, though the caret was at 20";
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(19, 3));
    EXPECT_EQ(StatusLine(), "");
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(19, 3)) << "no wrap: the selection stays";
    EXPECT_NE(StatusLine().find("Could not find \"cat\""), std::string::npos) << StatusLine();
    // Attached again: from the top once more.
    MyFindDialog(memo);
    EXPECT_EQ(StatusLine(), "");
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(4, 3));
}

TEST_F(FindDialog, CheckBoxesAndPositionsPastWideCharacters) {
    memo->setPlainText(QString::fromUtf8("Grüße, Cat-cat_x catalog"));
    MyFindDialog(memo);
    dialog->FindTextEdit->setText("cat");
    dialog->MatchCase->setChecked(true);
    dialog->MatchWhole->setChecked(true);
    dialog->DoFind();
    // "Grüße, Cat-" is 11 characters (14 bytes): the selection counts characters.
    EXPECT_EQ(Selection(), std::make_pair(11, 3));
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(11, 3)) << "catalog is no whole word";
    dialog->MatchCase->setChecked(false);
    dialog->MatchAny->setChecked(true);
    dialog->FindTextEdit->setText("dog grüße");
    MyFindDialog(memo);
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(0, 5));
}

TEST_F(FindDialog, F3RepeatsHiddenAndClosingWindowsDetach) {
    // F3 with nothing typed shows the dialog for the field.
    SearchRepeat(memo);
    EXPECT_TRUE(dialog->isVisible());
    dialog->FindTextEdit->setText("sat");
    dialog->CancelButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->search_field, memo) << "hiding keeps it attached";
    Caret(0);
    SearchRepeat(memo);
    EXPECT_FALSE(dialog->isVisible()) << "found: it stays hidden";
    EXPECT_EQ(Selection(), std::make_pair(8, 3));
    // Another window closing detaches it; Find Next then does nothing.
    auto* other = new TIForm();
    main->OpenWindow(other);
    MyFindDialog(memo);
    main->CloseWindow(other);
    delete other;
    EXPECT_EQ(dialog->search_field, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "left open by another window's closing";
    Caret(0);
    dialog->DoFind();
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // The field's own window closing hides it too.
    MyFindDialog(memo);
    dialog->CloseIfSearchFormIs(window);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->search_field, nullptr);
    // A field on no client form: detached, nothing shown.
    QPlainTextEdit loose;
    MyFindDialog(&loose);
    EXPECT_EQ(dialog->search_field, nullptr);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(FindDialog, TheTypedTextStaysOutOfTheLog) {
    ktest::TempDir dir;
    LogReset();
    LogSetPath(dir.file("client.log"));
    LogBegin(true);
    LogSetLevel(3);
    MyFindDialog(memo);
    dialog->FindTextEdit->setText("secret words");
    dialog->DoFind();
    LogClose();
    const std::string log = ktest::read_file(dir.file("client.log"));
    LogReset();
    EXPECT_NE(log.find("Find in [memo] [12 characters]"), std::string::npos) << log;
    // The search itself names only the length (the status bar's own log line carries the message shown).
    for (size_t at = log.find("Find in ["); at != std::string::npos; at = log.find("Find in [", at + 1))
        EXPECT_EQ(log.substr(at, log.find('\n', at) - at).find("secret"), std::string::npos);
}

}  // namespace
