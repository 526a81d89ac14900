/*
 * Runs the client's find dialog and selects the next match inside a text field that belongs to
 * another window. Callers come in through the hooks that CreateFindDialog sets: a hook attaches a
 * field, and DoFind then reads the field's text and cursor, searches a UTF-8 copy with FindInText
 * and moves the cursor over the match. The field is held by a QPointer, so once it is destroyed
 * DoFind does nothing. Between searches the place is kept by the field's own selection, with
 * search_from_start marking the first search after SetSearchField.
 */
#include "ui/common/MivraFind.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/control.h"
#include "forms/find_hooks.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace cl {

namespace {

// Set by CreateFindDialog and cleared by the destructor or FreeFindDialog; the hooks test it for
// null on every call.
TFindTextForm* the_dialog = nullptr;

// A widget of neither kind gives an empty text here and a null cursor from FieldCursor, and
// SetFieldCursor leaves it alone.
QString FieldText(QWidget* field) {
    if (auto* e = qobject_cast<QTextEdit*>(field)) return e->toPlainText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(field)) return p->toPlainText();
    return {};
}

QTextCursor FieldCursor(QWidget* field) {
    if (auto* e = qobject_cast<QTextEdit*>(field)) return e->textCursor();
    if (auto* p = qobject_cast<QPlainTextEdit*>(field)) return p->textCursor();
    return {};
}

void SetFieldCursor(QWidget* field, const QTextCursor& c) {
    if (auto* e = qobject_cast<QTextEdit*>(field)) e->setTextCursor(c);
    if (auto* p = qobject_cast<QPlainTextEdit*>(field)) p->setTextCursor(c);
}

// Byte offsets of the UTF-8 text and the field's character positions.
int BytesBefore(const QString& text, int position) {
    // QString counts UTF-16 units while the search counts bytes: in "né x" position 3 is byte 4,
    // because é takes two bytes. A position past the end gives the size of the whole text.
    return static_cast<int>(text.left(position).toUtf8().size());
}
int CharsIn(const std::string& bytes, int from, int count) {
    // The range must begin and end on whole characters, since a cut sequence decodes to
    // replacement characters and spoils the count. A four-byte emoji counts as 2, as it does for
    // QTextCursor.
    return static_cast<int>(QString::fromUtf8(bytes.data() + from, count).size());
}

}  // namespace

TFindTextForm::TFindTextForm(QWidget* parent) : TIForm(parent) {
    setObjectName("FindTextForm");
    setWindowTitle("Find");
    KeyPreview = true;
    SetClientSize(398, 135);
    status = MakeControl<IStatusBar>(this, "status", 0, 116, 398, 19);
    SetAlign(status, alBottom);
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 306, 0, 92, 116);
    SetAlign(ButtonPanel, alRight);
    Panel1 = MakeControl<IPanel>(this, "Panel1", 0, 0, 306, 116);
    SetAlign(Panel1, alClient);
    FindWhatLabel = MakeControl<ILabel>(Panel1, "FindWhatLabel", 8, 12, 60, 13);
    FindTextEdit = MakeControl<IEdit>(Panel1, "FindTextEdit", 72, 8, 226, 21);
    MatchWhole = MakeControl<ICheckBox>(Panel1, "MatchWhole", 8, 40, 290, 17);
    MatchCase = MakeControl<ICheckBox>(Panel1, "MatchCase", 8, 62, 290, 17);
    MatchAny = MakeControl<ICheckBox>(Panel1, "MatchAny", 8, 84, 290, 17);
    FindButton = MakeControl<IButton>(ButtonPanel, "FindButton", 8, 8, 76, 25);
    CancelButton = MakeControl<IButton>(ButtonPanel, "CancelButton", 8, 40, 76, 25);
    NoDefaultButtons({FindButton, CancelButton});
    connect(FindButton, &QPushButton::clicked, this, [this] { DoFind(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Hide(); });
    FindTextEdit->installEventFilter(this);
    FindButton->installEventFilter(this);
    // Takes Escape (27) when the focus is outside the edit, for example on a check box; in the
    // edit eventFilter has already taken it. Setting the key to 0 marks it as used.
    OnKeyPress = [this](char& key) {
        if (key != 27) return;
        key = 0;
        Hide();
    };
    OnActivate = [this] {
        FindTextEdit->setFocus();
        FindTextEdit->selectAll();
    };
    OnHide = [this] { MyDestroyHandle(this); };
    KestrumFormCreate(this, true);
    TMain::RegisterStatus(status);
    DoLang(true);
    lang_window_ = LangWindowAdd(LangWindowKind::kFindText, [this] { DoLang(false); });
}

TFindTextForm::~TFindTextForm() {
    // The registered callback captures this, so it must be withdrawn before the object goes.
    LangWindowRemove(lang_window_);
    if (the_dialog == this) the_dialog = nullptr;
}

bool TFindTextForm::eventFilter(QObject* watched, QEvent* e) {
    // F3 searches from the edit and from the Find button, Return from the edit alone. Returning
    // true keeps the key from the control and from the form.
    if (e->type() == QEvent::KeyPress && (watched == FindTextEdit || watched == FindButton)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_F3) {
            DoFind();
            return true;
        }
        if (watched == FindTextEdit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            DoFind();
            return true;
        }
        if (watched == FindTextEdit && key == Qt::Key_Escape) {
            Hide();
            return true;
        }
    }
    return TIForm::eventFilter(watched, e);
}

find_request TFindTextForm::Request() const {
    find_request r;
    r.what = StdStr(FindTextEdit->text());
    r.match_case = MatchCase->isChecked();
    r.whole_word = MatchWhole->isChecked();
    r.any_word = MatchAny->isChecked();
    return r;
}

