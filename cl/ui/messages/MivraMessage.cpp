/*
 * Shows one instant message in its own window and carries out what the user chooses to do with it.
 * The form holds a copy of the message in msg and its id in mid; captions, drawing and printing
 * use the copy, while actions on the stored record look mid up for its present index. SetMessage
 * loads a message, DoCaptions fits captions and visible buttons to it, and AlignButtons wraps the
 * button row. eventFilter records the modifier keys before the button handlers read them. Choices
 * that finish with the message go as a numeric code to MessageDisplayDone2, which closes the
 * reader and then replies, deletes or forwards.
 */
#include "ui/messages/MivraMessage.h"

#include "core/colors.h"
#include "core/handoff_files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_list.h"
#include "core/message_lookup.h"
#include "core/message_status.h"
#include "core/message_text.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/trace.h"
#include "DComponents/drawing.h"
#include "ui/main/MivraMainAttachments.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/menu_guard.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/FriendRows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>

namespace cl {

namespace {

// Captions stay untranslated in the tables and are looked up each time they are put on a control,
// so DoLang can be run again.
QString T(const char* text) { return QStr(alang_get(text)); }

// One row of the button table. The member pointer lets the constructor store the new button in its
// named field and lets DoLang find the same button again.
struct button_text {
    IButton* TMivraMessageForm::*button;
    const char* name;
    const char* caption;
    // Starting width, which also spaces the buttons in the constructor. Later layout reads the
    // real widths instead.
    int width;
    // Null for no hint; DoLang then clears the tool tip.
    const char* hint;
};

// PreviousMessageButton has to stay first: the constructor places the first entry at the left
// margin, and AlignButtons and DoCaptions read the margins back from that button. The later
// entries may differ in order from kRowOrder, which alone decides the final places.
const button_text kButtons[] = {
    {&TMivraMessageForm::PreviousMessageButton, "PreviousMessageButton", "<", 29,
     "Previous message. Hold down shift to go to the previous message from the same user"},
    {&TMivraMessageForm::NextMessageButton, "NextMessageButton", ">", 29,
     "Next message. Hold down shift to go to the next message from the same user"},
    {&TMivraMessageForm::PreviousMessageButton2, "PreviousMessageButton2", "<", 29,
     "Previous message to or from the same person. Right click to remove this button"},
    {&TMivraMessageForm::NextMessageButton2, "NextMessageButton2", ">", 29,
     "Next message to or from the same person. Right click to remove this button"},
    {&TMivraMessageForm::CloseButton, "CloseButton", "&Close", 39,
     "Closes this window and marks the message as read"},
    {&TMivraMessageForm::RespondButton, "RespondButton", "&Reply", 39,
     "Closes this window and lets you compose a response to the sender of this message"},
    // Its hint is the Reply button's until DoCaptions names the user.
    {&TMivraMessageForm::FriendsButton, "FriendsButton", "Add to Friends", 77,
     "Closes this window and lets you compose a response to the sender of this message"},
    {&TMivraMessageForm::DeleteButton, "DeleteButton", "&Delete", 39, "Move this message to the trash folder"},
    {&TMivraMessageForm::ForwardButton, "ForwardButton", "Forward >>", 63,
     "Forward this message to another user. Hold down Ctrl to show online users only. Hold down shift to show "
     "recently contacted friends only"},
    {&TMivraMessageForm::FileButton, "FileButton", "File To Folder >>", 63, nullptr},
    {&TMivraMessageForm::RemindButton, "RemindButton", "Remind >>", 55, "Remind me about this message later"},
    {&TMivraMessageForm::OptionsButton, "OptionsButton", "More Options >>", 81, nullptr},
};

// The row's order, left to right and line by line.
IButton* TMivraMessageForm::* const kRowOrder[] = {
    &TMivraMessageForm::PreviousMessageButton, &TMivraMessageForm::NextMessageButton,
    &TMivraMessageForm::PreviousMessageButton2, &TMivraMessageForm::NextMessageButton2,
    &TMivraMessageForm::CloseButton,           &TMivraMessageForm::RespondButton,
    &TMivraMessageForm::DeleteButton,          &TMivraMessageForm::FriendsButton,
    &TMivraMessageForm::ForwardButton,         &TMivraMessageForm::FileButton,
    &TMivraMessageForm::RemindButton,          &TMivraMessageForm::OptionsButton};

}  // namespace

// Builds the controls, connects them and applies the language, but loads no message. SetMessage
// has to follow before the id, the flags and the text mean anything.
TMivraMessageForm::TMivraMessageForm(QWidget* owner) : TMivraForm(owner) {
    setObjectName("MivraMessageForm");
    setWindowTitle(T("Kestrum Message"));
    HelpContext = 1800;
    KeyPreview = true;
    // The menu's height is fixed before it is added to the client size below, so both agree.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    // 343 is the sum of the parts under the menu: headers 58, text 233, button box 33 and status
    // bar 19. The menu's height comes on top, so the text keeps its 233.
    SetClientSize(618, 343 + MainMenu1->height());
    Headers = MakeControl<IListBox>(this, "Headers", 0, 0, 618, 58);
    Headers->ItemHeight = 13;
    Headers->HideSelection = true;
    SetAlign(Headers, alTop);
    status = MakeControl<IStatusBar>(this, "status", 0, 324, 618, 19);
    SetAlign(status, alBottom);
    ButtonBox = MakeControl<IPanel>(this, "ButtonBox", 0, 291, 618, 33);
    SetAlign(ButtonBox, alBottom);
    Panel3 = MakeControl<IPanel>(ButtonBox, "Panel3", 0, 0, 618, 4);
    SetAlign(Panel3, alTop);
    Panel1 = MakeControl<IPanel>(ButtonBox, "Panel1", 0, 4, 618, 28);
    SetAlign(Panel1, alTop);
    data = MakeControl<ZRichEdit>(this, "data", 0, 58, 618, 233);
    data->setReadOnly(true);
    // The text is replaced as a whole for each message, so an undo history would only hold earlier
    // messages.
    data->setUndoRedoEnabled(false);
    data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font("MS Sans Serif");
    // Set in pixels, not points: MessagePrint passes font().pixelSize() on, and Qt returns -1
    // there for a font sized in points.
    font.setPixelSize(11);
    data->setFont(font);
    SetAlign(data, alClient);
    // Gives the starting places 4, 38, 72 and so on, each the previous left plus its width plus 5.
    // The top of 2 matters as well, because AlignButtons takes it as the margin above and below a
    // line.
    int left = 4;
    for (const button_text& b : kButtons) {
        IButton* button = MakeControl<IButton>(Panel1, b.name, left, 2, b.width, 24);
        this->*b.button = button;
        left += b.width + 5;
        NoDefaultButtons({button});
    }
    // Rows are drawn from msg as it is at the moment of painting, so SetMessage needs no new
    // handler. The inner function turns a failed friend lookup, a null pointer, into an empty
    // user.
    Headers->OnDrawItem = [this](QPainter& c, int line, const QRect& r, bool selected) {
        auto find_friend = [](const user& u) {
            const user* f = TMain_Menu::FindFriend(u);
            return f ? *f : user{};
        };
        HeadersListBoxDrawItemForMessage(find_friend, &msg, Headers, c, line, r, selected);
    };
    // The clicked signal carries no modifiers; shift_state was stored by eventFilter when the
    // mouse or key went down. With Shift held, this pair stays with the same contact, which the
    // second pair does at all times.
    connect(PreviousMessageButton, &QPushButton::clicked, this, [this] { GoToNextMessage(-1, shift_state); });
    connect(NextMessageButton, &QPushButton::clicked, this, [this] { GoToNextMessage(1, shift_state); });
    connect(PreviousMessageButton2, &QPushButton::clicked, this, [this] { GoToNextMessage(-1, true); });
    connect(NextMessageButton2, &QPushButton::clicked, this, [this] { GoToNextMessage(1, true); });
    // Remind, Options, Forward and File act on pressed, so their menus open while the button is
    // still down. The other buttons wait for the completed click.
    connect(RemindButton, &QPushButton::pressed, this, [this] { RemindButtonMouseDown(); });
    connect(OptionsButton, &QPushButton::pressed, this, [this] { OptionsButtonMouseDown(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    connect(RespondButton, &QPushButton::clicked, this, [this] { RespondButtonClick(); });
    connect(FriendsButton, &QPushButton::clicked, this, [this] { FriendsButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(ForwardButton, &QPushButton::pressed, this, [this] { ForwardButtonMouseDown(); });
    connect(FileButton, &QPushButton::pressed, this, [this] { FileButtonMouseDown(); });
    TMain::RegisterStatus(status);
    // Without a login window the text view gets no setup from it, and SetMessage then fills the
    // view directly with default colours.
    if (ui::TLoginForm* login = ui::Login()) login->RichEditSetup(data);
    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    // FormCreate: the designed border is single, the window sizeable.
    KestrumFormCreate(this, true);
    SetSizeable(true);
    // Like the program's other windows it has no task-bar button unless the preference gives it one.
    FormSetTaskBar(this, false);
    MessageCreateParams(this);
    stay_on_top = false;
    // Has to come after the controls are made, since it walks the whole button table and uses
    // status, Headers and data.
    DoLang(true);
    AddStayOnTopSystemMenu(this);
}

// The rows are built by the main menu form, which must exist when this is called.
void TMivraMessageForm::FillHeaders(const message& m) { Main_Menu()->AddIMHeaderItems(Headers, m); }

// Replaces everything the window shows with another message. The order matters: the id, rows and
// text come first, then the reply flags, then msg, and DoCaptions last because it reads the flags
// and msg.
void TMivraMessageForm::SetMessage(const message& given) {
    CL_FN("TMivraMessageForm::SetMessage");
    // A copy, because the sender is corrected in place and the caller's record must stay as it is.
    message m = given;
    TMain_Menu::MessageFixFrom(m);
    mid = m.mid;
    sent = IsSentMessage(m);
    FillHeaders(m);
    // A second copy is handed over for the text, so that nothing done to it reaches m, which is
    // kept as msg below.
    message shown = m;
    std::string text = TMain_Menu::GetMessageDataP(shown, false);
    // The text always ends in a line break: "Hi" becomes "Hi" plus CR LF, an empty text becomes a
    // lone CR LF, and one already ending in LF is left alone.
    if (text.empty() || text.back() != '\n') text += "\r\n";
    if (ui::TLoginForm* login = ui::Login())
        login->ZRichEditSetText(data, text);
    else
        data->LinksSetText(text, true, true, false, ColorTextAreaText(), ColorUnimportantText(), ColorHyperlinks());
    // Shown again first, because the message displayed before may have had sender uid 0 and hidden
    // it.
    RespondButton->setVisible(true);
    if (sent) {
        // Reply stays visible for a sent message but gives up the focus, so a key pressed after
        // stepping here does not start a reply.
        if (RespondButton->hasFocus()) MySetFocus(CloseButton);
    } else if (m.from.uid == 0) {
        RespondButton->setVisible(false);
    }
    // These flags steer RespondButtonClick: with reply_group and reply_all both false it replies
    // to the sender at once, otherwise it opens a menu. They are set for every message, so none
    // carries over from the previous one.
    if (sent) {
        reply_all = reply_group = reply_moderate = false;
    } else {
        reply_all = TMain_Menu::CanReplyMessageAll(m);
        reply_group = TMain_Menu::CanReplyMessageGroup(m);
        reply_moderate = TMain_Menu::CanReplyMessageGroupModerate(m);
    }
    // Until this point msg is still the previous message; title, friend button and delete caption
    // are all derived from it in the next call.
    msg = m;
    DoCaptions();
}

// Brings the title, captions and visible buttons in line with msg, the reply flags and the
// preferences. It runs after a new message, a change of language and a change in the buttons menu.
void TMivraMessageForm::DoCaptions() {
    // Stands before the language test so that the caption follows the reply flags even when the
    // rest is skipped. The arrows tell the user that a menu will open.
    RespondButton->setText(T(reply_group || reply_all ? "Reply >>" : "&Reply"));
    if (!lang_do_change()) return;
    setWindowTitle(QStr(TMain_Menu::MessageGetCaption(msg, 100)));
    const TPreferences& p = Prefs();
    CloseButton->setVisible(p.show_close_button);
    DeleteButton->setVisible(p.show_delete_button);
    ForwardButton->setVisible(p.show_forward_button);
    FileButton->setVisible(p.show_file_button);
    RemindButton->setVisible(p.show_remind_button);
    PreviousMessageButton2->setVisible(p.show_next_message_user_buttons);
    NextMessageButton2->setVisible(p.show_next_message_user_buttons);
    const user& other = msg.from;  // the other party
    // Offered only when three things hold: the preference is on, the sender is not yet a friend,
    // and the uid is not 0.
    FriendsButton->setVisible(p.show_add_to_friends_button && !TMain_Menu::IsFriend(other) && other.uid != 0);
    FriendsButton->setToolTip(QStr(LangAnsiStringf("Add %s to your friends list", msg.from.display.c_str())));
    DeleteButton->setText(T(msg.is_trash ? "Un-delete" : "&Delete"));
    // Puts the contact's name on the second pair of arrows, which changes the captions, so the row
    // is measured only after this.
    CheckPreviousAndNexIButtons();
    AlignButtons();
    // As wide as its row where the screen has room; no narrower than its
    // widest button, the row going on in a second line where it is.
    int widest = 0, row = PreviousMessageButton->x() + 20 - 5;
    // row starts at the left margin plus 20, less the gap that follows no button. With the margin
    // at 4 it starts at 19; buttons of 29 and 39 bring it to 19 + 34 + 44 = 97, which is 4 + 29 +
    // 5 + 39 + 20.
    for (IButton* TMivraMessageForm::*m : kRowOrder)
        if (IButton* b = this->*m; !b->isHidden()) {
            widest = std::max(widest, b->width());
            row += b->width() + 5;
        }
    // Keeps the widest button whole on a line of its own: with a margin of 4 and a button of 81
    // the window cannot go below 105.
    setMinimumWidth(PreviousMessageButton->x() + widest + 20);
    // The window is only ever widened here; one the user has made wider keeps its size. The second
    // layout pass uses whatever width was actually granted.
    if (width() < row) {
        AskClientSize(this, QSize(row, height()));
        AlignButtons();
    }
}

// Applies fonts first, then heights and captions, and ends with DoCaptions. That order is needed
// because the loop writes the table's plain captions back, such as "&Reply", "&Delete" and bare
// arrows, and DoCaptions then restores "Reply >>", "Un-delete" and the contact's name.
void TMivraMessageForm::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    // The menu bar's font may have changed: its row keeps its items in view.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    AlignChildren(this);
    for (const button_text& b : kButtons) {
        IButton* button = this->*b.button;
        button->setText(T(b.caption));
        button->setToolTip(b.hint ? T(b.hint) : QString());
    }
    status_fix_font(status);
    FixItemHeight(Headers);
    FontsFixRichEdit(data);
    DoCaptions();
}

// Rebuilds the header rows from the stored record without reloading the text. msg stays as it was,
// and if the message is no longer in the list the old rows remain.
void TMivraMessageForm::ReAddHeaders() {
    const int i = TMain_Menu::GetMessageIndex(mid);
    if (i < 0) return;
    FillHeaders(messagesi(i));
}

namespace {
// An unread neighbour in the scheme's important colour, else the colour of like.
void ArrowColour(IButton* arrow, int target, const IButton* like) {
    // Starts from the arrow's own palette so that only the text colour changes.
    QPalette p = arrow->palette();
    // A negative target means no neighbour. The range is tested before the list is read, and
    // anything but an unread message gives the normal colour, which also resets an arrow coloured
    // earlier.
    const bool unread = target >= 0 && target < messages_len && !messages[target]->is_read;
    p.setColor(QPalette::ButtonText,
               unread ? QColorOf(ColorImportantText2(), arrow) : like->palette().color(QPalette::ButtonText));
    arrow->setPalette(p);
}
}  // namespace

// Finds the neighbours of the message by id and sets the four arrows: whether they can be pressed,
// their colour and the contact's name. It has to be repeated whenever mid or the list changes.
void TMivraMessageForm::CheckPreviousAndNexIButtons() {
    bool shown = false;
    const int previous = TMain_Menu::GetNextMessageIndex(mid, -1, false, shown);
    const int next = TMain_Menu::GetNextMessageIndex(mid, 1, false, shown);
    // The same contact is searched for forwards only. The backward button is judged by whether any
    // earlier message exists, and GoToNextMessage corrects it when the search fails.
    const int next_same = TMain_Menu::GetNextMessageIndex(mid, 1, true, shown);
    PreviousMessageButton->setEnabled(previous >= 0);
    NextMessageButton->setEnabled(next >= 0);
    // PreviousMessageButton is never coloured itself, so it can serve as the sample of the normal
    // colour; PreviousMessageButton2 does the same for its pair.
    ArrowColour(NextMessageButton, next, PreviousMessageButton);
    // Optimistic: switched off when a step back finds nothing.
    PreviousMessageButton2->setEnabled(previous >= 0);
    NextMessageButton2->setEnabled(next_same >= 0);
    ArrowColour(NextMessageButton2, next_same, PreviousMessageButton2);
    const int i = TMain_Menu::GetMessageIndex(mid);
    // A message gone from the list has no contact to look up, so the arrows lose their name.
    if (i < 0) {
        NextMessageButton2->setText(T(">"));
        PreviousMessageButton2->setText(T("<"));
    } else {
        std::string name = TMain_Menu::GetMessageContact(messagesi(i)).display;
        // Names longer than 6 are cut to 4 and dots, which keeps the buttons narrow: "Margaret"
        // becomes "Marg...", while "Robert" stays whole.
        if (name.size() > 6) name = name.substr(0, 4) + "...";
        NextMessageButton2->setText(QStr(name) + " " + T(">"));
        PreviousMessageButton2->setText(T("<") + " " + QStr(name));
    }
    // The captions just set may alter the widths, so the row is laid out again.
    AlignButtons();
}

// Moves this same window to a neighbouring message: step is -1 or 1, and same_contact limits the
// search to one person. The message being left is marked read, the new one gets the read state the
// preference asks for, and then it is loaded.
void TMivraMessageForm::GoToNextMessage(int step, bool same_contact) {
    bool shown = false;
    const int target = TMain_Menu::GetNextMessageIndex(mid, step, same_contact, shown);
    // Nothing in that direction: the window keeps its message. A failed step back also turns off
    // the button that had been enabled on a guess.
    if (target < 0) {
        if (step == -1 && same_contact && PreviousMessageButton2->isVisible()) PreviousMessageButton2->setEnabled(false);
        return;
    }
    const int here = TMain_Menu::GetMessageIndex(mid);
    // Done by a fresh index, and skipped if the message has left the list meanwhile.
    if (here >= 0) TMain_Menu::MessageSetRead(here, true);
    const bool read = messages[target]->is_read;
    const bool unread_on_open = Prefs().mark_unread_on_open;
    // Afterwards the target is unread if mark_unread_on_open is set and read if it is not. The
    // flag is written only when it differs: a read target with the preference on becomes unread,
    // while an unread one is left alone.
    if (read && unread_on_open)
        TMain_Menu::MessageSetRead(target, false);
    else if (!read && !unread_on_open)
        TMain_Menu::MessageSetRead(target, true);
    TMain_Menu::SetMessageShown(target);
    // This changes mid, so the neighbours looked up in the next call are those of the new message.
    SetMessage(messagesi(target));
    // SetMessage reaches this only through DoCaptions, which stops early when lang_do_change() is
    // false. The direct call keeps the arrows right in that case too.
    CheckPreviousAndNexIButtons();
    DoCaptions();
}

// Handles the window's shortcuts whichever of its controls has the focus. It consumes nothing, so
// the control still gets the key.
void TMivraMessageForm::CheckKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    SaveShiftStates(modifiers);
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_F) {
        if (ui::TLoginForm* login = ui::Login()) login->RichEditFindText(data);
    }
    if (ctrl && key == Qt::Key_A) data->selectAll();
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        const QString selected = data->textCursor().selection().toPlainText();
        // With no selection the whole message goes to the clipboard. The text is made from a copy,
        // so msg is not touched.
        message whole = msg;
        SetClipboardText(selected.isEmpty() ? TMain_Menu::GetMessageDataP(whole, false) : StdStr(selected));
    }
    if (key == Qt::Key_F3) {
        if (ui::TLoginForm* login = ui::Login()) login->RichEditFindTextRepeat(data);
    }
}

// Plus and minus step through the messages. Setting key to 0 tells eventFilter that the key is
// used up; any other key is returned unchanged.
void TMivraMessageForm::CheckKey(char& key) {
    if (key != '-' && key != '+') return;
    GoToNextMessage(key == '-' ? -1 : 1, false);
    key = 0;
}

// Opened by a right click on a button or the panel behind the row. Each entry is tied to the
// address of a live preference byte, so Prefs() is taken by reference here and not copied.
void TMivraMessageForm::ShowButtonsPopup() {
    PopupClear();
    TPreferences& p = Prefs();
    QPointer<TMivraMessageForm> self(this);
    // The preference is changed first, then the row is rebuilt from it. The guarded pointer covers
    // a window that closed while the menu was open.
    const ClickHandler changed = [self](MMenuItem* entry) {
        TLogin::TrayChangePref()(entry);
        if (self) self->DoCaptions();
    };
    const std::pair<const char*, std::uint8_t*> entries[] = {
        {"Show Close Button", &p.show_close_button},
        {"Show Delete Button", &p.show_delete_button},
        {"Show Forward Button", &p.show_forward_button},
        {"Show File To Folder Button", &p.show_file_button},
        {"Show Remind Button", &p.show_remind_button},
        {"Show 'Add to Friends' Button", &p.show_add_to_friends_button},
        {"Show next and previous from same user buttons", &p.show_next_message_user_buttons},
    };
    for (const auto& [caption, flag] : entries) PopupAddPrefCheckOption(alang_get(caption), flag, changed);
    PopupShow2();
}

// The answer may arrive later, so a static callback is passed with this as a plain pointer, which
// LaterCallback compares with the open readers before using it.
void TMivraMessageForm::LaterButtonClick(MMenuItem* entry) {
    TMain_Menu::DoReminder(entry, mid, status, &TMivraMessageForm::LaterCallback, this);
}

// The reader may have gone before the answer: only a listed one is answered.
void TMivraMessageForm::LaterCallback(void* context, const std::string& header, const std::string& body) {
    for (TMivraMessageForm* reader : TMain_Menu::OpenReaders()) {
        if (reader != context) continue;
        // A successful answer closes the reader as the Close button would. The loop must end right
        // after, since closing can change the list of readers being walked.
        if (Success3(header, body, reader->status)) TMain_Menu::MessageDisplayDone(reader, 3);
        return;
    }
}

void TMivraMessageForm::RemindButtonMouseDown() {
    // Asked from the system, as the pressed signal carries no modifiers.
    SaveShiftStates(QGuiApplication::queryKeyboardModifiers());
    PopupClear();
    QPointer<TMivraMessageForm> self(this);
    TMain_Menu::AddPopupReminderOptions(TMain_Menu::GetMessageIndex(mid), false, [self](MMenuItem* entry) {
        if (self) self->LaterButtonClick(entry);
    });
    int x = 0, y = 0;
    GetRelativeMousePos(RemindButton, x, y);
    PopupShow(RemindButton, x, y);
}

// Builds the menu from the stored message's state and the preferences. Remind, Forward, File and
// Delete appear here when their buttons are switched off, so hiding a button does not take the
// action away.
void TMivraMessageForm::OptionsButtonMouseDown() {
    SaveShiftStates(QGuiApplication::queryKeyboardModifiers());
    PopupClear();
    const TPreferences& p = Prefs();
    const int i = TMain_Menu::GetMessageIndex(mid);
    // A message no longer in the list counts as neither trashed nor marked.
    const bool trash = i >= 0 && messagesi(i).is_trash, marked = i >= 0 && messagesi(i).is_marked;
    QPointer<TMivraMessageForm> self(this);
    // Wraps a method without arguments as a menu handler that does nothing once the window is
    // gone.
    auto on = [self](void (TMivraMessageForm::*run)()) {
        return ClickHandler([self, run](MMenuItem*) {
            if (self) (self.data()->*run)();
        });
    };
    // For a sent message the sender is the user, so the entries about the other person are left
    // out.
    if (!sent) {
        PopupAddUserSubOptions(msg.from, status);
        PopupAddSpace();
    }
    PopupAddMultiAttachmentOptions(msg, [self](MMenuItem* entry) {
        if (self) TMain_Menu::OpenAttachmentForMessage(self->status, self->msg, entry);
    });
    if (!p.show_remind_button)
        TMain_Menu::AddPopupReminderOptions(i, true, [self](MMenuItem* entry) {
            if (self) self->LaterButtonClick(entry);
        });
    if (!p.show_forward_button) {
        // With friends the entry gets a submenu to pick from. With an empty list it is a plain
        // entry, and ForwardButtonClick goes straight to an address to be typed in.
        if (!TMain_Menu::Friends().empty())
            AddForwardOptions(PopupAddOption(alang_get("Forward"), nullptr));
        else
            PopupAddOption(alang_get("Forward"), on(&TMivraMessageForm::ForwardButtonClick));
    }
    if (!p.show_file_button && Main_MenuExists())
        Main_Menu()->AddFileToFolderMenuOptions(
            [self](MMenuItem* item) {
                if (self) self->FileToFolder(item);
            },
            true);
    if (i >= 0) {
        MMenuItem* mark =
            PopupAddOption(alang_get(marked ? "Un-Mark Message" : "Mark Message"), on(&TMivraMessageForm::MessageMark));
        // eventFilter acts on the same key itself, so M works without the menu being open.
        mark->setShortcut(QKeySequence(Qt::Key_M));
    }
    PopupAddSpace();
    PopupAddOption(alang_get("Save message to disk"), on(&TMivraMessageForm::MessageSave));
    PopupAddOption(alang_get("Print message"), on(&TMivraMessageForm::MessagePrint));
    PopupAddSpace();
    // Two different things can be deleted here, the user's own message and the group's article, so
    // both are offered even if the Delete button is visible.
    if (reply_moderate) {
        PopupAddOption(alang_get(trash ? "Un-delete instant message" : "Delete instant message"),
                       on(&TMivraMessageForm::DeleteMessageAction));
        PopupAddOption(alang_get("Delete discussion article"), on(&TMivraMessageForm::ReplyGroupDelete));
    } else if (!p.show_delete_button) {
        PopupAddOption(alang_get(trash ? "Un-delete message" : "Delete message"),
                       on(&TMivraMessageForm::DeleteMessageAction));
    }
    PopupAddSpace();
    PopupAddOption(alang_get("View using default text viewing application"),
                   on(&TMivraMessageForm::MessageViewAsText));
    MMenuItem* top = PopupAddOption(alang_get("Keep This Window on Top"), on(&TMivraMessageForm::MessageOnTop));
    top->setCheckable(true);
    top->setChecked(stay_on_top);
    int x = 0, y = 0;
    GetRelativeMousePos(OptionsButton, x, y);
    PopupShow(OptionsButton, x, y);
}

// Lays the visible buttons out from left to right, starting a new line when one does not fit, then
// sizes the panels to the number of lines. It must run after any change of caption, visibility or
// window width.
void TMivraMessageForm::AlignButtons() {
    // The row's panels as wide as the window's controls first.
    AlignChildren(this);
    AlignChildren(ButtonBox);
    // The row's first left and top as designed, and the line's height: the
    // buttons' own and their margin above and below.
    const int left = PreviousMessageButton->x(), top = PreviousMessageButton->y(), gap = 5;
    // As designed, 24 + 2 * 2 = 28, the height Panel1 was created with; two lines make 56.
    const int pitch = PreviousMessageButton->height() + 2 * top;
    int x = left, y = top, lines = 1;
    for (IButton* TMivraMessageForm::*m : kRowOrder) {
        IButton* b = this->*m;
        // isHidden and not isVisible: Qt reports children as not visible until the window itself
        // is shown, which would leave the row empty on the first layout.
        if (b->isHidden()) continue;
        // Comes before the width is used, so that any change it makes to the button counts in the
        // layout.
        CheckControlFix(b);
        // With a panel of 618 and a margin of 4 the limit is 614: a button of 81 at x 540 would
        // end at 621 and moves to x 4, y 30. The x > left test keeps a button wider than the panel
        // at the start of its line instead of leaving an empty line above it.
        if (x > left && x + b->width() > Panel1->width() - left) {
            x = left;
            y += pitch;
            lines++;
        }
        b->move(x, y);
        x += b->width() + gap;
    }
    const int high = lines * pitch;
    // An unchanged number of lines needs no new sizes, which is the usual case while the window is
    // being resized.
    if (Panel1->height() == high) return;
    // The box grows by the panel's difference and must be sized before the panel, whose old height
    // is part of the sum: from 28 to 56 the box goes from 33 to 61.
    ButtonBox->resize(ButtonBox->width(), ButtonBox->height() + high - Panel1->height());
    Panel1->resize(Panel1->width(), high);
    AlignChildren(ButtonBox);
    // The text area takes up whatever height the button box gained or gave back.
    AlignChildren(this);
}

void TMivraMessageForm::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    AlignButtons();
}

// ---- Replies.

void TMivraMessageForm::RespondButtonClick() {
    // Replies at once when there is only the sender to choose. Otherwise a menu opens, in which a
    // discussion group takes the place of "all recipients", and the moderator's two entries appear
    // only along with the group.
    if (!reply_group && !reply_all) {
        ReplySender();
        return;
    }
    PopupClear();
    PopupAddOption(alang_get("Reply to Sender"), [this](MMenuItem*) { ReplySender(); });
    if (reply_group) {
        PopupAddOption(alang_get("Reply to Discussion Group"), [this](MMenuItem*) { ReplyGroup(); });
        if (reply_moderate) {
            PopupAddOption(alang_get("Accept Discussion Article"), [this](MMenuItem*) { ReplyGroupAccept(); });
            PopupAddOption(alang_get("Delete Discussion Article"), [this](MMenuItem*) { ReplyGroupDelete(); });
        }
    } else {
        PopupAddOption(alang_get("Reply to Sender and All Recipients"), [this](MMenuItem*) { ReplyAll(); });
    }
    int x = 0, y = 0;
    GetRelativeMousePos(RespondButton, x, y);
    PopupShow(RespondButton, x, y);
}

// The numbers in these one-line methods are the cases of the switch in MessageDisplayDone2. The
// call closes this reader, so it has to be the last thing each of them does.
void TMivraMessageForm::ReplySender() { TMain_Menu::MessageDisplayDone(this, 0); }
void TMivraMessageForm::ReplyAll() { TMain_Menu::MessageDisplayDone(this, 5); }
void TMivraMessageForm::ReplyGroup() { TMain_Menu::MessageDisplayDone(this, 7); }
void TMivraMessageForm::ReplyGroupAccept() { TMain_Menu::MessageDisplayDone(this, 8); }
void TMivraMessageForm::ReplyGroupDelete() { TMain_Menu::MessageDisplayDone(this, 9); }
void TMivraMessageForm::CloseButtonClick() { TMain_Menu::MessageDisplayDone(this, 3); }

// ---- Changes of the live record, by the id.

// A status request started here gives its result to no closed window.
TMivraMessageForm::~TMivraMessageForm() { TMain_Menu::ForgetStatusBar(status); }

void TMivraMessageForm::DeleteButtonClick() { DeleteMessageAction(); }

// Works as a toggle on the stored record: a message in the trash is restored and the window stays
// open, any other is deleted and the window closes.
void TMivraMessageForm::DeleteMessageAction() {
    const int i = TMain_Menu::GetMessageIndex(mid);
    if (i < 0) return;
    if (messagesi(i).is_trash) {
        // The two 4s here belong to different sets: for ModifyMessages it restores the message,
        // for MessageDisplayDone below it deletes.
        TMain_Menu::ModifyMessages(4, {i}, status);
        DeleteButton->setText(T("&Delete"));
        return;
    }
    TMain_Menu::MessageDisplayDone(this, 4);
}

void TMivraMessageForm::MessageMark() {
    const int i = TMain_Menu::GetMessageIndex(mid);
    if (i < 0) return;
    // 2 removes the mark and 1 sets it. The choice is made from the stored record, because msg may
    // be older than the last change.
    TMain_Menu::ModifyMessages(messagesi(i).is_marked ? 2 : 1, {i}, status);
}

// The folders of the main window's filing menu; a choice files this message.
void TMivraMessageForm::FileButtonMouseDown() {
    if (!Main_MenuExists()) return;
    PopupClear();
    QPointer<TMivraMessageForm> self(this);
    Main_Menu()->AddFileToFolderMenuOptions(
        [self](MMenuItem* item) {
            if (self) self->FileToFolder(item);
        },
        false);
    // Opens directly under the button, not at the mouse as the Remind and Options menus do.
    PopupShow(FileButton, 0, FileButton->height());
}

void TMivraMessageForm::FileToFolder(MMenuItem* item) {
    if (!Main_MenuExists()) return;
    // The chosen entry yields a code for ModifyMessages; a negative one means there is nothing to
    // do. The index is looked up after that call, so it is fresh when used.
    const int code = Main_Menu()->FileToFolderDo(item);
    const int i = TMain_Menu::GetMessageIndex(mid);
    if (code >= 0 && i >= 0) TMain_Menu::ModifyMessages(code, {i}, status);
}

void TMivraMessageForm::FriendsButtonClick() {
    const user other = msg.from;
    TMain_Menu::ServerAddFriend(other);
    StatusText(status, LangAnsiStringf("Added %s to friends list", other.display.c_str()));
    // Hidden by hand at once; the next DoCaptions decides again from the friends list. The layout
    // call then closes the gap in the row.
    FriendsButton->setVisible(false);
    AlignButtons();
}

// ---- Forwarding.

void TMivraMessageForm::AddForwardOptions(MMenuItem* parent) {
    // The modifiers stored when the button went down choose which friends are listed; plain is
    // true when none was held. A null parent puts the friends directly into the pop-up, otherwise
    // they go under the given entry.
    const bool plain = !shift_state && !ctrl_state && !alt_state;
    const ClickHandler pick = [this](MMenuItem* entry) { ForwardUserSelect(entry); };
    TMain_Menu::AddFriendsPopupEntries(SharedPopupMenu(), parent, shift_state, ctrl_state, alt_state, pick, nullptr,
                                       nullptr, nullptr, plain, false, false, "");
}

void TMivraMessageForm::ForwardUserSelect(MMenuItem* entry) {
    // Tag is an index into the friends list, with -1 for an address to be typed in. A missing
    // entry becomes -2 and is refused: with three friends the accepted values are -1 to 2.
    const int index = entry ? entry->Tag : -2;
    if (index < -1 || index >= static_cast<int>(TMain_Menu::Friends().size())) return;
    TMain_Menu::MessageDisplayDone2(this, 2, index);
}

void TMivraMessageForm::ForwardButtonClick() {
    // Does something only for an empty friends list, where no menu can be offered; -1 then asks
    // for an address.
    if (TMain_Menu::Friends().empty()) TMain_Menu::MessageDisplayDone2(this, 2, -1);
}

void TMivraMessageForm::ForwardButtonMouseDown() {
    SaveShiftStates(QGuiApplication::queryKeyboardModifiers());
    if (TMain_Menu::Friends().empty()) {
        ForwardButtonClick();
        return;
    }
    PopupClear();
    AddForwardOptions(nullptr);
    int x = 0, y = 0;
    GetRelativeMousePos(ForwardButton, x, y);
    PopupShow(ForwardButton, x, y);
}

// ---- The copy's other uses.

void TMivraMessageForm::MessagePrint() {
    // Prints the window's own copy, so it works even after the message has left the list.
    DoPrintLines(this, TMain_Menu::MessageToLines(msg), data->font().pixelSize(), nullptr);
}

void TMivraMessageForm::MessageViewAsText() {
    TMain::OpenDataAsText(alang_get("Message"), TMain_Menu::MessageToText(msg));
}

void TMivraMessageForm::MessageSave() { TMain_Menu::MessageSave(msg, this); }

void TMivraMessageForm::MessageOnTop() {
    // The flag is switched first, and both the window and the main form are then told the new
    // value. The Options menu shows it as a check mark.
    stay_on_top = !stay_on_top;
    if (stay_on_top)
        MakeTopMost(this);
    else
        MakeNotTopMost(this);
    if (ui::TMainForm* main = ui::Main()) main->StayOnTopPrefChanged(this, stay_on_top);
}

// ---- Header lines.

void TMivraMessageForm::HeadersCheckPopup(int row, int x, int y) {
    // Right click and double click on the header rows both end here. An attachment entry reads
    // status and msg only when it is chosen, and only if the window still exists.
    LogDebug("Header popup %d at %d,%d", row, x, y);
    QPointer<TMivraMessageForm> self(this);
    TMain_Menu::IMHeadersCheckPopup(
        status, Headers, msg, row, x, y,
        [self](MMenuItem* entry) {
            if (self) TMain_Menu::OpenAttachmentForMessage(self->status, self->msg, entry);
        },
        this);
}

void TMivraMessageForm::HeadersMouseDown(const QPoint& at) {
    Headers->setFocus();
    // Takes the row under the pointer, which need not be the selected one.
    HeadersCheckPopup(Headers->ItemAtPos(at, true), at.x(), at.y());
}

void TMivraMessageForm::HeadersDblClick() {
    int x = 0, y = 0;
    GetRelativeMousePos(Headers, x, y);
    // Takes the selected row, with the mouse position serving only to place the menu.
    HeadersCheckPopup(Headers->ItemIndex(), x, y);
}

// ---- Form events.

void TMivraMessageForm::FormShow() {
    // Alerts by the flashing icon: the user came here on purpose, ready to answer.
    if (Prefs().flashing_alert) {
        // Close takes the focus when Reply cannot, as when the sender's uid is 0 and Reply is
        // hidden.
        if (!MySetFocus(RespondButton)) MySetFocus(CloseButton);
    } else {
        MySetFocus(Headers);
    }
}

void TMivraMessageForm::FormActivate() {
    TMivraForm::FormActivate();
    MySetFocus(RespondButton);
    // The list may have changed while another window was in front, so the neighbours are looked up
    // again.
    CheckPreviousAndNexIButtons();
}

// Closing by the window frame takes the same path as the Close button. The base class is not
// called, because hiding and releasing the window is CloseReader's work.
void TMivraMessageForm::reject() {
    log("Form Close Event");
    TMain_Menu::MessageDisplayDone(this, 3);
}

// Kept in members because click signals and menu handlers run later and carry no key state of
// their own.
void TMivraMessageForm::SaveShiftStates(Qt::KeyboardModifiers modifiers) {
    shift_state = modifiers & Qt::ShiftModifier;
    ctrl_state = modifiers & Qt::ControlModifier;
    alt_state = modifiers & Qt::AltModifier;
}

// The form's filter sees every event of the program while it shows (key
// preview): those of this window's controls are taken here.
bool TMivraMessageForm::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Events of other windows, and of objects that are not widgets, go on untouched; without this
    // test the keys below would act on any window.
    if (!w || w->window() != this) return TMivraForm::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (watched == Headers->viewport()) {
            if (me->button() == Qt::RightButton) HeadersMouseDown(me->position().toPoint());
        } else if (qobject_cast<IButton*>(watched) || watched == Panel1) {
            // Saved at the press, so that the clicked handler that follows sees the keys held at
            // that moment.
            SaveShiftStates(me->modifiers());
            if (me->button() == Qt::RightButton) {
                ShowButtonsPopup();
                // Consumed, so the button itself does not get the right click.
                return true;
            }
        }
    } else if (e->type() == QEvent::MouseButtonDblClick && watched == Headers->viewport()) {
        HeadersDblClick();
        return true;
    } else if (e->type() == QEvent::KeyRelease) {
        // Forgets the last key, so pressing the same key again counts as new even if its event
        // lands at the same address.
        key_down_seen = key_down{};
    } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        SaveShiftStates(k->modifiers());
        // Once per key: an ignored key travels up to the window as the same
        // event (a new one may reuse the address, never with the same key).
        const key_down seen{e, k->key(), k->modifiers()};
        if (seen.event != key_down_seen.event || seen.key != key_down_seen.key ||
            seen.modifiers != key_down_seen.modifiers) {
            key_down_seen = seen;
            // The text view finds for itself when the login window set it up.
            const bool find_key =
                k->key() == Qt::Key_F3 || (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier));
            // Skipped for a find key in the text view, which would otherwise search twice. The
            // modifiers were already saved above.
            if (!(find_key && watched == data && ui::Login())) CheckKeyDown(k->key(), k->modifiers());
        }
        // Keys without text, such as the function keys, do not get here. The test is limited to
        // buttons, so typing plus or minus in the text view does not change the message.
        if (qobject_cast<IButton*>(watched) && k->text().size() == 1) {
            // A button's accelerator key as the one byte CheckKey takes; 0 for any key beyond Latin-1.
            char key = static_cast<char>(k->text()[0].toLatin1());
            CheckKey(key);
            if (key == 0) return true;
        }
        // Before the controller's key handling, which keeps windows open on Escape.
        if (k->key() == Qt::Key_Escape) {
            // The reader is closed by this call, so the event ends here and nothing more is done
            // with the window.
            TMain_Menu::MessageDisplayDone(this, 3);
            return true;
        }
        // Compares the typed text and not the key code: Shift+M gives "M" and passes on.
        if (k->text() == "m") {
            MessageMark();
            return true;
        }
    }
    return TMivraForm::eventFilter(watched, e);
}

