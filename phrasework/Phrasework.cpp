#include "Phrasework.h"

#include "NewLang.h"
#include "PromptSave.h"
#include "arrows.h"
#include "forms/edit_menu.h"
#include "forms/qtext.h"
#include "forms/modal.h"
#include "forms/wutil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <dirent.h>

using namespace phrasework;

QString MemoText(const std::string& bytes) { return cl::QStr(bytes).replace("\r\n", "\n"); }

std::string MemoBytes(const QString& text) { return cl::StdStr(QString(text).replace('\n', "\r\n")); }

namespace {

std::string Bytes(const QString& text) { return cl::StdStr(text); }

// Sets the flag for a scope and puts the old value back on every way out.
struct Hold {
    bool& flag;
    bool was;
    explicit Hold(bool& f) : flag(f), was(f) { flag = true; }
    ~Hold() { flag = was; }
};

struct Busy {
    Busy() { cl::SetBusy(); }
    ~Busy() { cl::ClearBusy(); }
};

// A test's modal hook answers in place of the dialog (kind "form", the form's name).
int ShowModalForm(cl::TForm* form) {
    if (auto answer = cl::AskModalHook(cl::ModalQuestion{"form", Bytes(form->objectName()), "", ""}))
        return answer->result;
    return form->ShowModal();
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name, bool read_only) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(read_only);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle(QString("Kestrum Language Translation ") + "1.0a");
    resize(733, 558);

    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    auto* lang_box = new QGroupBox("Language", central);
    auto* lang_row = new QHBoxLayout(lang_box);
    LangCombo = new QComboBox(lang_box);
    LangCombo->setObjectName("LangCombo");
    LangCombo->setMinimumWidth(250);
    lang_row->addWidget(LangCombo);
    lang_row->addStretch(1);
    rows->addWidget(lang_box);

    PageTabs = new QTabWidget(central);
    PageTabs->setObjectName("PageTabs");
    IntroTab = new QWidget(PageTabs);
    IntroTab->setObjectName("IntroTab");
    GuideMemo = NewMemo(IntroTab, "GuideMemo", true);
    (new QVBoxLayout(IntroTab))->addWidget(GuideMemo);
    PageTabs->addTab(IntroTab, "Introduction");
    PageTabs->addTab(MakePhrasesTab(), "Phrases");
    PageTabs->addTab(MakeDatesTab(), "Dates and Times");
    PageTabs->addTab(MakeLicenceTab(), "Windows Client License");
    rows->addWidget(PageTabs, 1);
    setCentralWidget(central);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName("StatusBar1");
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setSizeGripEnabled(false);
    MakeMenus();

    connect(LangCombo, &QComboBox::activated, this, [this] { LangComboChange(); });

    NewLangForm = new TNewLangForm(this);
    PromptSaveForm = new TPromptSaveForm(this);
}

TMainForm::~TMainForm() = default;

