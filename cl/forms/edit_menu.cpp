/*
 * Fills a window's Edit menu and runs its commands on whichever widget holds the window's focus.
 * GetEditMenuItems connects a menu once; from then on each opening rebuilds the items if that is
 * due and sets their states from an edit_focus snapshot, and closing offers them all again. A
 * triggered item either runs one of the shared hooks or goes to EditCommand, which looks the focus
 * up afresh instead of relying on the states shown. Item and command are tied together by a
 * dynamic property on the QAction, and both lookups start from OwnerWindow.
 */
#include "forms/edit_menu.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/startconfig.h"
#include "forms/file_menus.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "net/capabilities.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace cl::TMain {

// One instance, made on first use and shared by reference, so an assignment through it takes
// effect at the next command, even for menus already built.
edit_menu_hooks& EditMenuHooks() {
    static edit_menu_hooks hooks;
    return hooks;
}

// A snapshot taken for each build; a later change of login or rights reaches the menu only when it
// is built again.
edit_menu_facts CurrentEditMenuFacts() {
    edit_menu_facts f;
    f.logged_in = TLogin::self().LoggedIn;
    f.is_admin = IsAdmin();
    f.is_admin2 = Capabilities().is_root2;
    f.create_users = Capabilities().create_users;
    f.program_name = CProgramName();
    return f;
}

