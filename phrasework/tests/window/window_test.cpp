// The editor window offscreen, in a folder of the test's own with a few
// small languages: navigation, filters, find and replace, the save prompt
// and new languages.
#include "NewLang.h"
#include "Phrasework.h"
#include "PromptSave.h"
#include "arrows.h"
#include "cwd_guard.h"
#include "forms/modal.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the one QApplication the process may have, on the first call; it must run before a widget
// is made. The count and argument array are static because Qt keeps referring to them for as long
// as the application object lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "phrasework_window_tests";
    static char* argv[] = {name, nullptr};
    // Qt's runtime folder, else made in the temporary folder and never removed.
    static ktest::TempDir run;
    // Set ahead of the constructor below, so that Qt finds the folder when it starts up.
    setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Six phrases, each with a part in the tests: 2 is invalid because its two % sequences are
// swapped, 3 and 4 equal their English and so count as untranslated, 3 holds a template variable,
// and "de" and "user" occur as whole words. Positions and match counts below depend on this order
// and wording.
const char* const kFrench =
    "# French\n"
    "S:Hello %s\n:Bonjour %s\n\n"
    "C:%d of %s\n:%s de %d\n\n"
    "W:Click ||user|| here\n:Click ||user|| here\n\n"
    "H:Help text\n:Help text\n\n"
    "N:Changes\n:Changements\n\n"
    "S:user name\n:nom de user\n";

// Each test gets a fresh folder with English, FR and DE, a window that has FR loaded, and a hook
// that answers modal forms in place of a user.
class Window : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the working directory guard ends before the
    // folder it was given is removed.
    ktest::TempDir dir;
    std::unique_ptr<ktest::Cwd> here;
    std::unique_ptr<TMainForm> w;
    std::vector<std::string> asked;  // the forms the modal hook answered
    // Answers every form except NewLangForm. Cancel is the default, so a prompt that a test did
    // not plan for does not save.
    int prompt_answer = cl::mrCancel;
    // Typed into NewLangForm by the hook; left empty, the form is answered with Cancel.
    std::string new_name;

    // The language files are written before the window exists, because the closing Select needs FR
    // to be in the list already.
    void SetUp() override {
        App();
        put("English.txt", "S:Hello\n:Hello\n\nS:Bye\n:Bye\n");
        put("English.license", "English licence\r\n");
        put("FR.txt", kFrench);
        put("DE.txt", "S:Hello %s\n:Hallo %s\n");
        here = std::make_unique<ktest::Cwd>(dir.path());
        // The lambda reaches the window through the fixture only when a form is asked, so it can
        // be installed before the window is made.
        cl::SetModalHook([this](const cl::ModalQuestion& q) {
            asked.push_back(q.title);
            if (q.title == "NewLangForm") {
                w->NewLangForm->LangName->setText(QString::fromStdString(new_name));
                return cl::ModalAnswer{new_name.empty() ? cl::mrCancel : cl::mrOk, ""};
            }
            return cl::ModalAnswer{prompt_answer, ""};
        });
        w = std::make_unique<TMainForm>();
        w->FormPaint();
        Select("FR");
    }
    // The window goes while its hook is still in place. The hook is then cleared because it
    // captures this fixture, which is about to be destroyed.
    void TearDown() override {
        w.reset();
        cl::SetModalHook(nullptr);
    }
    // A failed ASSERT leaves only this helper and not the calling test, which runs on with the
    // failure recorded.
    void put(const std::string& name, const std::string& text) { ASSERT_TRUE(ktest::write_file(dir.file(name), text)); }
    // The language of that name loaded, as a choice in the list does it.
    void Select(const std::string& name) {
        int index = w->LangCombo->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        // The change handler is called by hand after the index is set. SavePromptAnswers relies on
        // one such call asking at most once.
        w->LangCombo->setCurrentIndex(index);
        w->LangComboChange();
    }
    std::string English() const { return w->EnglishPhrase->toPlainText().toStdString(); }
    std::string Translation() const { return w->TranslatedPhrase->toPlainText().toStdString(); }
    // Counts from 1, unlike the index into the visible list: phrase 2 is visible[1].
    int At() const { return w->Arrows->Position(); }
};