QWidget* TMainForm::MakePhrasesTab() {
    TabSheet1 = new QWidget(PageTabs);
    TabSheet1->setObjectName("TabSheet1");
    auto* rows = new QVBoxLayout(TabSheet1);

    auto* num_row = new QHBoxLayout;
    Arrows = new TUpDown(TabSheet1);
    Arrows->setObjectName("Arrows");
    Arrows->OnChanging = [this](bool& allow) { ArrowsChanging(allow); };
    Arrows->OnClick = [this] { ArrowsClick(); };
    PhraseNum = NewEdit(TabSheet1, "PhraseNum");
    PhraseNum->setMaximumWidth(70);
    PhraseNumLabel = new QLabel("of", TabSheet1);
    PhraseNumLabel->setObjectName("PhraseNumLabel");
    num_row->addWidget(Arrows);
    num_row->addWidget(new QLabel("Phrase", TabSheet1));
    num_row->addWidget(PhraseNum);
    num_row->addWidget(PhraseNumLabel);
    num_row->addStretch(1);
    rows->addLayout(num_row);

    auto* find_row = new QHBoxLayout;
    FindEdit = NewEdit(TabSheet1, "FindEdit");
    ReplaceEdit = NewEdit(TabSheet1, "ReplaceEdit");
    FindButton = new QPushButton("Find", TabSheet1);
    FindButton->setObjectName("FindButton");
    ReplaceButton = new QPushButton("Replace", TabSheet1);
    ReplaceButton->setObjectName("ReplaceButton");
    ReplaceAllButton = new QPushButton("Replace All", TabSheet1);
    ReplaceAllButton->setObjectName("ReplaceAllButton");
    for (QPushButton* b : {FindButton, ReplaceButton, ReplaceAllButton}) b->setAutoDefault(false);
    find_row->addWidget(new QLabel("Find", TabSheet1));
    find_row->addWidget(FindEdit, 1);
    find_row->addWidget(FindButton);
    find_row->addWidget(new QLabel("Replace", TabSheet1));
    find_row->addWidget(ReplaceEdit, 1);
    find_row->addWidget(ReplaceButton);
    find_row->addWidget(ReplaceAllButton);
    rows->addLayout(find_row);

    // Two by two, so that the window keeps its width.
    auto* checks = new QGridLayout;
    int placed = 0;
    auto check = [&](const char* name, const char* caption) {
        auto* c = new QCheckBox(caption, TabSheet1);
        c->setObjectName(name);
        checks->addWidget(c, placed / 2, placed % 2);
        placed++;
        return c;
    };
    WholeWordsOnly = check("WholeWordsOnly", "Whole Words Only");
    MatchCase = check("MatchCase", "Case Sensitive");
    SearchSource = check("SearchSource", "Search source phrases instead");
    MatchVars = check("MatchVars", "Match template variable names (||)");
    checks->setColumnStretch(2, 1);
    rows->addLayout(checks);

    EnglishPhraseBox = new QGroupBox("English Phrase", TabSheet1);
    EnglishPhraseBox->setObjectName("EnglishPhraseBox");
    EnglishPhrase = NewMemo(EnglishPhraseBox, "EnglishPhrase", true);
    (new QVBoxLayout(EnglishPhraseBox))->addWidget(EnglishPhrase);
    rows->addWidget(EnglishPhraseBox, 1);
    auto* translated_box = new QGroupBox("Translated Phrase", TabSheet1);
    TranslatedPhrase = NewMemo(translated_box, "TranslatedPhrase", false);
    (new QVBoxLayout(translated_box))->addWidget(TranslatedPhrase);
    rows->addWidget(translated_box, 1);

    connect(PhraseNum, &QLineEdit::textChanged, this, [this] { PhraseNumChange(); });
    connect(TranslatedPhrase, &QPlainTextEdit::textChanged, this, [this] { TranslatedPhraseChange(); });
    connect(FindButton, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    connect(SearchSource, &QCheckBox::toggled, this, [this] { SearchSourceClick(); });
    return TabSheet1;
}

QWidget* TMainForm::MakeDatesTab() {
    TabSheet2 = new QWidget(PageTabs);
    TabSheet2->setObjectName("TabSheet2");
    auto* rows = new QVBoxLayout(TabSheet2);
    auto* form = new QFormLayout;
    date1 = NewEdit(TabSheet2, "date1");
    date2 = NewEdit(TabSheet2, "date2");
    Weekdays = NewEdit(TabSheet2, "Weekdays");
    Months = NewEdit(TabSheet2, "Months");
    TimeSep = NewEdit(TabSheet2, "TimeSep");
    TimeSep->setMaximumWidth(70);
    form->addRow("Date with weekday:", date1);
    form->addRow("Date with no weekday:", date2);
    form->addRow("Weekdays", Weekdays);
    form->addRow("Months", Months);
    form->addRow("Time Separator", TimeSep);
    rows->addLayout(form);
    auto* clock_row = new QHBoxLayout;
    t24 = new QRadioButton("24 hour clock", TabSheet2);
    t24->setObjectName("t24");
    t12 = new QRadioButton("12 hour clock", TabSheet2);
    t12->setObjectName("t12");
    am = NewEdit(TabSheet2, "am");
    pm = NewEdit(TabSheet2, "pm");
    for (QLineEdit* e : {am, pm}) e->setMaximumWidth(70);
    clock_row->addWidget(t24);
    clock_row->addWidget(t12);
    clock_row->addWidget(new QLabel("am", TabSheet2));
    clock_row->addWidget(am);
    clock_row->addWidget(new QLabel("pm", TabSheet2));
    clock_row->addWidget(pm);
    clock_row->addStretch(1);
    rows->addLayout(clock_row);
    rows->addWidget(new QLabel("w=weekday, m=month, d=day of month, y=year", TabSheet2));
    rows->addWidget(new QLabel("Default values would show up like \"Thu, Dec 7 2000\" and \"1:56 pm\"", TabSheet2));
    rows->addStretch(1);
    for (QLineEdit* e : {date1, date2, Weekdays, Months, TimeSep, am, pm})
        connect(e, &QLineEdit::textChanged, this, [this] { date1Change(); });
    for (QRadioButton* r : {t12, t24}) connect(r, &QRadioButton::clicked, this, [this] { ClockClick(); });
    return TabSheet2;
}

QWidget* TMainForm::MakeLicenceTab() {
    TabSheet4 = new QWidget(PageTabs);
    TabSheet4->setObjectName("TabSheet4");
    auto* rows = new QVBoxLayout(TabSheet4);
    auto* english = new QGroupBox("Window s Client License Agreement - English", TabSheet4);
    License1 = NewMemo(english, "License1", true);
    (new QVBoxLayout(english))->addWidget(License1);
    auto* translated = new QGroupBox("Window s Client License Agreement - Translated", TabSheet4);
    auto* inner = new QVBoxLayout(translated);
    inner->addWidget(new QLabel(
        "If you make this blank then the Windows client installation will not prompt user to agree to a license",
        translated));
    License2 = NewMemo(translated, "License2", false);
    inner->addWidget(License2);
    rows->addWidget(english, 1);
    rows->addWidget(translated, 1);
    connect(License2, &QPlainTextEdit::textChanged, this, [this] { date1Change(); });
    return TabSheet4;
}

void TMainForm::MakeMenus() {
    auto item = [this](QMenu* menu, const char* name, const char* caption, const char* keys, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (*keys) a->setShortcut(QKeySequence(keys));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* file = menuBar()->addMenu("File");
    NewLanguage1 = item(file, "NewLanguage1", "New Language", "", [this] { NewLanguage1Click(); });
    Save1 = item(file, "Save1", "Save", "Ctrl+S", [this] { if (Current()) SaveAll(); });
    Exit1 = item(file, "Exit1", "Exit", "", [this] { close(); });

    using cl::TMain::edit_action;
    QMenu* edit = menuBar()->addMenu("Edit");
    Find1 = item(edit, "Find1", "Find", "Ctrl+F", [this] {
        match_counter_ = 0;
        FindNext();
    });
    FindNext1 = item(edit, "FindNext1", "Find Next", "F3", [this] { FindNext(); });
    Replace1 = item(edit, "Replace1", "Replace", "Ctrl+G", [this] { ReplaceOne(); });
    ReplaceAll1 = item(edit, "ReplaceAll1", "Replace All", "Ctrl+H", [this] { ReplaceAll(); });
    Cut1 = item(edit, "Cut1", "Cut", "Ctrl+X", [this] { EditMenu(static_cast<int>(edit_action::cut)); });
    Copy1 = item(edit, "Copy1", "Copy", "Ctrl+C", [this] { EditMenu(static_cast<int>(edit_action::copy)); });
    Paste1 = item(edit, "Paste1", "Paste", "Ctrl+V", [this] { EditMenu(static_cast<int>(edit_action::paste)); });
    SelectAll1 = item(edit, "SelectAll1", "Select All", "Ctrl+A",
                      [this] { EditMenu(static_cast<int>(edit_action::select_all)); });
    Undo1 = item(edit, "Undo1", "Undo", "Ctrl+Z", [this] { EditMenu(static_cast<int>(edit_action::undo)); });

    QMenu* show = menuBar()->addMenu("Show");
    PreviousPhrase1 = item(show, "PreviousPhrase1", "Previous phrase", "Ctrl+W", [this] { PreviousPhrase1Click(); });
    NextPhrase1 = item(show, "NextPhrase1", "Next phrase", "Ctrl+E", [this] { NextPhrase1Click(); });
    Previousuntranslatedphtrase1 = item(show, "Previousuntranslatedphtrase1", "Previous un-translated phrase",
                                        "Ctrl+Alt+W", [this] { Previousuntranslatedphtrase1Click(); });
    Nextuntranslatedphrase1 = item(show, "Nextuntranslatedphrase1", "Next un-translated phrase", "Ctrl+Alt+E",
                                   [this] { Nextuntranslatedphrase1Click(); });
    Previousinvalidtranslation1 = item(show, "Previousinvalidtranslation1", "Previous invalid translation", "Ctrl+Y",
                                       [this] { Previousinvalidtranslation1Click(); });
    Nextinvalidtranslation1 = item(show, "Nextinvalidtranslation1", "Next invalid translation", "Ctrl+U",
                                   [this] { Nextinvalidtranslation1Click(); });
    show->addSeparator();
    pser = item(show, "pser", "Server phrases", "", [this] { pserClick(); });
    pcli = item(show, "pcli", "Windows client phrases", "", [this] { pserClick(); });
    pweb = item(show, "pweb", "Web interface phrases", "", [this] { pserClick(); });
    phelp = item(show, "phelp", "Help phrases", "", [this] { pserClick(); });
    pchg = item(show, "pchg", "Windows client recent changes", "", [this] { pserClick(); });
    for (QAction* a : {pser, pcli, pweb, phelp, pchg}) {
        a->setCheckable(true);
        a->setChecked(true);
    }

    QMenu* options = menuBar()->addMenu("Options");
    SelectOnChange = options->addAction("Focus translated phrase when moving to next phrase");
    SelectOnChange->setObjectName("SelectOnChange");
    SelectOnChange->setCheckable(true);
    SelectOnChange->setChecked(true);
    FocusSearch = options->addAction("Focus phrase after searching");
    FocusSearch->setObjectName("FocusSearch");
    FocusSearch->setCheckable(true);

    // The window's own keys win over the text fields' keys of the same
    // combination (Ctrl+U, Ctrl+Y, Ctrl+W ... in a memo); the clipboard and
    // undo keys stay with the field, which does the same as the menu.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) w->installEventFilter(this);
}

// ---- Events of the form.

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (e->spontaneous()) return;
    if (QScreen* s = screen()) {
        QRect area = s->availableGeometry();
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    FormShow();
}

void TMainForm::FormShow() {
    std::string intro;
    if (ReadWholeFile("phrasework.intro", intro)) GuideMemo->setPlainText(MemoText(intro));
    PageTabs->setCurrentWidget(IntroTab);
}

void TMainForm::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    // Loading inside the paint would repaint the fields being painted.
    if (!first_paint_done_) QTimer::singleShot(0, this, [this] { FormPaint(); });
}

void TMainForm::FormPaint() {
    if (first_paint_done_) return;
    first_paint_done_ = true;
    ListLanguages();
    if (LangCombo->count() > 0) LangCombo->setCurrentIndex(0);
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (AskSave())
        e->accept();
    else
        e->ignore();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys(static_cast<QKeyEvent*>(e)->keyCombination());
        for (QAction* a : {Save1, Find1, FindNext1, Replace1, ReplaceAll1, PreviousPhrase1, NextPhrase1,
                           Previousuntranslatedphtrase1, Nextuntranslatedphrase1, Previousinvalidtranslation1,
                           Nextinvalidtranslation1})
            if (a->shortcut() == keys) return true;  // not accepted: the window's shortcut runs
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == PhraseNum && enter) {
        TranslatedPhrase->setFocus();
        return true;
    }
    if (watched == FindEdit) {
        if (enter) {
            FindNext();
            return true;
        }
        if (!k->text().isEmpty()) match_counter_ = 0;
    }
    return false;
}