namespace {

// Key of the dynamic property that holds an item's edit_action as an int. Build writes it and
// ActionOf reads it; an action without it reads as 0.
constexpr const char* kAction = "kestrum_edit_action";

edit_action ActionOf(const QAction* a) { return static_cast<edit_action>(a->property(kAction).toInt()); }

// The text fields the commands work on, one face for the three kinds.
class text_field {
public:
    // The three Qt classes are unrelated, so at most one pointer is set. With none set, valid() is
    // false and the members that go through cursor() must not be called.
    explicit text_field(QWidget* w)
        : line_(qobject_cast<QLineEdit*>(w)), plain_(qobject_cast<QPlainTextEdit*>(w)), rich_(qobject_cast<QTextEdit*>(w)) {}
    bool valid() const { return line_ || plain_ || rich_; }
    bool memo_or_rich() const { return plain_ || rich_; }
    bool read_only() const {
        if (line_) return line_->isReadOnly();
        return plain_ ? plain_->isReadOnly() : rich_ && rich_->isReadOnly();
    }
    // Any echo mode but Normal counts, so a field that shows nothing at all is treated as a
    // password too.
    bool password() const { return line_ && line_->echoMode() != QLineEdit::Normal; }
    bool can_undo() const {
        if (line_) return line_->isUndoAvailable();
        return plain_ ? plain_->document()->isUndoAvailable() : rich_ && rich_->document()->isUndoAvailable();
    }
    int selection_start() const {
        // QLineEdit gives -1 as the selection start when nothing is selected, hence the cursor
        // position in that case. A QTextCursor already answers with its own position.
        if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
        return cursor().selectionStart();
    }
    std::string selected_text() const {
        if (line_) return StdStr(line_->selectedText());
        QString t = cursor().selectedText();
        // QTextCursor separates paragraphs with U+2029, not with a newline; without this step the
        // quoting code would get several lines as one.
        t.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        return StdStr(t);
    }
    void undo() {
        if (line_) line_->undo();
        else if (plain_) plain_->undo();
        else if (rich_) rich_->undo();
    }
    void cut() {
        if (line_) line_->cut();
        else if (plain_) plain_->cut();
        else if (rich_) rich_->cut();
    }
    void copy() {
        if (line_) line_->copy();
        else if (plain_) plain_->copy();
        else if (rich_) rich_->copy();
    }
    void remove_selection() {
        if (line_) {
            // QLineEdit::del() without a selection deletes the character to the right of the
            // cursor, so it is called only when there is one.
            if (line_->hasSelectedText()) line_->del();
            return;
        }
        QTextCursor c = cursor();
        c.removeSelectedText();
        // textCursor() hands out a copy: the removal changes the document through it, but the
        // widget's own cursor is set only by handing the copy back.
        set_cursor(c);
    }
    void select_all() {
        if (line_) line_->selectAll();
        else if (plain_) plain_->selectAll();
        else if (rich_) rich_->selectAll();
    }
    // The selection replaced by the text, which is then selected.
    void replace_selection(const std::string& text) {
        // Read before the insert, which replaces the selection and moves the cursor to the end of
        // the new text.
        const int start = selection_start();
        if (line_) {
            line_->insert(QStr(text));
            // The length comes from the cursor, not from text.size(), which counts bytes and
            // ignores a cut by the field's maximum length. With start 4 and the cursor at 7 after
            // the insert, 3 characters are selected.
            line_->setSelection(start, line_->cursorPosition() - start);
            return;
        }
        QTextCursor c = cursor();
        c.insertText(QStr(text));
        const int end = c.position();
        // The first move drops the anchor at the start, the second extends from it to the end; in
        // the other order the cursor would finish before the text.
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        set_cursor(c);
    }

private:
    // Only for a valid field that is not a line edit: rich_ is used unchecked when plain_ is null.
    QTextCursor cursor() const { return plain_ ? plain_->textCursor() : rich_->textCursor(); }
    void set_cursor(const QTextCursor& c) {
        if (plain_) plain_->setTextCursor(c);
        else rich_->setTextCursor(c);
    }
    QLineEdit* line_;
    QPlainTextEdit* plain_;
    QTextEdit* rich_;
};

bool IsChatList(QWidget* window, QWidget* c) {
    // The window is matched by its class name at run time, so renaming the class or the object
    // name makes this quietly false.
    return window && c && window->inherits("cl::TChatExample") && qobject_cast<QAbstractItemView*>(c) &&
           c->objectName() == QLatin1String("message_list");
}
bool IsTalkList(QWidget* window, QWidget* c) {
    // Any QListWidget in such a window qualifies, with or without a current row.
    return window && c && window->inherits("cl::TTalk") && qobject_cast<QListWidget*>(c);
}
// A list box with a valid selected item.
QListWidget* ListBoxOf(QWidget* c) {
    auto* list = qobject_cast<QListWidget*>(c);
    if (!list) return nullptr;
    LogDebug("Getting list box from sender");
    const int i = list->currentRow();
    // currentRow() is -1 when no row is current; such a list counts as no list box for the
    // callers.
    if (i < 0 || i >= list->count()) return nullptr;
    LogDebug("It's a list box");
    return list;
}

const char* ActionName(edit_action a) {
    switch (a) {
        case edit_action::undo: return "Undo Menu Click";
        case edit_action::cut: return "CutMenuClick";
        case edit_action::copy: return "CopyMenuClick";
        case edit_action::paste: return "PasteMenuClick";
        case edit_action::del: return "DeleteMenuClick";
        case edit_action::select_all: return "SelectAllMenuClick";
        case edit_action::quote: return "QuoteMenuClick";
        case edit_action::unquote: return "UnQuoteMenuClick";
        default: return "EditMenuClick";
    }
}

void Run(const std::function<void()>& hook, const char* what) {
    if (hook) hook();
    else LogInfo("%s: nothing to open", what);
}

void Quote(text_field& f, bool quote) {
    const int start = f.selection_start();
    const std::string text = f.selected_text();
    // Logs the length only, so what the user wrote stays out of the log.
    LogDebug("sel-stasrt=%d text=[%d characters]", start, static_cast<int>(text.size()));
    if (text.empty()) return;
    // Quoting and unquoting take the same translated prefix, so one undoes the other's marks in
    // any language. As the result stays selected, a second Quote adds another level.
    const std::string prefix = alang_get(">");
    f.replace_selection(quote ? QuoteText(text, prefix) : UnQuoteText(text, prefix));
}

// After the menu closed every command is offered again, so its short-cuts
// act on whatever has the focus then (each command checks its control).
void OfferAll(QMenu* edit) {
    for (QAction* a : edit->actions())
        if (!a->isSeparator()) {
            a->setEnabled(true);
            a->setVisible(true);
        }
}

// Replaces the built items and gives each its caption, short-cut, action property and handler. The
// handlers read the hooks when triggered, so hooks set after the build still work.
void Build(QMenu* edit) {
    LogDebug("GetEditMenuItems()");
    LogDebug("pre del");
    DeleteBuiltItems(edit);
    LogDebug("post del");
    edit->setTitle(QStr(alang_get("&Edit")));
    for (const edit_entry& e : EditMenuEntries(CurrentEditMenuFacts())) {
        QAction* a = NewBuiltItem(edit, e.caption, e.shortcut);
        // Set on separators too, before they are skipped; they need no handler.
        a->setProperty(kAction, static_cast<int>(e.action));
        if (e.action == edit_action::separator) continue;
        QPointer<QAction> item(a);
        const edit_action action = e.action;
        QObject::connect(a, &QAction::triggered, a, [item, action] {
            const edit_menu_hooks& h = EditMenuHooks();
            switch (action) {
                case edit_action::preferences: Run(h.preferences, "Preferences"); break;
                case edit_action::server_config: Run(h.server_config, "Server Configuration"); break;
                case edit_action::create_user: Run(h.create_user, "New User"); break;
                default:
                    // The item itself is the sender: it is a child of the menu, which lets
                    // OwnerWindow climb from it to the window.
                    if (item) EditCommand(item, action);
            }
        });
    }
    LogDebug("GetEditMenuItems() Done");
}

}  // namespace

