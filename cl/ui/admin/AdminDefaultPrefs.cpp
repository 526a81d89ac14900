// The administration window's "Default Preferences" page: the server's
// default preferences listed in a combo box, one edited at a time in the
// control of its kind, and the whole set sent back in one request.
#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "ui/admin/MivraMainConfig.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace cl::ui {

namespace {

// Program-wide: it outlives the window.
search_state& PrefSearch() {
    static search_state s;
    return s;
}

// Any key or mouse press on a value control marks the page changed.
class MarkChanged : public QObject {
public:
    MarkChanged(QObject* parent, bool& flag) : QObject(parent), flag_(flag) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) flag_ = true;
        return false;
    }

private:
    bool& flag_;
};

bool PrefAt(int i, const std::vector<DPrefType>& list) { return i >= 0 && i < static_cast<int>(list.size()); }

}  // namespace

void TMainConfig::MakePrefsPage() {
    auto* v = new QVBoxLayout(PageBody(PrefsTab));
    PrefsMemo = new QPlainTextEdit(PrefsTab);
    PrefsMemo->setObjectName("PrefsMemo");
    PrefsMemo->setReadOnly(true);
    PrefsMemo->setFixedHeight(81);
    v->addWidget(PrefsMemo);
    auto* find_row = new QHBoxLayout;
    find_row->addWidget(new QLabel(QStr(alang_get("Find Preference:")), PrefsTab));
    FindPref = new QLineEdit(PrefsTab);
    FindPref->setObjectName("FindPref");
    FindPref->setFixedWidth(249);
    find_row->addWidget(FindPref);
    IButton2 = new QPushButton(QStr(alang_get("Find")), PrefsTab);
    IButton2->setObjectName("IButton2");
    find_row->addWidget(IButton2);
    find_row->addStretch(1);
    v->addLayout(find_row);
    auto* box_row = new QHBoxLayout;
    box_row->addWidget(new QLabel(QStr(alang_get("Preference:")), PrefsTab));
    PrefsBox = new QComboBox(PrefsTab);
    PrefsBox->setObjectName("PrefsBox");
    PrefsBox->setMaxVisibleItems(16);
    box_row->addWidget(PrefsBox, 1);
    v->addLayout(box_row);
    PrefsGroupBox = new QGroupBox(QStr(alang_get("Selected Preference")), PrefsTab);
    PrefsGroupBox->setObjectName("PrefsGroupBox");
    auto* g = new QVBoxLayout(PrefsGroupBox);
    PrefHelp = new QPlainTextEdit(PrefsGroupBox);
    PrefHelp->setObjectName("PrefHelp");
    PrefHelp->setReadOnly(true);
    PrefHelp->setFixedHeight(60);
    g->addWidget(PrefHelp);
    g->addWidget(new QLabel(QStr(alang_get("Preference Value")), PrefsGroupBox));
    CheckPref = new QCheckBox(PrefsGroupBox);
    CheckPref->setObjectName("CheckPref");
    TextPref = new QLineEdit(PrefsGroupBox);
    TextPref->setObjectName("TextPref");
    MemoPref = new QPlainTextEdit(PrefsGroupBox);
    MemoPref->setObjectName("MemoPref");
    for (QWidget* w : std::initializer_list<QWidget*>{CheckPref, TextPref, MemoPref}) {
        g->addWidget(w);
        w->hide();
    }
    UpdateAllPref = new QCheckBox(QStr(alang_get("Update this preference value for all existing users")), PrefsGroupBox);
    UpdateAllPref->setObjectName("UpdateAllPref");
    g->addWidget(UpdateAllPref);
    g->addStretch(1);
    v->addWidget(PrefsGroupBox, 1);
    SavePrefsButton = new QPushButton(QStr(alang_get("Save Changes")), PrefsTab);
    SavePrefsButton->setObjectName("SavePrefsButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SavePrefsButton);
    buttons->addStretch(1);
    v->addLayout(buttons);

    auto* marker = new MarkChanged(PrefsTab, prefs_changed);
    for (QWidget* w : std::initializer_list<QWidget*>{TextPref, CheckPref, UpdateAllPref, MemoPref}) {
        w->installEventFilter(marker);
        // A memo's keys and clicks reach its viewport.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->viewport()->installEventFilter(marker);
    }
    connect(PrefsBox, &QComboBox::currentIndexChanged, this, [this] { PrefsSelect(); });
    connect(IButton2, &QPushButton::clicked, this, [this] { DoFindPref(); });
    connect(FindPref, &QLineEdit::returnPressed, this, [this] { DoFindPref(); });
    connect(SavePrefsButton, &QPushButton::clicked, this, [this] { SavePrefsButtonClick(); });
}

void TMainConfig::PrefsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{SavePrefsButton, PrefsBox, PrefsGroupBox, PrefsMemo})
        w->setEnabled(enabled);
}