void TMainForm::SetStatus(const std::string& text) { StatusBar1->setText(cl::QStr(text)); }

std::string TMainForm::Status() const { return Bytes(StatusBar1->text()); }

// ---- Languages.

void TMainForm::ListLanguages() {
    if (DIR* d = opendir(".")) {
        int listed = 0;
        while (dirent* entry = readdir(d)) {
            if (listed >= 999) break;
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
            size_t cut = name.find(".txt");
            if (cut != 0) name.erase(cut);
            // The bytes of the name stay with the entry: file names need not be UTF-8.
            LangCombo->addItem(cl::QStr(name), QByteArray(name.data(), static_cast<int>(name.size())));
            listed++;
        }
        closedir(d);
    }
    ReloadSelectedLanguage();
}

void TMainForm::ReloadSelectedLanguage() {
    languages_.clear();
    int index = LangCombo->currentIndex();
    if (index < 0) index = 0;
    if (index < LangCombo->count()) {
        combo_index_ = index;
        const QByteArray name = LangCombo->itemData(index).toByteArray();
        Busy busy;
        LoadLanguage(std::string(name.constData(), static_cast<size_t>(name.size())));
    }
    unsaved_ = false;
}

bool TMainForm::LoadLanguage(const std::string& name) {
    SetStatus("Loading " + name + "...");
    Lang lang;
    std::string licence, english_licence, status;
    if (!LoadLanguageFiles(name, lang, licence, english_licence, status)) {
        SetStatus(status);
        return false;
    }
    {
        Hold hold(hold_back_);
        date1->setText(cl::QStr(lang.date_format));
        date2->setText(cl::QStr(lang.date_format2));
        Weekdays->setText(cl::QStr(lang.weekdays));
        Months->setText(cl::QStr(lang.months));
        TimeSep->setText(cl::QStr(lang.time_separator));
        am->setText(cl::QStr(lang.am));
        pm->setText(cl::QStr(lang.pm));
        (lang.clock24 ? t24 : t12)->setChecked(true);
        am->setEnabled(!lang.clock24);
        pm->setEnabled(!lang.clock24);
        License2->setPlainText(MemoText(licence));
        License1->setPlainText(MemoText(english_licence));
    }
    languages_.push_back(std::move(lang));
    RebuildVisible();
    SetStatus("Loaded " + name);
    return true;
}