QWidget* OwnerWindow(const QObject* sender) {
    const QObject* o = sender;
    // A QMenu is a window of its own in Qt, so it has to be passed over or the search would end at
    // the menu. For an item the climb may go item, Edit menu, menu bar, main window. A menu
    // without a parent gives null.
    while (o && !(o->isWidgetType() && !qobject_cast<const QMenu*>(o) && static_cast<const QWidget*>(o)->isWindow()))
        o = o->parent();
    return o ? const_cast<QWidget*>(static_cast<const QWidget*>(o)) : nullptr;
}

QWidget* GetOwnerActiveControl(const QObject* sender) {
    QWidget* window = OwnerWindow(sender);
    // focusWidget() is the child that last had the focus within the window, so it still names the
    // edited control while the popup menu is open.
    return window ? window->focusWidget() : nullptr;
}

// Without a control the defaults of edit_focus are returned. The flags are not exclusive: a talk's
// list with a current row is both talk_list and list_box.
edit_focus EditFocusOf(QWidget* window, QWidget* c) {
    edit_focus f;
    if (!c) return f;
    text_field t(c);
    if (t.valid()) {
        f.text_field = true;
        f.memo_or_rich = t.memo_or_rich();
        f.read_only = t.read_only();
        f.password = t.password();
        f.can_undo = t.can_undo();
        // Counts the bytes of the converted text, whereas the combo box's length below counts
        // QString units.
        f.selection_length = static_cast<int>(t.selected_text().size());
    } else {
        LogDebug("It's a custom edit");
    }
    if (IsChatList(window, c)) {
        LogDebug("It's a list box");
        LogDebug("It's the message-list");
        f.chat_list = true;
    }
    f.talk_list = IsTalkList(window, c);
    f.list_box = ListBoxOf(c) != nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        f.combo = true;
        f.combo_has_edit = combo->isEditable() && combo->lineEdit();
        if (f.combo_has_edit) f.combo_selection_length = static_cast<int>(combo->lineEdit()->selectedText().size());
    }
    return f;
}

void EditMenuClick(QMenu* edit) {
    LogDebug("Edit Menu Click");
    if (!edit) {
        LogDebug("Edit menu click sender is not a menu item");
        return;
    }
    QWidget* window = OwnerWindow(edit);
    // A menu outside any window gets the states of an empty focus.
    const edit_states s = EditMenuStates(EditFocusOf(window, window ? window->focusWidget() : nullptr));
    for (QAction* a : edit->actions()) {
        if (a->isSeparator()) continue;
        LogDebug("cap=[%s]", StdStr(a->text()).c_str());
        switch (ActionOf(a)) {
            case edit_action::undo: a->setEnabled(s.undo); break;
            case edit_action::cut: a->setEnabled(s.cut); break;
            case edit_action::copy: a->setEnabled(s.copy); break;
            case edit_action::paste: a->setEnabled(s.paste); break;
            case edit_action::del: a->setEnabled(s.del); break;
            case edit_action::select_all: a->setEnabled(s.select_all); break;
            case edit_action::quote:
            case edit_action::unquote:
                LogDebug(ActionOf(a) == edit_action::quote ? "menu quote" : "menu unquote");
                a->setEnabled(s.quote_enabled);
                a->setVisible(s.quote_visible);
                break;
            // Entries that do not depend on the focus, such as preferences, keep their state.
            default: break;
        }
    }
}