void TMainConfig::GetDefaultPreferences() {
    StatusText(status, alang_get("Downloading default preferences"));
    PrefsEnabled(false);
    std::string args;
    AddArgs(args, "cmd", "cmd_default_prefs_new");
    Send(false, args, GetDefaultPreferencesCallback);
}

void TMainConfig::GetDefaultPreferencesCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    ++w->replies;
    w->PrefsEnabled(true);
    if (Success3(header, body, w->status)) w->SetPreferenceData(body);
}

void TMainConfig::SaveDefaultPreferencesCallback(void* context, const std::string& header, const std::string& body) {
    GetDefaultPreferencesCallback(context, header, body);
}

void TMainConfig::SetPreferenceData(const std::string& body) {
    int remembered = PrefsBox->currentIndex();
    default_prefs_listing listing = ParseDefaultPrefs(body);
    if (listing.skipped) LogInfo("%d default preferences without their closing line were left out", listing.skipped);
    {
        QSignalBlocker quiet(PrefsBox);
        default_prefs.clear();
        PrefsBox->clear();
        current_pref = -1;
        prefs_changed = false;
        if (listing.top_help_set) PrefsMemo->setPlainText(QStr(listing.top_help));
        default_prefs = std::move(listing.prefs);
        for (std::size_t i = 0; i < default_prefs.size(); ++i)
            PrefsBox->addItem(QStr(PrefItemText(i, default_prefs[i])));
        if (!default_prefs.empty()) {
            if (!PrefAt(remembered, default_prefs)) remembered = 0;
            PrefsBox->setCurrentIndex(remembered);
        }
    }
    if (!default_prefs.empty()) {
        PrefsSelect();
        if (Tabs->currentWidget() == PrefsTab) MySetFocus(FindPref);
    }
    prefs_changed = false;
}

void TMainConfig::PrefsSelect() {
    int i = PrefsBox->currentIndex();
    if (i != current_pref) FetchPrefsFromForm();
    if (PrefAt(i, default_prefs)) {
        PrefsToForm(default_prefs[static_cast<std::size_t>(i)]);
        current_pref = i;
    }
}

void TMainConfig::PrefsToForm(const DPrefType& p) {
    PrefsGroupBox->setTitle(QStr(p.title));
    PrefHelp->setPlainText(QStr(p.help));
    UpdateAllPref->setChecked(p.update_all != 0);
    CheckPref->setVisible(p.type == 0);
    MemoPref->setVisible(p.type == 4);
    TextPref->setVisible(p.type != 0 && p.type != 4);
    if (p.type == 0) CheckPref->setChecked(p.checked != 0);
    else if (p.type == 4) MemoPref->setPlainText(QStr(p.text_value));
    else TextPref->setText(QStr(p.text_value));
}

void TMainConfig::FormToPrefs(DPrefType& p) {
    if (p.type == 0) p.checked = CheckPref->isChecked() ? 1 : 0;
    else if (p.type == 4) p.text_value = StdStr(MemoPref->toPlainText());
    else p.text_value = StdStr(TextPref->text());
    p.update_all = UpdateAllPref->isChecked() ? 1 : 0;
}

void TMainConfig::FetchPrefsFromForm() {
    if (PrefAt(current_pref, default_prefs)) FormToPrefs(default_prefs[static_cast<std::size_t>(current_pref)]);
    current_pref = -1;
}

void TMainConfig::SavePrefsButtonClick() {
    FetchPrefsFromForm();
    PrefsEnabled(false);
    std::string args = DefaultPrefsSaveArgs(default_prefs);
    StatusText(status, alang_get("Saving Default Preferences"));
    Send(true, args, SaveDefaultPreferencesCallback);
}

void TMainConfig::DoFindPref() {
    const std::string text = StdStr(FindPref->text());
    std::vector<int> hits;
    for (std::size_t i = 0; i < default_prefs.size(); ++i)
        if (MatchPref(default_prefs[i], text)) hits.push_back(static_cast<int>(i));
    const int m = static_cast<int>(hits.size());
    int rank = SearchStep(PrefSearch(), text, m);
    if (rank < 0) {
        StatusText(status, alang_get("No matching preferences"));
        return;
    }
    StatusText(status, LangAnsiStringf("Match %d of %d", rank + 1, m));
    {
        QSignalBlocker quiet(PrefsBox);
        PrefsBox->setCurrentIndex(hits[static_cast<std::size_t>(rank)]);
    }
    PrefsSelect();
}

}  // namespace cl::ui