void TMainForm::LangComboChange() {
    if (combo_reverting_) return;
    if (AskSave()) {
        ReloadSelectedLanguage();
        return;
    }
    Hold reverting(combo_reverting_);
    LangCombo->setCurrentIndex(combo_index_);
}

void TMainForm::NewLanguage1Click() {
    NewLangForm->LangName->clear();
    if (ShowModalForm(NewLangForm) != cl::mrOk) return;
    const std::string name = Bytes(NewLangForm->LangName->text());
    if (name.empty()) return;
    // The name becomes file names in the working folder, never a path.
    if (!IsLanguageName(name)) {
        SetStatus("Error - can't create new language " + name + " - a language name can't hold / or ..");
        return;
    }
    // Loading the new language drops unsaved edits of the current one.
    if (!AskSave()) return;
    const std::string txt = name + ".txt";
    if (!CanReadFile(txt)) {
        if (!CanReadFile("English.txt")) {
            SetStatus(std::string("Error - can't create new language since can't find ") + "English.txt" +
                      " to copy from");
            return;
        }
        if (!CopyWholeFile("English.txt", txt)) {
            SetStatus("Failed to write to " + txt);
            return;
        }
    }
    const std::string licence = name + ".license";
    if (!CanReadFile(licence) && CanReadFile("English.license")) CopyWholeFile("English.license", licence);
    const QByteArray wanted(name.data(), static_cast<int>(name.size()));
    int index = -1;
    for (int i = 0; i < LangCombo->count() && index < 0; i++)
        if (LangCombo->itemData(i).toByteArray() == wanted) index = i;
    if (index < 0) {
        LangCombo->addItem(cl::QStr(name), wanted);
        index = LangCombo->count() - 1;
    }
    LangCombo->setCurrentIndex(index);
    ReloadSelectedLanguage();
}