void GetEditMenuItems(QMenu* edit) {
    if (!edit) return;
    // The property marks a menu as connected. This function may be called many times for one menu,
    // and a second pair of connections would do the work twice at each opening.
    if (!edit->property("kestrum_edit_menu").toBool()) {
        edit->setProperty("kestrum_edit_menu", true);
        QObject::connect(edit, &QMenu::aboutToShow, edit, [edit] {
            // Building comes first: new items start enabled, and the states must be set on the
            // items that are about to show.
            if (MenuNeedsBuild(edit)) Build(edit);
            EditMenuClick(edit);
        });
        QObject::connect(edit, &QMenu::aboutToHide, edit, [edit] { OfferAll(edit); });
    }
    // Also built right away when due, so the short-cuts exist before the menu is first opened.
    if (MenuNeedsBuild(edit)) Build(edit);
}

void CopyListBoxToClipboard(QWidget* c) {
    if (QListWidget* list = ListBoxOf(c)) SetClipboardText(StdStr(list->item(list->currentRow())->text()));
}

void CopyComboBoxToClipboard(QWidget* c) {
    auto* combo = qobject_cast<QComboBox*>(c);
    if (!combo) return;
    // An editable combo box copies only what is selected in its edit part; a fixed one copies its
    // current item, and index -1 copies nothing.
    if (combo->isEditable() && combo->lineEdit()) {
        SetClipboardText(StdStr(combo->lineEdit()->selectedText()));
        return;
    }
    const int i = combo->currentIndex();
    if (i >= 0 && i < combo->count()) SetClipboardText(StdStr(combo->itemText(i)));
}

// Run from a menu item or its short-cut. The control is looked up and tested here again, as the
// focus may differ from when the menu last set its states.
void EditCommand(const QObject* sender, edit_action action) {
    LogDebug("%s", ActionName(action));
    QWidget* window = OwnerWindow(sender);
    QWidget* c = window ? window->focusWidget() : nullptr;
    if (!c) return;
    text_field t(c);
    const edit_menu_hooks& h = EditMenuHooks();
    switch (action) {
        case edit_action::undo:
            if (t.valid() && t.can_undo()) t.undo();
            break;
        case edit_action::cut:
            if (t.valid()) t.cut();
            break;
        // The order matters: a talk's list is also a QListWidget, so it must be tested before the
        // plain list box. With its hook unset, a chat or talk list copies nothing and does not
        // fall through.
        case edit_action::copy:
            if (t.valid()) t.copy();
            else if (IsChatList(window, c)) {
                if (h.chat_copy) h.chat_copy(window);
            } else if (IsTalkList(window, c)) {
                if (h.talk_copy) h.talk_copy(window);
            } else if (ListBoxOf(c)) CopyListBoxToClipboard(c);
            else CopyComboBoxToClipboard(c);
            break;
        case edit_action::paste:
            if (t.valid()) {
                // Only the talk's input field goes to the hook, and only if one is set; other
                // fields, and this one without a hook, take the ordinary paste.
                if (window->inherits("cl::TTalk") && c->objectName() == QLatin1String("submit_text") && h.talk_paste)
                    h.talk_paste(window);
                else MyPasteFromClipboard(c);
            } else if (auto* combo = qobject_cast<QComboBox*>(c); combo && combo->isEditable() && combo->lineEdit()) {
                combo->lineEdit()->insert(QStr(GetClipboardText()));
                combo->update();
            }
            break;
        case edit_action::del:
            if (t.valid()) t.remove_selection();
            break;
        case edit_action::select_all:
            // Lists in single-selection mode or without a current row are left alone.
            if (t.valid()) t.select_all();
            else if (QListWidget* list = ListBoxOf(c); list && list->selectionMode() != QAbstractItemView::SingleSelection)
                list->selectAll();
            break;
        case edit_action::quote:
        case edit_action::unquote:
            // The read-only test is needed because Quote writes through a QTextCursor, which edits
            // the document whatever the widget's read-only flag says.
            if (t.valid() && !t.read_only()) Quote(t, action == edit_action::quote);
            break;
        default: break;
    }
}

}  // namespace cl::TMain