TEST_F(Window, LoadsTheChosenLanguageAtItsFirstPhrase) {
    EXPECT_EQ(w->windowTitle().toStdString(), "Kestrum Language Translation 1.0a");
    // One entry for each .txt file; English.license adds none.
    EXPECT_EQ(w->LangCombo->count(), 3);
    EXPECT_EQ(w->Status(), "Loaded FR");
    EXPECT_EQ(w->PhraseNumLabel->text().toStdString(), "of 6");
    EXPECT_EQ(English(), "Hello %s");
    EXPECT_EQ(Translation(), "Bonjour %s");
    // The S before the phrase gives "(Server)", and the blank at the end belongs to the title.
    EXPECT_EQ(w->EnglishPhraseBox->title().toStdString(), "English Phrase #1 of 6  (Server) ");
    EXPECT_FALSE(w->Unsaved());
    // The introduction fills its tab when it can be read.
    w->PageTabs->setCurrentWidget(w->TabSheet1);
    put("phrasework.intro", "About\r\ntranslating");
    // Another tab was brought forward above, so the last check shows that FormShow itself turns to
    // the introduction.
    w->FormShow();
    EXPECT_EQ(w->GuideMemo->toPlainText().toStdString(), "About\ntranslating");
    EXPECT_EQ(w->PageTabs->currentWidget(), w->IntroTab);
}

TEST_F(Window, StepsAndSearchesThroughThePhrases) {
    w->NextPhrase1Click();
    EXPECT_EQ(At(), 2);
    EXPECT_EQ(w->EnglishPhraseBox->title().toStdString(), "English Phrase #2 of 6  (Windows Client) ");
    // Leaving the invalid phrase 2 warns about it.
    w->NextPhrase1Click();
    // The window is already at phrase 3, hence "previous translation". The invalid search further
    // down stays on the faulty phrase, and its text says just "translation".
    EXPECT_EQ(w->Status(), "WARNING - previous translation changes the number or characters following % signs - "
                           "translation will be ignored - read introduction for more information");
    EXPECT_EQ(w->PhraseNum->text().toStdString(), "3");
    // The search starts behind the current phrase: 3 is untranslated as well, yet the answer from
    // 3 is 4.
    w->Nextuntranslatedphrase1Click();
    EXPECT_EQ(At(), 4);
    w->Nextuntranslatedphrase1Click();
    EXPECT_EQ(At(), 6);  // none after 4: the last phrase
    w->Previousuntranslatedphtrase1Click();
    EXPECT_EQ(At(), 4);
    w->Previousuntranslatedphtrase1Click();
    EXPECT_EQ(At(), 3);
    w->Previousuntranslatedphtrase1Click();
    EXPECT_EQ(At(), 1);  // none before 3: phrase 1
    w->PreviousPhrase1Click();
    EXPECT_EQ(At(), 1);  // no wrap

    w->Nextinvalidtranslation1Click();
    EXPECT_EQ(At(), 2);
    EXPECT_EQ(English(), "%d of %s");
    EXPECT_EQ(w->Status().rfind("WARNING - translation changes the number", 0), 0u) << w->Status();
    // A search for invalid translations that finds nothing stays where it is, whereas the
    // untranslated search runs on to the first or last phrase.
    w->Nextinvalidtranslation1Click();
    EXPECT_EQ(w->Status(), "No more invalid translations");
    EXPECT_EQ(At(), 2);
    w->Previousinvalidtranslation1Click();
    EXPECT_EQ(w->Status(), "No previous invalid translations");

    // A number typed into the field shows that phrase; not a number shows phrase 1.
    w->PhraseNum->setText("5");
    // Setting the text is enough to show the phrase; no key or click follows.
    EXPECT_EQ(English(), "Changes");
    w->PhraseNum->setText("x");
    EXPECT_EQ(English(), "Hello %s");
    EXPECT_EQ(w->PhraseNum->text().toStdString(), "x");
}

