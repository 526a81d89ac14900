// The preview pane's header lines and those of the open readers: the
// parties' states kept fresh, rebuilt and repainted; the message shown
// again; the header pop-ups' commands (the message's folder, full names,
// one attachment's menu).
#include "ui/main/MivraMainMenu.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_arrival.h"
#include "core/message_rows.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/text.h"
#include "forms/menu_guard.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "ui/main/FriendRows.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraMain.h"
#include "ui/messages/MivraMessage.h"
#include "ui/prefs/MivraPreferences.h"

#include <QCursor>
#include <QSignalBlocker>

namespace cl {

namespace TMain_Menu {
// The result is 0 in every case; the work is showing the preferences window on its encryption
// page.
int ShowEncryptionPrefs() {
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(w->EncryptionTab);
    return 0;
}
}  // namespace TMain_Menu

namespace ui {

namespace {

// Both sides are lowered as Unicode text, so translated labels with accented letters match
// regardless of case.
bool SameName(const std::string& a, const std::string& b) { return QStr(a).toLower() == QStr(b).toLower(); }

// Gives an empty user for someone not on the friends list, so callers get a value and need no null
// check.
user FriendOrNobody(const user& u) {
    const user* f = TMain_Menu::FindFriend(u);
    return f ? *f : user{};
}

// The registered windows of one kind of form, in registry order.
template <class Form>
std::vector<Form*> OpenForms() {
    std::vector<Form*> out;
    if (TMainForm* main = Main())
        for (const window& w : main->windows)
            if (auto* f = qobject_cast<Form*>(w.form)) out.push_back(f);
    return out;
}

// The reader's message as the list holds it now, else its own copy.
const message& ReaderMessage(const TMivraMessageForm* reader) {
    // A message that has left the list is still covered by the reader's copy. The result refers
    // into the list or the reader, so it should be used before either changes.
    const message* m = TMain_Menu::GetMessageByID(reader->mid);
    return m ? *m : reader->msg;
}

}  // namespace

// Finds the From and To lines in a header box by their translated label and rebuilds each from the
// party's present state. A line whose text differs is replaced; one whose text is unchanged may
// still be repainted, depending on `limit`.
void TMain_MenuForm::MessageHeadersDrawCheck(const message& m, IListBox* box, std::int64_t limit) {
    if (!box) return;
    FriendHeaders from, to;
    GetMessageDrawHeaders(FriendOrNobody, &m, from, to);
    struct Party {
        const char* label;
        const FriendHeaders& values;
    };
    for (const Party& p : {Party{"From", from}, Party{"To", to}}) {
        // A party without a name has no line to refresh.
        if (p.values.name.empty()) continue;
        const std::string label = alang_get(p.label);
        for (int i = 0; i < box->count(); i++) {
            QListWidgetItem* item = box->item(i);
            const std::string line = StdStr(item->text());
            if (!SameName(PairName(line), label)) continue;
            // Must be put together exactly as the box's lines were, or each check would find a
            // difference and reset the text.
            const std::string fresh = label + ": " + p.values.name + p.values.state_text + p.values.last_online;
            if (fresh != line) {
                item->setText(QStr(fresh));
                // The text is the same here, so only the item's rectangle is repainted, and only
                // for a recent change: with a limit of 60, a value of 20 repaints, while 0 and 60
                // do not.
                LogDebug("resetting one");
            } else if (p.values.seconds > 0 && p.values.seconds < limit) {
                box->viewport()->update(box->visualItemRect(item));
                LogDebug("redrawing one");
            }
        }
    }
}

// Covers the preview pane, the open readers and the message windows in one pass, and does nothing
// when the user has switched state refreshing off.
void TMain_MenuForm::UpdateMessageViewFiends(std::int64_t limit) {
    if (!Prefs().refresh_user_states_in_messages) return;
    if (const message* m = TMain_Menu::GetCurrentMessage()) MessageHeadersDrawCheck(*m, MessageHeaders, limit);
    for (TMivraMessageForm* reader : OpenForms<TMivraMessageForm>())
        MessageHeadersDrawCheck(ReaderMessage(reader), reader->Headers, limit);
    for (TUser_Action* w : OpenForms<TUser_Action>()) w->RedrawStatusMessage();
}

void TMain_MenuForm::ReDoMessageHeaders() {
    LogDebug("ReDoMessageHeaders()");
    const int preview_mid = TMain_Menu::MessageListState().preview_mid;
    if (const message* m = preview_mid > 0 ? TMain_Menu::GetMessageByID(preview_mid) : nullptr) {
        // MessageFixFrom works on a copy, so the sender shown in the headers can be adjusted
        // without altering the message in the list.
        message shown = *m;
        TMain_Menu::MessageFixFrom(shown);
        AddIMHeaderItems(MessageHeaders, shown);
    }
    for (TMivraMessageForm* reader : OpenForms<TMivraMessageForm>()) reader->ReAddHeaders();
}

void TMain_MenuForm::RepaintMessageHeaders() {
    MessageHeaders->viewport()->update();
    for (TMivraMessageForm* reader : OpenForms<TMivraMessageForm>()) reader->Headers->viewport()->update();
}

// The preview pane is refilled for the selected row, whichever message `m` is; among the readers,
// only those showing that mid are set again.
void TMain_MenuForm::ReFillMessageBody(const message& m) {
    SelectMessage();
    for (TMivraMessageForm* reader : OpenForms<TMivraMessageForm>())
        if (reader->mid == m.mid) reader->SetMessage(m);
}

void TMain_MenuForm::MessageHeadersMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::RightButton) return;
    MessageHeaders->setFocus();
    HeadersCheckPopup(MessageHeaders->ItemAtPos(QPoint(x, y), true), x, y);
}

