// The chat-room window's line commands: the popup of a display line, the
// moderation requests and their short cuts, the removal of a moderated
// item, moves through the lines from the send box, a line's link, its
// attachment and its copy.
#include "ui/groups/MivraChatExample.h"

#include "core/args.h"
#include "core/chat_commands.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/trace.h"
#include "forms/linkopen.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

namespace cl {

namespace {

// The class library's code of a Qt key: the arrows by their codes, letters as they are.
int LibraryKeyCode(int qt_key) {
    switch (qt_key) {
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    // Letters keep their Qt code, which equals the capital's ASCII code (Key_W is 87, 'W'); 0
    // marks a key that the filter leaves to the widget.
    default: return qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z ? qt_key : 0;
    }
}

// The list's and the send box's keys, and the list's right and double clicks.
class LineCommandFilter : public QObject {
public:
    LineCommandFilter(TChatExample* w, QObject* parent) : QObject(parent), w_(w) {}
    // Returns true to swallow an event and false to let the watched widget handle it. One filter
    // serves several widgets, so the branches test which one is watched: keys arrive at the list
    // itself, but mouse events arrive at its viewport.
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool on_list = watched == w_->message_list;
        const bool on_rows = watched == w_->message_list->viewport();
        if (e->type() == QEvent::ShortcutOverride && (on_list || watched == w_->send_text)) {
            // The moderation short cuts reach the key check before any menu short cut.
            auto* k = static_cast<QKeyEvent*>(e);
            // Accepting the override makes Qt send the combination on as an ordinary KeyPress,
            // which comes back through the next branch and ends in ModerateKeyCheck.
            if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_W || k->key() == Qt::Key_Y)) {
                e->accept();
                return true;
            }
            return false;
        }
        if (e->type() == QEvent::KeyPress && (on_list || watched == w_->send_text)) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (on_list && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->text() == ".")) {
                // Return and Enter are passed as 13, the dot as '.'. The list's key handlers take
                // the key by reference and zero it once they have used it, and a zero afterwards
                // swallows the event.
                int key = k->key() == Qt::Key_Period || k->text() == "." ? '.' : 13;
                w_->message_listKeyPress(key);
                return key == 0;
            }
            int code = LibraryKeyCode(k->key());
            if (code == 0) return false;
            if (on_list) {
                w_->message_listKeyDown(code, k->modifiers());
                return code == 0;
            }
            // The send box asks with arrow set, so that Up and Down can pick a line while the text
            // keeps the focus; message_listKeyDown passes false for the list.
            return w_->ModerateKeyCheck(code, k->modifiers(), true);
        }
        if (watched == w_->InviteButton && e->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            w_->InviteButtonMouseDown(at.x(), at.y());
            return true;
        }
        if (on_rows && e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Other buttons go on to the list, which does its own selecting.
            if (m->button() != Qt::RightButton) return false;
            const QPoint at = m->position().toPoint();
            w_->message_listMouseDown(m->button(), at.x(), at.y());
            return true;
        }
        if (on_rows && e->type() == QEvent::MouseButtonDblClick) {
            w_->message_listDblClick();
            return true;
        }
        return false;
    }

private:
    TChatExample* w_;
};

}  // namespace

void TChatExample::MakeLineCommands() {
    auto* filter = new LineCommandFilter(this, this);
    line_filter_ = filter;
    message_list->installEventFilter(filter);
    message_list->viewport()->installEventFilter(filter);
    send_text->installEventFilter(filter);
    // SelectedLine reads only the first selected row, so the list must not hold several.
    message_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any mouse button opens the invitation menu.
    InviteButton->installEventFilter(filter);
}

// The row is also the index into display_lines; -1 stands for no selection, and callers must test
// for it before indexing.
int TChatExample::SelectedLine() const {
    const QModelIndexList rows = message_list->selectionModel() ? message_list->selectionModel()->selectedRows()
                                                                : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A negative row clears the selection, as after a right click on the empty space below the lines.
void TChatExample::SelectLine(int row) {
    if (!message_list->model()) return;
    if (row < 0) {
        message_list->clearSelection();
        return;
    }
    const QModelIndex index = message_list->model()->index(row, 0);
    message_list->setCurrentIndex(index);
    message_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    message_list->scrollTo(index);
}

void TChatExample::message_listMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::RightButton) return;
    const QModelIndex at = message_list->indexAt(QPoint(x, y));
    const int row = at.isValid() ? at.row() : -1;
    SelectLine(row);
    popup_line = row;
    MessagesPopup(row, x, y);
}