// Keys are sent to the translation memo itself, to show that they act on the window instead of
// being consumed there as editing keys.
TEST_F(Window, WindowKeysReachTheMenuFromTheTranslation) {
    w->show();
    w->PageTabs->setCurrentWidget(w->TabSheet1);
    w->activateWindow();
    // Shortcuts and focus work only in an active window, so the test waits for that before it
    // sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->TranslatedPhrase->setFocus();
    QTest::keyClick(w->TranslatedPhrase, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(At(), 2);
    QTest::keyClick(w->TranslatedPhrase, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(At(), 3);
    EXPECT_TRUE(w->TranslatedPhrase->hasFocus());
    // Arriving at a phrase by key selects its whole translation, so the next typed letter would
    // replace it.
    EXPECT_EQ(w->TranslatedPhrase->textCursor().selectedText().toStdString(), "Click ||user|| here");
    QTest::keyClick(w->TranslatedPhrase, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(At(), 4);
    // None of the three key presses changed a translation on the way.
    EXPECT_FALSE(w->Unsaved());
}

TEST_F(Window, UncheckingEveryFilterEmptiesTheList) {
    // Triggering a checked filter unchecks it. With these four off, only the N phrase "Changes" is
    // left.
    for (QAction* a : {w->pser, w->pcli, w->pweb, w->phelp}) a->trigger();
    EXPECT_EQ(English(), "Changes");  // each change shows phrase 1 of what is left
    w->pchg->trigger();
    EXPECT_TRUE(w->Languages()[0].visible.empty());
    EXPECT_EQ(w->PhraseNumLabel->text().toStdString(), "of 0");
    EXPECT_EQ(English(), "Changes");  // the memos keep their texts
    EXPECT_EQ(Translation(), "Changements");
    w->NextPhrase1Click();  // nothing to step to
    // "de" occurs in the translations of phrases 2 and 6, so finding nothing shows that the search
    // keeps to the visible list.
    w->FindEdit->setText("de");
    w->FindNext();
    EXPECT_EQ(w->Status(), "No Matching Phrases");

    w->pweb->trigger();
    EXPECT_EQ(w->PhraseNumLabel->text().toStdString(), "of 1");
    EXPECT_EQ(English(), "Click ||user|| here");
    EXPECT_EQ(w->EnglishPhraseBox->title().toStdString(), "English Phrase #1 of 1  (Web Browser) ");
    w->pcli->trigger();
    EXPECT_EQ(w->PhraseNumLabel->text().toStdString(), "of 2");
    // The client phrase comes before the web phrase although its filter was checked later: the
    // list keeps the order of the file.
    EXPECT_EQ(English(), "%d of %s");
}

TEST_F(Window, FindCountsWrapsAndSelectsTheMatch) {
    w->FindEdit->setText("USER");
    w->FindNext();
    // Case is ignored by default, so "USER" finds "user" in "nom de user".
    EXPECT_EQ(w->Status(), "Match 1 of 1");  // the variable's ||user|| is skipped
    EXPECT_EQ(At(), 6);
    EXPECT_EQ(w->TranslatedPhrase->textCursor().selectedText().toStdString(), "user");
    w->MatchVars->setChecked(true);
    w->Find1->trigger();  // from the first match again
    EXPECT_EQ(w->Status(), "Match 1 of 2");
    EXPECT_EQ(At(), 3);
    // "Click ||" is eight characters long, so the name inside the variable starts at 8.
    EXPECT_EQ(w->TranslatedPhrase->textCursor().selectionStart(), 8);
    w->FindNext1->trigger();
    EXPECT_EQ(w->Status(), "Match 2 of 2");
    EXPECT_EQ(At(), 6);
    w->FindNext1->trigger();
    EXPECT_EQ(w->Status(), "Match 1 of 2");  // wrapped
    EXPECT_EQ(At(), 3);
    // Typing into the find field starts the count again.
    QTest::keyClick(w->FindEdit, Qt::Key_Backspace);
    // Zero means that no match has been shown yet, so the next search begins with match 1.
    EXPECT_EQ(w->MatchCounter(), 0);
    w->FindEdit->setText("user");

    w->MatchCase->setChecked(true);
    w->FindNext();
    EXPECT_EQ(w->Status(), "Match 1 of 2");
    // With case respected, "User" occurs in no translation, while "user" above still had two
    // matches.
    w->FindEdit->setText("User");
    w->FindNext();
    EXPECT_EQ(w->Status(), "No Matching Phrases");

    // The source phrases: English texts searched and selected; no replacing there.
    w->MatchCase->setChecked(false);
    w->MatchVars->setChecked(false);
    w->SearchSource->setChecked(true);
    EXPECT_FALSE(w->ReplaceAllButton->isEnabled());
    w->FindEdit->setText("help");
    w->FindNext();
    EXPECT_EQ(At(), 4);
    EXPECT_EQ(w->EnglishPhrase->textCursor().selectedText().toStdString(), "Help");
    w->ReplaceEdit->setText("x");
    // Called directly, past the disabled button: the method has to refuse on its own while the
    // source phrases are searched.
    w->ReplaceAll();
    EXPECT_FALSE(w->Unsaved());
}

TEST_F(Window, ReplaceOneAndReplaceAllMarkTheLanguageChanged) {
    w->FindEdit->setText("de");
    w->ReplaceEdit->setText("of");
    w->WholeWordsOnly->setChecked(true);
    w->FindNext();
    // The two matches are "%s de %d" in phrase 2 and "nom de user" in phrase 6.
    EXPECT_EQ(w->Status(), "Match 1 of 2");
    EXPECT_EQ(At(), 2);
    w->ReplaceOne();
    EXPECT_EQ(w->Languages()[0].visible[1]->translation, "%s of %d");
    // Phrase 2 no longer holds "de", so the total falls from 2 to 1 and phrase 6 becomes match 1.
    EXPECT_EQ(w->Status(), "Match 1 of 1");  // the next one is shown
    EXPECT_EQ(At(), 6);
    EXPECT_TRUE(w->Unsaved());

    // Saving clears the changed state, so the Unsaved check after ReplaceAll can only be due to
    // that call.
    ASSERT_TRUE(w->SaveAll());
    w->FindEdit->setText("user");
    w->ReplaceEdit->setText("utilisateur");
    w->ReplaceAll();
    // Only phrase 6 counts; the ||user|| in phrase 3 is left alone because MatchVars is off.
    EXPECT_EQ(w->Status(), "Replaced 1 occurances");
    EXPECT_EQ(Translation(), "nom de utilisateur");
    EXPECT_TRUE(w->Unsaved());
    // Closing asks; Cancel keeps the window and its edits.
    prompt_answer = cl::mrCancel;
    w->show();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked, std::vector<std::string>{"PromptSaveForm"});
    EXPECT_TRUE(w->Unsaved());
    prompt_answer = mrYes;
    EXPECT_TRUE(w->close());
    EXPECT_NE(ktest::read_file(dir.file("FR.txt")).find("\n:nom de utilisateur\n"), std::string::npos);
}

// Leaves an edited FR for DE once for each answer: Yes saves and moves on, No drops the edit and
// moves on, Cancel stays on FR with the edit intact.
TEST_F(Window, SavePromptAnswers) {
    struct Case {
        int answer;
        bool saved, moved;
    } cases[] = {{mrYes, true, true}, {mrNo, false, true}, {cl::mrCancel, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The Yes round writes "Bonjour %s!" to the file, so every round puts the starting text
        // back and loads it again.
        put("FR.txt", kFrench);
        Select("FR");
        w->TranslatedPhrase->moveCursor(QTextCursor::End);  // the whole translation is selected
        QTest::keyClicks(w->TranslatedPhrase, "!");
        EXPECT_EQ(w->Status(), "Unsaved changes made");
        EXPECT_TRUE(w->Unsaved());
        prompt_answer = c.answer;
        asked.clear();
        Select("DE");
        EXPECT_EQ(asked.size(), 1u);
        const bool saved = ktest::read_file(dir.file("FR.txt")).find("Bonjour %s!") != std::string::npos;
        EXPECT_EQ(saved, c.saved);
        // The .old file appears only when something was saved.
        EXPECT_EQ(ktest::file_exists(dir.file("FR.old")), c.saved);
        EXPECT_EQ(w->LangCombo->currentText().toStdString(), c.moved ? "DE" : "FR");
        EXPECT_EQ(w->Languages()[0].name, c.moved ? "DE" : "FR");
        EXPECT_EQ(w->Unsaved(), !c.moved);
        if (!c.moved) {
            EXPECT_EQ(Translation(), "Bonjour %s!");
        }
        // Removed so that a backup from this round cannot satisfy the check in the next one.
        std::remove(dir.file("FR.old").c_str());
        // After the Cancel round the edit is still pending; No lets a later prompt discard it.
        prompt_answer = mrNo;
    }
}

TEST_F(Window, DateFieldsAndLicenceAreSaved) {
    w->t24->click();
    // The am text has no use with a 24-hour clock, so its field is switched off.
    EXPECT_FALSE(w->am->isEnabled());
    w->TimeSep->setText(".");
    w->License2->setPlainText("Licence FR\nline 2");
    EXPECT_TRUE(w->Unsaved());
    ASSERT_TRUE(w->SaveAll());
    EXPECT_EQ(w->Status(), "Changes Saved");
    EXPECT_NE(ktest::read_file(dir.file("FR.dat")).find("time_format .\n"), std::string::npos);
    // Line ends are written as CR LF and a missing last one is added, which is why the reloaded
    // memo below ends in a line break.
    EXPECT_EQ(ktest::read_file(dir.file("FR.license")), "Licence FR\r\nline 2\r\n");
    ASSERT_TRUE(w->SaveAll());
    // The second save finds nothing to do, which shows that the first one cleared the marks of
    // both the date fields and the licence.
    EXPECT_EQ(w->Status(), "No changes made - nothing saved");
    // Going to DE and back makes the window read FR from disk, so the checks that follow see the
    // saved files and not leftover fields.
    Select("DE");
    Select("FR");
    EXPECT_TRUE(w->t24->isChecked());
    EXPECT_EQ(w->License2->toPlainText().toStdString(), "Licence FR\nline 2\n");
    EXPECT_EQ(w->License1->toPlainText().toStdString(), "English licence\n");
}

TEST_F(Window, NewLanguages) {
    // A new name: English copied, with its licence, then loaded and listed.
    new_name = "FRANCAIS";
    w->NewLanguage1Click();
    EXPECT_EQ(ktest::read_file(dir.file("FRANCAIS.txt")), ktest::read_file(dir.file("English.txt")));
    EXPECT_EQ(ktest::read_file(dir.file("FRANCAIS.license")), "English licence\r\n");
    EXPECT_EQ(w->LangCombo->currentText().toStdString(), "FRANCAIS");
    EXPECT_EQ(w->Status(), "Loaded FRANCAIS");
    // Two phrases, as in English.txt; FR had six.
    EXPECT_EQ(w->PhraseNumLabel->text().toStdString(), "of 2");

    // A name in the list: selected and loaded, its phrase file left alone.
    new_name = "DE";
    w->NewLanguage1Click();
    EXPECT_EQ(w->LangCombo->currentText().toStdString(), "DE");
    // The three languages from SetUp and FRANCAIS; choosing an existing name adds no entry.
    EXPECT_EQ(w->LangCombo->count(), 4);
    EXPECT_EQ(ktest::read_file(dir.file("DE.txt")), "S:Hello %s\n:Hallo %s\n");
    EXPECT_EQ(Translation(), "Hallo %s");

    // Unsaved edits are asked about first; Cancel creates nothing.
    QTest::keyClicks(w->TranslatedPhrase, "!");
    asked.clear();
    prompt_answer = cl::mrCancel;
    new_name = "IT";
    w->NewLanguage1Click();
    // The name is asked for before the save prompt, and both come before a file is created.
    EXPECT_EQ(asked, (std::vector<std::string>{"NewLangForm", "PromptSaveForm"}));
    EXPECT_FALSE(ktest::file_exists(dir.file("IT.txt")));
    EXPECT_EQ(w->LangCombo->currentText().toStdString(), "DE");

    // A name that would leave the folder is refused.
    new_name = "../x";
    w->NewLanguage1Click();
    EXPECT_FALSE(ktest::file_exists(dir.file("../x.txt")));
    EXPECT_EQ(w->LangCombo->count(), 4);

    // Without English.txt nothing is created.
    prompt_answer = mrNo;
    std::remove(dir.file("English.txt").c_str());
    new_name = "ES";
    w->NewLanguage1Click();
    EXPECT_EQ(w->Status(), "Error - can't create new language since can't find English.txt to copy from");
    EXPECT_FALSE(ktest::file_exists(dir.file("ES.txt")));
}

// Does not use the fixture, whose SetUp writes languages. No modal hook is installed either, so
// nothing here may bring up a form.
TEST(WindowWithoutLanguages, StaysUsableAndEmpty) {
    App();
    ktest::TempDir dir;
    ktest::Cwd here(dir.path());
    TMainForm w;
    w.FormPaint();
    EXPECT_EQ(w.LangCombo->count(), 0);
    EXPECT_TRUE(w.Languages().empty());
    w.NextPhrase1Click();
    w.Nextinvalidtranslation1Click();
    w.FindEdit->setText("x");
    w.FindNext();
    w.ReplaceAll();
    w.pser->trigger();
    // With no language loaded there is no phrase to hold the text, so typing does not count as an
    // edit and closing does not ask.
    w.TranslatedPhrase->setPlainText("typed");
    EXPECT_FALSE(w.Unsaved());
    w.show();
    EXPECT_TRUE(w.close());
}

}  // namespace
