// The main window of the language editor: choose a language of the working
// folder, walk its phrases and translate them, set its date formats and its
// licence text, find and replace, and save.
#pragma once

#include "editor.h"
#include "lang_files.h"

#include <QMainWindow>
#include <string>
#include <vector>

// Only pointers to these classes are used below, so declaring them is enough here; code that calls
// their members must include their own headers.
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TNewLangForm;
class TPromptSaveForm;
class TUpDown;

// Keeps the loaded language beside the widgets that edit it. The rules in namespace phrasework
// know no widgets, so the private helpers Filters and Options return the plain structs that
// BuildVisible and FindMatches there take.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The other two forms, made after this one.
    TNewLangForm* NewLangForm = nullptr;
    TPromptSaveForm* PromptSaveForm = nullptr;

    // The widget and action pointers have no initialiser here, unlike the two forms above, so they
    // must be assigned before anything reads them.
    QComboBox* LangCombo;
    QTabWidget* PageTabs;
    QWidget *IntroTab, *TabSheet1, *TabSheet2, *TabSheet4;
    QPlainTextEdit* GuideMemo;
    TUpDown* Arrows;
    QLineEdit* PhraseNum;
    QLabel* PhraseNumLabel;
    QLineEdit *FindEdit, *ReplaceEdit;
    QPushButton *FindButton, *ReplaceButton, *ReplaceAllButton;
    QCheckBox *WholeWordsOnly, *MatchCase, *SearchSource, *MatchVars;
    QGroupBox* EnglishPhraseBox;
    QPlainTextEdit *EnglishPhrase, *TranslatedPhrase;
    QLineEdit *date1, *date2, *Weekdays, *Months, *TimeSep, *am, *pm;
    QRadioButton *t24, *t12;
    QPlainTextEdit *License1, *License2;
    QLabel* StatusBar1;

    QAction *NewLanguage1, *Save1, *Exit1;
    QAction *Find1, *FindNext1, *Replace1, *ReplaceAll1, *Cut1, *Copy1, *Paste1, *SelectAll1, *Undo1;
    QAction *PreviousPhrase1, *NextPhrase1, *Previousuntranslatedphtrase1, *Nextuntranslatedphrase1,
        *Previousinvalidtranslation1, *Nextinvalidtranslation1;
    QAction *pser, *pcli, *pweb, *phelp, *pchg;
    QAction *SelectOnChange, *FocusSearch;

    // The languages array: the current language at index 0, or none.
    std::vector<Lang>& Languages() { return languages_; }
    bool Unsaved() const { return unsaved_; }
    int MatchCounter() const { return match_counter_; }
    std::string Status() const;

    // Event handlers as the form binds them.
    void FormShow();
    void FormPaint();
    void LangComboChange();
    void NewLanguage1Click();
    // Has the shape of TUpDown::OnChanging: setting allow to false makes TUpDown::Step return
    // before it moves the position or calls OnClick.
    void ArrowsChanging(bool& allow);
    void ArrowsClick();
    void PhraseNumChange();
    void PreviousPhrase1Click();
    void NextPhrase1Click();
    void Previousuntranslatedphtrase1Click();
    void Nextuntranslatedphrase1Click();
    void Previousinvalidtranslation1Click();
    void Nextinvalidtranslation1Click();
    void TranslatedPhraseChange();
    void date1Change();
    void ClockClick();
    void pserClick();
    void SearchSourceClick();

    // The operations behind them.
    void ListLanguages();
    void ReloadSelectedLanguage();
    bool LoadLanguage(const std::string& name);
    // A phrase number is a place in the visible list, counted from 1. phrasework::BuildVisible
    // clears and refills that list, so after a change of filters the same number can mean another
    // phrase.
    void RebuildVisible();
    void ShowPhrase(int number, bool focus, bool set_number);
    void StoreTranslation();
    bool CheckTranslation(const std::string& english, const std::string& translation, const std::string& prefix);
    void CheckLeavingPhrase();
    bool SaveAll();
    bool AskSave();
    int FindMatches(int wanted, bool replace_all, bool search_source);
    void FindNext();
    void ReplaceOne();
    void ReplaceAll();
    void SetStatus(const std::string& text);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Qt calls this for objects on which the window was installed as an event filter; returning
    // true keeps the event from the watched object.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void MakeMenus();
    QWidget* MakePhrasesTab();
    QWidget* MakeDatesTab();
    QWidget* MakeLicenceTab();
    void MarkChanged();
    void StepPhrase(int by);
    void SearchUntranslated(bool forward);
    // phrasework::InvalidFrom returns 0 when it finds nothing, while UntranslatedFrom falls back
    // to an end of the list, so the two results need different tests.
    void SearchInvalid(bool forward);
    void EditMenu(int action);
    // Null while no language is loaded. The pointer goes into languages_, so it must not be kept
    // across a change of that vector.
    Lang* Current() { return languages_.empty() ? nullptr : &languages_[0]; }
    phrasework::PhraseFilters Filters() const;
    phrasework::FindOptions Options() const;

    std::vector<Lang> languages_;
    bool hold_back_ = false;
    bool unsaved_ = false;
    int match_counter_ = 0;
    bool first_paint_done_ = false;
    int combo_index_ = 0;
    bool combo_reverting_ = false;
};

// Memo texts and phrase bytes: UTF-8, with CR LF line breaks in the bytes.
QString MemoText(const std::string& bytes);
std::string MemoBytes(const QString& text);