namespace TMain_Menu {

// The friend index counts only for code 2, forwarding; for every other code -1 is just a filler.
void MessageDisplayDone(TMivraMessageForm* reader, int code) { MessageDisplayDone2(reader, code, -1); }

namespace {
// The controller hides and releases it. One it does not hold goes here;
// one it refused to close (a file dialog over it) stays, still registered.
void CloseReader(TMivraMessageForm* reader) {
    if (TMain::CloseWindow(reader)) return;
    ui::TMainForm* main = ui::Main();
    if (main && main->RegistryIndex(reader) >= 0) return;
    reader->hide();
    // Deleted later and not at once, because the call often comes from one of the reader's own
    // event or click handlers, which still has to return.
    reader->deleteLater();
}


// The action's line in the main window's log; none for close and forward.
const char* AnswerLogText(int code) {
    // The text ends in a space because the caller appends the message's index.
    switch (code) {
    case 0: return "Responding to message ";
    case 1: return "Responding to ugroup message ";
    case 4: return "Deleting message ";
    case 5: return "Responding all to message ";
    case 6: return "Responding all to ugroup message ";
    case 7: return "Responding to the discussion group of message ";
    case 8: return "Accepting the discussion article of message ";
    case 9: return "Deleting the discussion article of message ";
    default: return nullptr;
    }
}

// Only the selected text goes when there is a selection; a friend of the
// list or, with -1, an address to be typed in on the main server, always
// as a plain user.
void ForwardFromReader(TMivraMessageForm* reader, message m, int friend_index) {
    // Read before the window is closed, while its text view can still be used. m is a private
    // copy, so shortening its body leaves the stored message whole.
    const QString selected = reader->data->textCursor().selection().toPlainText();
    if (!selected.isEmpty()) m.body = StdStr(selected);
    CloseReader(reader);
    const std::vector<user>& friends = Friends();
    // Checked after closing, so a bad index ends with a closed reader and no forward window.
    if (friend_index < -1 || friend_index >= static_cast<int>(friends.size())) return;
    user to;
    // Clears every field first, since only the server and the uid are filled in for a typed
    // address.
    ClearUserStruct(to);
    if (friend_index == -1) {
        to.hid = TMain::GetMainHid();
        to.uid = kEmailUid;
    } else {
        to = friends[static_cast<size_t>(friend_index)];
    }
    OpenForwardWindow(to, m);
}
}  // namespace

// to is passed by value, so the group flags can be cleared here for both callers without touching
// the friends list. Without a main form nothing opens.
void OpenForwardWindow(user to, const message& m) {
    to.is_user_group = false;
    to.is_group = false;
    if (ui::TMainForm* main = ui::Main())
        main->OpenUserWindowWithMessage(to, m, Prefs().delete_after_forward, true, main->GetDefaultFilterIndex(), {},
                                        false);
}

// Forwards the message selected in the list, without a reader window. Unlike ForwardUserSelect it
// refuses a Tag of -1, so only a listed friend will do.
void ForwareMessageExecute(MMenuItem* item) {
    const int i = CurIndex();
    if (i < 0 || !item) return;
    const int t = item->Tag;
    LogDebug("Selected User %d", t);
    if (t < 0 || t >= static_cast<int>(Friends().size())) return;
    OpenForwardWindow(Friends()[static_cast<size_t>(t)], messagesi(i));
}

// Ends a reader with the given answer code. The steps depend on each other: preferences and id are
// taken while the window exists, the message is copied, then the window is closed, and only then
// is the answer carried out.
void MessageDisplayDone2(TMivraMessageForm* reader, int code, int friend_index) {
    CL_FN("TMain_Menu::MessageDisplayDone2");
    // A restore sent from this reader is outstanding: it answers nothing until its reply.
    if (ModifyStatusBar() && ModifyStatusBar() == static_cast<void*>(reader->status)) return;
    // Has to happen before any of the paths below closes the reader.
    reader->SavePrefs();
    // The count of open readers falls when this one is gone, by whichever path.
    answered_message_mid = reader->mid;
    LogDebug("MessageDisplayDone(%d)", answered_message_mid);
    const int index = GetMessageIndex(answered_message_mid);
    LogStep("MessageDisplayDone2(%d -> %d)", messages_len, index);
    // The message has left the list, so no answer can be carried out; the window is still closed.
    if (index < 0) {
        LogInfo("Can't find the message anymore (%d)", answered_message_mid);
        CloseReader(reader);
        return;
    }
    // Copied by value, because the list may change while the window closes.
    const message copy = messagesi(index);
    LogDebug("MessageDisplayDone2(%d,%d)", index, code);
    if (copy.msg_type == 0 || copy.msg_type == 1) MessageSetRead(index, true);
    if (const char* text = AnswerLogText(code)) MainMenuLog(text + std::to_string(index));
    // Forwarding leaves early because it needs the text selected in the reader, which the common
    // path below closes first.
    if (code == 2) {
        ForwardFromReader(reader, copy, friend_index);
        LogDebug("End of display message done");
        return;
    }
    CloseReader(reader);
    // The entry as it is after the close.
    const int now = GetMessageIndex(answered_message_mid);
    const message m = now >= 0 ? messagesi(now) : copy;
    switch (code) {
    case 0: TMain::ReplyMessage(m, false); break;
    case 1: TMain::ReplyMessageUGroup(m, false); break;
    case 3: LogDebug("OK Message %d", index); break;
    // Deletes by id, so no index has to be right at this point.
    case 4: DeleteMessageID(answered_message_mid); break;
    case 5: TMain::ReplyMessage(m, true); break;
    case 6: TMain::ReplyMessageUGroup(m, true); break;
    case 7: ReplyMessageGroup(m); break;
    case 8: ReplyMessageGroupAccept(m); break;
    case 9: ReplyMessageGroupDelete(m); break;
    // Reached after the reader is already closed, so an unknown code acts like Close with a line
    // in the log.
    default: MainMenuLog("The Modal Message returned an unexpected result :" + std::to_string(code)); break;
    }
    LogDebug("End of display message done");
}

// One list for the whole program, created on first use and handed out by reference, so a caller
// can read it or empty it.
std::vector<std::string>& MessageCommands() {
    static std::vector<std::string> calls;
    return calls;
}

// Runs a message command by its name. The name is recorded before it is matched, so an unknown one
// is listed too but does nothing else.
void MessageCommand(const std::string& name) {
    LogDebug("message command %s", name.c_str());
    MessageCommands().push_back(name);
    // The list's own window: its status bar and its members.
    auto main_bar = [] { return Main_MenuExists() ? static_cast<void*>(Main_Menu()->status) : nullptr; };
    // Calls a method of the main menu form, or does nothing when that form does not exist.
    auto form = [](void (ui::TMain_MenuForm::*run)()) {
        if (Main_MenuExists()) (Main_Menu()->*run)();
    };
    // Holds plain function pointers, so only commands that need no argument fit here; a lambda
    // that captures nothing converts to one. Those that need the status bar or the form are
    // matched below.
    static const std::pair<const char*, void (*)()> commands[] = {
        {"MarkMessageExecute", &MarkMessageExecute},
        {"UnMarkMessageExecute", &UnMarkMessageExecute},
        {"DeleteMessageExecute", &DeleteMessageExecute},
        {"RestoreMessageExecute", &RestoreMessageExecute},
        {"OpenSeparateWindowExecute", [] { OpenSeparateWindowExecute(); }},
    };
    for (const auto& [command, run] : commands)
        if (name == command) return run();
    // The status bar is looked up at the time of the call and is null when there is no main menu
    // form.
    if (name == "MarkReadExecute") return MarkReadExecute(main_bar());
    if (name == "MarkUnreadExecute") return MarkUnreadExecute(main_bar());
    if (name == "SaveMessageExecute") return form(&ui::TMain_MenuForm::SaveMessageExecute);
    if (name == "MessageViewAsText") return form(&ui::TMain_MenuForm::MessageViewAsText);
    if (name == "PrintMessageExecute") return form(&ui::TMain_MenuForm::PrintMessageExecute);
}

}  // namespace TMain_Menu

}  // namespace cl