void TFindTextForm::Hide() { SetShowing(false); }

void TFindTextForm::SetShowing(bool showing) {
    if (showing) {
        DoLang(false);
        TMain::OpenWindow(this);
    } else if (isVisible()) {
        TMain::CloseWindow(this);
    }
}

// Changing to another field hides the dialog first, while the same field leaves it open. Both
// pointers are cleared before the test, so after a refused field the dialog is detached and DoFind
// returns at once.
bool TFindTextForm::Attach(QWidget* field) {
    if (field != search_field) Hide();
    search_field = nullptr;
    search_form = nullptr;
    return field && qobject_cast<TIForm*>(field->window()) != nullptr;
}

void TFindTextForm::SetSearchField(QWidget* field) {
    if (!Attach(field)) return;
    // Used up by the next DoFind, whether it finds anything or not. SearchRepeat does not set it,
    // so a repeat goes on from the field's selection.
    search_from_start = true;
    search_field = field;
    search_form = field->window();
    SetShowing(true);
    StatusText(status, "");
}

void TFindTextForm::SearchRepeat(QWidget* field) {
    if (!Attach(field)) return;
    search_field = field;
    search_form = field->window();
    StatusText(status, "");
    // With text typed the search runs without opening the dialog.
    if (FindTextEdit->text().isEmpty())
        SetShowing(true);
    else
        DoFind();
}

void TFindTextForm::CloseIfSearchFormIs(QWidget* form) {
    // The dialog's own hiding goes through the registry too; it keeps the field.
    if (form == this) return;
    // A null form would equal an empty search_form, hence the first test.
    if (form && form == search_form) Hide();
    search_field = nullptr;
    search_form = nullptr;
}

void TFindTextForm::DoFind() {
    QWidget* field = search_field;
    if (!field) return;
    const find_request r = Request();
    // The typed text stays out of the log: its length only.
    LogDebug("Find in [%s] [%d characters]", StdStr(field->objectName()).c_str(), static_cast<int>(r.what.size()));
    // Positions are the field's own: its lines end in one character, no CR.
    if (qobject_cast<ZRichEdit*>(field)) LogError("Find on re20");
    const QString text = FieldText(field);
    const std::string bytes = StdStr(text);
    const int selection = FieldCursor(field).selectionStart();
    const int start_char = FindStart(selection, search_from_start);
    search_from_start = false;
    // A start beyond the last character has to stay beyond the end, but BytesBefore would cut it
    // back to the text's size. For "né né", 5 characters in 7 bytes, start 5 gives byte 7 and
    // start 6 gives byte 8.
    const int start = start_char > text.size() ? static_cast<int>(bytes.size()) + 1 : BytesBefore(text, start_char);
    const find_match m = FindInText(bytes, r, start);
    if (m.found()) {
        LogDebug("match at %d", m.pos);
        // The match is given in bytes. In "né né" a match at byte 4 with length 3 begins at
        // character 3 and is 2 long, so characters 3 to 5 become selected.
        const int at = CharsIn(bytes, 0, m.pos);
        QTextCursor c = FieldCursor(field);
        c.setPosition(at);
        // The call before dropped the old selection and set the anchor; this one stretches from
        // it, so selectionStart gives the match's beginning to the next search.
        c.setPosition(at + CharsIn(bytes, m.pos, m.length), QTextCursor::KeepAnchor);
        SetFieldCursor(field, c);
        return;
    }
    // A repeated search can fail while the dialog is hidden, and the message below would then go
    // unseen.
    if (!isVisible()) SetShowing(true);
    StatusText(status, FindNotFoundText(r.what), true);
}

void TFindTextForm::DoLang(bool) {
    LogDebug("FindText->DoLang()");
    if (lang_do_change()) {
        lang_fix_font(this);
        SetCaption(FindWhatLabel, alang_get("Find what:"));
        SetCaption(MatchWhole, alang_get("Match whole word only"));
        SetCaption(MatchCase, alang_get("Match case"));
        SetCaption(MatchAny, alang_get("Match any of the above words"));
        SetCaption(FindButton, alang_get("Find Next"));
        SetCaption(CancelButton, alang_get("Cancel"));
        status_fix_font(status);
        DoCaptions();
    }
    if (!isVisible()) MyDestroyHandle(this);
}

void TFindTextForm::DoCaptions() {
    if (!lang_do_change()) return;
    PanelFixWidth(ButtonPanel, true);
    AlignChildren(this);
    LabelControlAlign(FindWhatLabel, FindTextEdit);
    setWindowTitle(QStr(alang_get("Find")));
    LogDebug("Set Caption=[%s]", StdStr(windowTitle()).c_str());
}

TFindTextForm* FindTextForm() { return the_dialog; }

void CreateFindDialog() {
    if (the_dialog) return;
    the_dialog = new TFindTextForm();
    find_dialog_hooks& h = FindDialogHooks();
    h.set_search_field = [](QWidget* field) {
        if (the_dialog) the_dialog->SetSearchField(field);
    };
    h.search_repeat = [](QWidget* field) {
        if (the_dialog) the_dialog->SearchRepeat(field);
    };
    h.close_if_search_form_is = [](QWidget* form) {
        if (the_dialog) the_dialog->CloseIfSearchFormIs(form);
    };
}

void FreeFindDialog() {
    // Emptied before the delete, so that no hook can reach the dialog while it is being destroyed.
    FindDialogHooks() = {};
    delete the_dialog;
    the_dialog = nullptr;
}

}  // namespace cl