// ---- Phrases.

PhraseFilters TMainForm::Filters() const {
    PhraseFilters f;
    f.server = pser->isChecked();
    f.client = pcli->isChecked();
    f.web = pweb->isChecked();
    f.help = phelp->isChecked();
    f.changes = pchg->isChecked();
    return f;
}

void TMainForm::RebuildVisible() {
    Lang* lang = Current();
    if (!lang) return;
    BuildVisible(*lang, Filters());
    Arrows->SetRange(1, static_cast<int>(lang->visible.size()));
    Arrows->SetPosition(1);
    ShowPhrase(1, true, true);
}

void TMainForm::pserClick() {
    Busy busy;
    RebuildVisible();
}

void TMainForm::ShowPhrase(int number, bool focus, bool set_number) {
    if (hold_back_) return;
    Hold hold(hold_back_);
    const Lang* lang = Current();
    const int count = lang ? static_cast<int>(lang->visible.size()) : 0;
    PhraseNumLabel->setText("of " + QString::number(count));
    if (count == 0) return;
    number = std::max(1, std::min(number, count));
    if (set_number) PhraseNum->setText(QString::number(number));
    Arrows->SetPosition(number);
    const PHRASE& p = *lang->visible[static_cast<size_t>(number - 1)];
    EnglishPhraseBox->setTitle(QString("English Phrase #%1 of %2  ").arg(number).arg(count) +
                               cl::QStr(PhraseTags(p)));
    EnglishPhrase->setPlainText(MemoText(p.english));
    TranslatedPhrase->setPlainText(MemoText(p.translation));
    if (SelectOnChange->isChecked()) {
        TranslatedPhrase->selectAll();
        if (focus && PageTabs->currentWidget() == TabSheet1 && isVisible()) TranslatedPhrase->setFocus();
    }
}