void TChatExample::message_listDblClick() { SelectMessage(); }

void TChatExample::message_listKeyPress(int& key) {
    if (key != 13 && key != '.') return;
    key = 0;
    SelectMessage();
}

void TChatExample::message_listKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (ModerateKeyCheck(key, shift, false)) key = 0;
}

// The double click, Return and the dot come here. The popup is for the selected row, not the one
// under the mouse, whose position only places the menu.
void TChatExample::SelectMessage() {
    int x = 0, y = 0;
    GetRelativeMousePosition(message_list, x, y);
    MessagesPopup(SelectedLine(), x, y);
}

void TChatExample::MessagesPopup(int row, int x, int y) {
    CL_FN("TChatExample::MessagesPopup");
    ChatMessages& s = messages_state();
    // The menu's handlers are given no row and find their line through popup_line. It is set
    // before the range check, so after a click on empty space it is -1 and ModerateDo, OpenLink
    // and OpenAttachment2 return at once.
    popup_line = row;
    if (row < 0 || row >= s.display_count) return;
    const message& line = s.display_lines[static_cast<std::size_t>(row)];
    // The length only: the line is the room's.
    log("Selecting message [" + std::to_string(line.body.size()) + " bytes]");
    PopupClear();
    // ChatPopupPlan decides from the line and the moderation right what is offered; the loop below
    // only turns its entries into menu items.
    const chat_popup_plan plan = ChatPopupPlan(line, can_moderate);
    if (!plan.show) return;
    QPointer<TChatExample> self(this);
    // Wraps a method without parameters as a click handler, testing at the click whether the
    // window still exists.
    auto on = [self](void (TChatExample::*method)()) {
        return ClickHandler([self, method](MMenuItem*) {
            if (self) (self.data()->*method)();
        });
    };
    for (const chat_popup_entry& e : plan.entries) {
        MMenuItem* item = nullptr;
        switch (e.kind) {
        case ChatPopupKind::kDownloadCertificate:
            PopupAddOption(e.caption, on(&TChatExample::DownloadCertificateNow));
            break;
        case ChatPopupKind::kDecrypt: PopupAddOption(e.caption, on(&TChatExample::DecryptMessageNow)); break;
        case ChatPopupKind::kAccept:
            item = PopupAddOption(e.caption, on(&TChatExample::ModerateAccept));
            // This letter and the 'Y' of the reject entry must agree with the keys
            // LineCommandFilter claims in its ShortcutOverride branch.
            item->ShortCut = scCtrl | 'W';
            break;
        case ChatPopupKind::kReject:
            item = PopupAddOption(e.caption, on(&TChatExample::ModerateDelete));
            item->ShortCut = scCtrl | 'Y';
            break;
        case ChatPopupKind::kGoTo:
            item = PopupAddOption(e.caption, on(&TChatExample::OpenLink));
            // A file or network path is shown as text only.
            item->setEnabled(e.enabled);
            break;
        case ChatPopupKind::kAttachment:
            // This handler needs the clicked item itself, which OpenAttachment2 passes on to the
            // download, so it cannot be made with the helper above.
            PopupAddAttachmentOptions(e.caption, [self](MMenuItem* sender) {
                if (self) self->OpenAttachment2(sender);
            });
            PopupAddSpace();
            break;
        }
    }
    // The sender's entries go into a submenu under the display name or straight into the menu; for
    // other values of user_items none are added.
    if (plan.user_items == chat_popup_plan::users::under_parent)
        AddChatUserPopupItems(PopupAddOption(line.from.display, nullptr), line.from);
    else if (plan.user_items == chat_popup_plan::users::top_level)
        AddChatUserPopupItems(nullptr, line.from);
    PopupShow(message_list, x, y);
}

// Shared by the list and the send box. ChatKeyCheck makes the decision, and this method carries it
// out: it sets popup_line, then moderates or moves the selection. A true result tells the caller
// to swallow the key.
bool TChatExample::ModerateKeyCheck(int& key, Qt::KeyboardModifiers shift, bool arrow) {
    const ChatMessages& s = messages_state();
    const int i = SelectedLine();
    LogDebug("ModerateKeyCheck(%d,%d)", i, key);
    // The range test comes first, so that -1 for no selection never indexes the lines.
    const bool waiting = i >= 0 && i < s.display_count && s.display_lines[static_cast<std::size_t>(i)].not_accepted;
    const chat_key_result r = ChatKeyCheck(i, s.display_count, waiting, key, shift & Qt::ControlModifier, arrow);
    // The value -2 leaves popup_line as it is. The assignment must come before the action, because
    // ModerateDo takes its line from popup_line and not from the selection.
    if (r.popup_line != -2) popup_line = r.popup_line;
    if (r.act == chat_key_result::action::accept) ModerateAccept();
    else if (r.act == chat_key_result::action::reject) ModerateDelete();
    else if (r.used) SelectLine(r.select);
    return r.used;
}