void TMain_MenuForm::MessageHeadersDblClick() {
    // The double click brings no coordinates, so the pointer's screen position is converted to the
    // list's own, which is what HeadersCheckPopup expects.
    const QPoint at = MessageHeaders->viewport()->mapFromGlobal(QCursor::pos());
    HeadersCheckPopup(MessageHeaders->currentRow(), at.x(), at.y());
}

void TMain_MenuForm::HeadersCheckPopup(int line, int x, int y) {
    const int row = message_list->currentRow();
    LogDebug("HeadersCheckPoppu(%d)", row);
    // The pop-up concerns the previewed message, so it needs a current row that is also selected;
    // a row that is merely current is not enough.
    if (row < 0 || message_list->count() == 0 || !message_list->Selected(row)) return;
    const message* m = TMain_Menu::GetCurrentMessage();
    if (!m) return;
    TMain_Menu::IMHeadersCheckPopup(status, MessageHeaders, *m, line, x, y, &TMain_Menu::OpenAttachment4, this);
}

// Switches the message list to the folder holding the pop-up's message. If the message is gone or
// its folder is not among the login's folders, the view stays as it is.
void TMain_MenuForm::ViewFolderClick() {
    LogStep("ViewFolderClick(%d)", popup_mid);
    const message* m = TMain_Menu::GetMessageByID(popup_mid);
    if (!m) return;
    LogStep("ViewFolderClick(%d,%d)", popup_mid, m->folder_id);
    const auto& folders = TMain_Menu::LoginItemsState().folders;
    int found = -1;
    for (size_t i = 0; i < folders.size() && found < 0; i++) {
        LogStep("ViewFolderClick(%d)", folders[i].number);
        if (folders[i].number == m->folder_id) found = static_cast<int>(i);
    }
    if (found < 0) return;
    LogStep("ViewFolderClick()");
    DoChooseFolderCaptions();
    {
        // The refill below is the one the view change asks for.
        const QSignalBlocker quiet(MessageListType);
        // The folders follow 13 fixed entries in this list, so the folder at index 2 is entry 15.
        // The offset must change if entries are added before them.
        MessageListType->setCurrentIndex(found + 13);
    }
    LogStep("sm.6");
    TMain_Menu::SetMessages();
    TMain::OpenWindow(this);
}

void TMain_MenuForm::ShowFullUserNameClick(MMenuItem* item) {
    TLogin::TrayChangePref()(item);
    // The preference is changed first, so the rebuilt headers already follow the new choice.
    ReDoMessageHeaders();
}

void TMain_MenuForm::SingleAttachmentPopup(const message& m, int index, const ClickHandler& handler, QWidget*,
                                           QWidget* control, int x, int y) {
    // The index may come from a header line that matches no attachment; then no menu appears.
    if (index < 0 || index >= static_cast<int>(m.attachments.size())) return;
    // Empties the pop-up first, so options from an earlier use do not show up beside this
    // attachment's.
    PopupClear();
    PopupAddAttachmentOptions2(m.attachments[static_cast<size_t>(index)].name, handler, false, true, index,
                               m.attachments.size() > 1);
    PopupShow(control, x, y);
}

void TMain_MenuForm::MessagesCheckBoxKeyPress(char&) {}

void TMain_MenuForm::MessagesCheckBoxClick() {}

}  // namespace ui
}  // namespace cl