void TMainForm::StoreTranslation() {
    Lang* lang = Current();
    const int at = Arrows->Position();
    if (lang && at >= 1 && at <= static_cast<int>(lang->visible.size()))
        lang->visible[static_cast<size_t>(at - 1)]->translation = MemoBytes(TranslatedPhrase->toPlainText());
}

bool TMainForm::CheckTranslation(const std::string& english, const std::string& translation,
                                 const std::string& prefix) {
    const int rule = TranslationFault(english, translation);
    SetStatus(TranslationWarning(rule, prefix));
    return rule == 0;
}

void TMainForm::CheckLeavingPhrase() {
    Lang* lang = Current();
    const int at = Arrows->Position();
    if (lang && at >= 1 && at <= static_cast<int>(lang->visible.size())) {
        const PHRASE& p = *lang->visible[static_cast<size_t>(at - 1)];
        CheckTranslation(p.english, p.translation, "previous ");
    }
}

void TMainForm::ArrowsChanging(bool&) { CheckLeavingPhrase(); }

void TMainForm::ArrowsClick() { ShowPhrase(Arrows->Position(), true, true); }

void TMainForm::PhraseNumChange() {
    bool ok = false;
    const int n = PhraseNum->text().toInt(&ok);
    ShowPhrase(ok ? n : 1, false, false);
}

void TMainForm::StepPhrase(int by) {
    if (!Current()) return;
    CheckLeavingPhrase();
    Arrows->SetPosition(Arrows->Position() + by);
    ShowPhrase(Arrows->Position(), true, true);
}

void TMainForm::PreviousPhrase1Click() { StepPhrase(-1); }
void TMainForm::NextPhrase1Click() { StepPhrase(1); }

void TMainForm::SearchUntranslated(bool forward) {
    if (!Current()) return;
    CheckLeavingPhrase();
    ShowPhrase(UntranslatedFrom(Current()->visible, Arrows->Position(), forward), true, true);
}

void TMainForm::Previousuntranslatedphtrase1Click() { SearchUntranslated(false); }
void TMainForm::Nextuntranslatedphrase1Click() { SearchUntranslated(true); }

void TMainForm::SearchInvalid(bool forward) {
    if (!Current()) return;
    if (int n = InvalidFrom(Current()->visible, Arrows->Position(), forward)) {
        const PHRASE& p = *Current()->visible[static_cast<size_t>(n - 1)];
        CheckTranslation(p.english, p.translation, "");  // its warning stays in the status line
        ShowPhrase(n, true, true);
    } else {
        SetStatus(forward ? "No more invalid translations" : "No previous invalid translations");
    }
}

void TMainForm::Previousinvalidtranslation1Click() { SearchInvalid(false); }
void TMainForm::Nextinvalidtranslation1Click() { SearchInvalid(true); }

// ---- Editing.

void TMainForm::MarkChanged() {
    if (!Current()) return;
    unsaved_ = true;
    Current()->changed = 1;
    SetStatus("Unsaved changes made");
}

void TMainForm::TranslatedPhraseChange() {
    if (hold_back_) return;
    MarkChanged();
    StoreTranslation();
}

void TMainForm::date1Change() {
    if (hold_back_) return;
    MarkChanged();
}

void TMainForm::ClockClick() {
    if (hold_back_) return;
    am->setEnabled(t12->isChecked());
    pm->setEnabled(t12->isChecked());
    MarkChanged();
}

void TMainForm::EditMenu(int action) {
    // Only an edit or a memo: the shared command would also copy from lists and combo boxes.
    QWidget* focused = focusWidget();
    if (!qobject_cast<QLineEdit*>(focused) && !qobject_cast<QPlainTextEdit*>(focused)) return;
    cl::TMain::EditCommand(this, static_cast<cl::TMain::edit_action>(action));
}

// ---- Saving.