void TChatExample::ModerateAccept() {
    StatusText(status, alang_get("Accepting message"));
    ModerateDo("chat_accept", &ModerateAcceptCallback, this);
}

void TChatExample::ModerateDelete() {
    StatusText(status, alang_get("Deleting message"));
    ModerateDo("chat_delete", &ModerateDeleteCallback, this);
}

void TChatExample::ModerateDo(const std::string& command,
                              void (*callback)(void*, const std::string&, const std::string&), void* context) {
    const ChatMessages& s = messages_state();
    if (popup_line < 0 || popup_line >= s.display_count) return;
    std::string args;
    AddArgs(args, "cmd", command);
    AddArgs(args, "gid", gid);
    // The message is named by its mid, since row numbers shift as lines come and go. The later
    // removal takes its id from the reply, because popup_line may point to another line by then.
    AddArgs(args, "mid", s.display_lines[static_cast<std::size_t>(popup_line)].mid);
    // The room's host keeps its lines, so it moderates them (the main server for its own rooms).
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) main->cons->Post(hid, args, status, {callback, context});
    else TMain::Post(args, status, callback, context);
}

// The request takes a plain function with a context pointer; the context is the window, and this
// bridge only adds the success text.
void TChatExample::ModerateAcceptCallback(void* self, const std::string& header, const std::string& body) {
    static_cast<TChatExample*>(self)->ModerateCallback(header, body, alang_get("Message accepted"));
}

void TChatExample::ModerateDeleteCallback(void* self, const std::string& header, const std::string& body) {
    static_cast<TChatExample*>(self)->ModerateCallback(header, body, alang_get("Message deleted"));
}

// Both commands end here, so an accepted item is removed from the conversation just as a deleted
// one is. A failed reply removes nothing.
void TChatExample::ModerateCallback(const std::string& header, const std::string& body, const std::string& success) {
    if (!Success3(header, body, status)) return;
    StatusText(status, success);
    const int mid = ModeratedItemId(body);
    // A reply that yields no positive id changes the status text only.
    if (mid > 0) DeleteMessage(mid);
}

void TChatExample::DeleteMessage(int mid) {
    CL_FN("TChatExample::DeleteMessage");
    // The selected row is passed in so that the conversation can answer which row to select after
    // the removal; a negative answer leaves the selection alone.
    const int select = Conversation().DeleteMessage(mid, SelectedLine());
    if (select >= 0) SelectLine(select);
}

void TChatExample::OpenLink() {
    const ChatMessages& s = messages_state();
    if (popup_line < 0 || popup_line >= s.display_count) return;
    // The body is searched again here instead of taking the link from the menu entry. Only the
    // first link counts, and a body without one opens nothing.
    const std::string link = FindFirstLink(s.display_lines[static_cast<std::size_t>(popup_line)].body);
    // dolink opens web, ftp and mail links only, each after the user's confirmation.
    if (!link.empty()) dolink(LinkAddScheme(link));
}

void TChatExample::OpenAttachment2(MMenuItem* sender) {
    const ChatMessages& s = messages_state();
    if (popup_line < 0 || popup_line >= s.display_count) return;
    const message& line = s.display_lines[static_cast<std::size_t>(popup_line)];
    std::string args;
    AddArgs(args, "cmd", "cmd_read_file");
    AddArgs(args, "gid", gid);
    AddArgs(args, "fid", line.file_id);
    // The sender's global_user_name goes along only for a signed line; an unsigned one passes an
    // empty string.
    TMain::DownloadAndOpen5(line.file_name, status, args, sender, line.is_encrypted,
                            line.is_signed ? line.from.global_user_name : std::string(), hid);
}

void TChatExample::CopyMessageToClipboard() {
    LogInfo("CopyMessageToClipboard()");
    const ChatMessages& s = messages_state();
    // Copying works on the selected row, unlike the popup's commands, which use popup_line. With
    // nothing selected the clipboard keeps its content.
    const int i = SelectedLine();
    if (i < 0 || i >= s.display_count) return;
    SetClipboardText(ChatCopyText(s.display_lines[static_cast<std::size_t>(i)]));
}

}  // namespace cl