bool TMainForm::SaveAll() {
    int written = 0;
    for (size_t i = 0; i < languages_.size(); i++) {
        Lang& lang = languages_[i];
        if (!lang.changed) continue;
        if (i == 0) {  // the Dates and Times fields belong to the current language
            lang.date_format = Bytes(date1->text());
            lang.date_format2 = Bytes(date2->text());
            lang.weekdays = Bytes(Weekdays->text());
            lang.months = Bytes(Months->text());
            lang.time_separator = Bytes(TimeSep->text());
            lang.am = Bytes(am->text());
            lang.pm = Bytes(pm->text());
            lang.clock24 = t24->isChecked() ? 1 : 0;
        }
        std::string status;
        if (!SaveLanguageFiles(lang, MemoBytes(License2->toPlainText()), status)) {
            SetStatus(status);
            return false;
        }
        lang.changed = 0;
        written++;
    }
    unsaved_ = false;
    SetStatus(written ? "Changes Saved" : "No changes made - nothing saved");
    return true;
}

bool TMainForm::AskSave() {
    if (!unsaved_) return true;
    switch (ShowModalForm(PromptSaveForm)) {
        case mrYes: return SaveAll();
        case mrNo: return true;
        default: return false;
    }
}

// ---- Find and replace.

FindOptions TMainForm::Options() const {
    FindOptions o;
    o.match_case = MatchCase->isChecked();
    o.whole_words = WholeWordsOnly->isChecked();
    o.match_vars = MatchVars->isChecked();
    return o;
}

int TMainForm::FindMatches(int wanted, bool replace_all, bool search_source) {
    Lang* lang = Current();
    if (!lang) return 0;
    const std::string replace = Bytes(ReplaceEdit->text());
    MatchPlace place;
    const int count = phrasework::FindMatches(lang->visible, Bytes(FindEdit->text()), Options(), search_source,
                                              wanted, &place, replace_all ? &replace : nullptr);
    if (place.phrase > 0) {
        ShowPhrase(place.phrase, false, true);
        const PHRASE& p = *lang->visible[static_cast<size_t>(place.phrase - 1)];
        const std::string& text = search_source ? p.english : p.translation;
        QPlainTextEdit* memo = search_source ? EnglishPhrase : TranslatedPhrase;
        QTextCursor c = memo->textCursor();
        c.setPosition(static_cast<int>(MemoText(text.substr(0, place.pos)).size()));
        c.setPosition(static_cast<int>(MemoText(text.substr(0, place.pos + place.length)).size()),
                      QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        if (FocusSearch->isChecked()) memo->setFocus();
    }
    return count;
}

void TMainForm::FindNext() {
    if (!Current()) return;
    const int count = FindMatches(-1, false, SearchSource->isChecked());
    if (count == 0) {
        SetStatus("No Matching Phrases");
        return;
    }
    if (match_counter_ >= count) match_counter_ = 0;
    SetStatus("Match " + std::to_string(match_counter_ + 1) + " of " + std::to_string(count));
    FindMatches(match_counter_, false, SearchSource->isChecked());
    match_counter_++;
}

void TMainForm::ReplaceOne() {
    if (!Current() || SearchSource->isChecked()) return;
    const QString memo = TranslatedPhrase->toPlainText();
    const int start = TranslatedPhrase->textCursor().selectionStart();
    const std::string text = MemoBytes(memo);
    const size_t at = MemoBytes(memo.left(start)).size();
    const std::string find = Bytes(FindEdit->text());
    if (MatchesAt(text, at, find, Options())) {
        QTextCursor c = TranslatedPhrase->textCursor();
        c.setPosition(start);
        c.setPosition(start + static_cast<int>(MemoText(text.substr(at, find.size())).size()), QTextCursor::KeepAnchor);
        c.insertText(ReplaceEdit->text());  // the memo's change event marks and stores it
        match_counter_ = std::max(0, match_counter_ - 1);
    }
    FindNext();
}

void TMainForm::ReplaceAll() {
    if (!Current() || SearchSource->isChecked()) return;
    const int replaced = FindMatches(-1, true, false);
    if (replaced == 0) {
        SetStatus("No Matching Phrases");
    } else {
        SetStatus("Replaced " + std::to_string(replaced) + " occurances");
        unsaved_ = true;
        Current()->changed = 1;
    }
    ShowPhrase(Arrows->Position(), false, true);
}

void TMainForm::SearchSourceClick() {
    ReplaceButton->setEnabled(!SearchSource->isChecked());
    ReplaceAllButton->setEnabled(!SearchSource->isChecked());
}
