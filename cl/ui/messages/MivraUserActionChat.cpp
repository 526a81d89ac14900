// The message window's chat mode: the running conversation view, its send
// box, the participants' typing lines and the typing notices. The line
// layout, read check, typing entries and notice gate live in core/im_chat.h.
#include "ui/messages/MivraUserAction.h"
#include "forms/qtext.h"

#include "core/address.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/im_recipients.h"
#include "core/im_window.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/text.h"
#include "core/times.h"
#include "core/ugroup_recipients.h"
#include "forms/dialogs.h"
#include "forms/file_menus.h"
#include "forms/fonts.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <ctime>

namespace cl::ui {

namespace {

std::string T(const char* english) { return alang_get(english); }
QString Q(const std::string& s) { return QStr(s); }
std::string S(const QString& s) { return StdStr(s); }

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Wall-clock text for typing lines, built with the same TimeString and MvLocalTime pair that
// SaveTranscript uses for its heading.
std::string NowTimeText() { return TimeString(MvLocalTime(std::time(nullptr))); }

int GetRichEditVScrollPos(ZRichEdit* view) { return view->verticalScrollBar()->value(); }

// Turns a layout colour into the colour the user has set at this moment. kDefault leaves the
// switch and shares the final return, so a value outside the listed cases also comes out as the
// plain text colour.
TColor ColourOf(ChatColour c) {
    switch (c) {
    case ChatColour::kUnimportant: return ColorUnimportantText();
    case ChatColour::kImportant: return ColorImportantText();
    case ChatColour::kHyperlinks: return ColorHyperlinks();
    case ChatColour::kDefault: break;
    }
    return ColorTextAreaText();
}

// Drawing on again: from the changed place when the view did not scroll, else all of it.
void DrawingOnAgain(ZRichEdit* view, bool same_scroll, int from, const char* who) {
    // An equal scroll position before and after means the lines above the changed place have not
    // moved on screen, so painting from that character is enough. If the view scrolled, every
    // visible line sits elsewhere and the whole viewport has to be painted.
    if (same_scroll) {
        LogStep("%s - AllowDrawingAndRepaintFrom(%d)", who, from);
        view->AllowDrawingAndRepaintFrom(from);
    } else {
        view->AllowDrawing(true);
        view->viewport()->update();
    }
}

// The download may end after the window has closed, so the pointer is looked up in the live set
// before it is cast. A full redraw follows because the new certificate can change how lines
// already shown are laid out.
void DownloadCertificateDone(void* self, int) {
    if (!TUserActionWindow::IsLive(self)) return;
    static_cast<TUserActionWindow*>(self)->ReAddChatMessages();
}

}  // namespace

// Builds the chat widgets once, hidden, and leaves their texts empty for ChatDoLang. MessageTabs,
// SendMessageTab, MainTab, TalkButton and View1 must exist already, since the new parts are hung
// on them. SwitchChatMode later decides what is visible.
void TUserActionWindow::MakeChatMode() {
    ChatModeTab = new QWidget;
    ChatModeTab->setObjectName("ChatModeTab");
    auto* split = new QSplitter(Qt::Vertical, ChatModeTab);
    split->setObjectName("Splitter1");
    ChatRichEdit = new ZRichEdit;
    ChatRichEdit->setObjectName("ChatRichEdit");
    ChatRichEdit->setReadOnly(true);
    ChatRichEdit->setUndoRedoEnabled(false);
    // Set before any text is written to the view, so the first lines are already handled with link
    // detection on.
    ChatRichEdit->DetectLinks = true;
    chat_send_text = new QPlainTextEdit;
    chat_send_text->setObjectName("chat_send_text");
    chat_send_text->setMinimumHeight(25);
    split->addWidget(ChatRichEdit);
    split->addWidget(chat_send_text);
    split->setStretchFactor(0, 1);
    split->setSizes({200, 48});
    (new QVBoxLayout(ChatModeTab))->addWidget(split);
    MessageTabs->addTab(ChatModeTab, "");
    // The page stays in the tab set and is shown or hidden by index. SwitchChatMode looks it up
    // with indexOf each time, so the order of the tabs may change without harm.
    MessageTabs->setTabVisible(MessageTabs->indexOf(ChatModeTab), false);

    ChatModeOptionsPanel = new QWidget;
    ChatModeOptionsPanel->setObjectName("ChatModeOptionsPanel");
    auto* opts = new QHBoxLayout(ChatModeOptionsPanel);
    opts->setContentsMargins(0, 0, 0, 0);
    ShowMyTyping = new ICheckBox;
    ShowMyTyping->setObjectName("ShowMyTyping");
    ShowOthersTyping = new ICheckBox;
    ShowOthersTyping->setObjectName("ShowOthersTyping");
    opts->addWidget(ShowMyTyping);
    opts->addWidget(ShowOthersTyping);
    opts->addStretch(1);
    // One above the other, in lines, where the window is narrower than both.
    CheckBoxRowFollows(ChatModeOptionsPanel, {ShowMyTyping, ShowOthersTyping});
    ChatModeOptionsPanel->hide();
    // The cast is unchecked: SendMessageTab has to carry a QVBoxLayout. Inserting at count() - 1
    // puts the panel just above the last entry; with four entries it takes index 3 and the old
    // last one moves to 4.
    auto* col = static_cast<QVBoxLayout*>(SendMessageTab->layout());
    col->insertWidget(col->count() - 1, ChatModeOptionsPanel);
    connect(ShowMyTyping, &QCheckBox::clicked, this, [this] { ShowMyTypingClick(); });
    connect(ShowOthersTyping, &QCheckBox::clicked, this, [this] { ShowOthersTypingClick(); });

    // The mode button sits beside the contact button over the tab row.
    ChatModeButton = new QPushButton;
    ChatModeButton->setObjectName("ChatModeButton");
    NoDefaultButtons({ChatModeButton});
    auto* corner = new QWidget;
    auto* corner_row = new QHBoxLayout(corner);
    corner_row->setContentsMargins(0, 0, 0, 0);
    corner_row->addWidget(ChatModeButton);
    // Adding TalkButton to this row takes it out of wherever it was placed before, because a tab
    // widget has room for one widget in each corner.
    corner_row->addWidget(TalkButton);
    MainTab->setCornerWidget(corner, Qt::TopRightCorner);
    connect(ChatModeButton, &QPushButton::clicked, this, [this] { SwitchChatMode(); });

    // Makes one View menu entry with an empty text. Qt flips a checkable action before it emits
    // triggered, so a handler must not flip the mark again; ChatViewMenuMarks sets most marks
    // afresh from the real state whenever the menu opens.
    auto item = [this](const char* name, bool checkable, QKeySequence key, auto handler) {
        QAction* a = View1->addAction("");
        a->setObjectName(name);
        a->setCheckable(checkable);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Builds a handler for one preference byte, given as a pointer to member. The stored value is
    // what gets flipped, not the menu mark: 1 becomes 0, and 0 becomes 1. Redraw is asked for
    // where the preference changes lines already in the view, as the two name settings do.
    auto pref_toggle = [this](std::uint8_t TPreferences::*pref, bool redraw) {
        return [this, pref, redraw] {
            Prefs().*pref = Prefs().*pref ? 0 : 1;
            Prefs().ServerSavePrefs();
            if (redraw) ReAddChatMessages();
        };
    };
    View1->addSeparator();
    ChatModeMenu = item("ChatModeMenu", true, QKeySequence(Qt::CTRL | Qt::Key_M), [this] { SwitchChatMode(); });
    ShowFullNamesMenu = item("ShowFullNamesMenu", true, {}, pref_toggle(&TPreferences::chat_mode_full_names, true));
    ShowFullNames2Menu =
        item("ShowFullNames2Menu", true, {}, pref_toggle(&TPreferences::chat_mode_full_names2, true));
    // The handler is empty because the mark itself is the setting: ChatMessageNotify and
    // ChatMessageNotifySaying read it directly. It belongs to this window, starts on and is not
    // written to the preferences.
    NotifyMenu = item("NotifyMenu", true, QKeySequence(Qt::CTRL | Qt::Key_N), [] {});
    NotifyMenu->setChecked(true);
    StartInChatModeGatewayMenu = item("StartInChatModeGatewayMenu", true, {},
                                      pref_toggle(&TPreferences::chat_mode_gateway_users, false));
    StartInChatModeEmailMenu =
        item("StartInChatModeEmailMenu", true, {}, pref_toggle(&TPreferences::chat_mode_email_users, false));
    StartInChatModeOtherMenu =
        item("StartInChatModeOtherMenu", true, {}, pref_toggle(&TPreferences::chat_mode_other_users, false));
    StartInChatModeUserGroups =
        item("StartInChatModeUserGroups", true, {}, pref_toggle(&TPreferences::chat_mode_user_groups, false));
    // The panel's visibility depends on two things, the mode and the preference, so toggling the
    // preference outside chat mode saves it and leaves the panel hidden.
    ShowTypingMenu = item("ShowTypingMenu", true, {}, [this] {
        Prefs().chat_mode_typing_checkboxes = Prefs().chat_mode_typing_checkboxes ? 0 : 1;
        Prefs().ServerSavePrefs();
        ChatModeOptionsPanel->setVisible(chat_mode && Prefs().chat_mode_typing_checkboxes);
    });
    // setChecked does not emit clicked, so flipping the box from the menu would neither save the
    // preference nor update the typing line. The click handler is therefore called by hand after
    // the flip.
    ShowMyTypingMenu = item("ShowMyTypingMenu", true, QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
        ShowMyTyping->setChecked(!ShowMyTyping->isChecked());
        ShowMyTypingClick();
    });
    ShowOthersTypingMenu = item("ShowOthersTypingMenu", true, QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        ShowOthersTyping->setChecked(!ShowOthersTyping->isChecked());
        ShowOthersTypingClick();
    });
    NotifySayingMenu = item("NotifySayingMenu", true, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                            pref_toggle(&TPreferences::chat_notify_saying, false));
    for (QAction* a : {ShowTypingMenu, ShowMyTypingMenu, ShowFullNamesMenu, ShowFullNames2Menu, ShowOthersTypingMenu,
                       NotifyMenu, NotifySayingMenu})
        a->setVisible(false);
    connect(View1, &QMenu::aboutToShow, this, [this] { ChatViewMenuMarks(); });
    SaveTranscriptItem = MakeMenu(this, T("Save Transcript"), [this](MMenuItem*) { SaveTranscript(); }, 'S', true);

    chat_send_text->installEventFilter(this);
    ChatRichEdit->installEventFilter(this);
    chat_send_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chat_send_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (TLoginForm* login = Login()) login->MemoPopup(chat_send_text, chat_send_text->mapToGlobal(at));
    });
    connect(chat_send_text, &QPlainTextEdit::textChanged, this, [this] { chat_send_textChange(); });
    SendSayingTimer = new QTimer(this);
    // Typing is offered to the server on a half-second beat instead of on each key press, so a
    // quick burst such as five letters within one interval goes out as one text.
    SendSayingTimer->setInterval(500);
    connect(SendSayingTimer, &QTimer::timeout, this, [this] { SendSayingTimerTimer(); });
    SendSayingTimer->start();
}

// Sets every chat text in the current language and may be run again after a change of language.
// MakeChatMode must have run first, as the actions are used without a null check.
void TUserActionWindow::ChatDoLang() {
    FontsFixMemo(chat_send_text);
    MessageTabs->setTabText(MessageTabs->indexOf(ChatModeTab), Q(T("Chat")));
    ChatModeMenu->setText(Q(T("Chat Mode")));
    ShowFullNamesMenu->setText(Q(T("Show full user names for first message from each user")));
    ShowFullNames2Menu->setText(Q(T("Show full user names for later messages from each user")));
    NotifyMenu->setText(Q(T("Notify me when anything is said")));
    StartInChatModeGatewayMenu->setText(Q(T("Start in chat mode with gateway users")));
    StartInChatModeEmailMenu->setText(Q(T("Start in chat mode with email users")));
    StartInChatModeOtherMenu->setText(Q(T("Start in chat mode with other users")));
    StartInChatModeUserGroups->setText(Q(T("Start in chat mode with user groups")));
    ShowTypingMenu->setText(Q(T("Show typing checkboxes")));
    ShowMyTypingMenu->setText(Q(T("Allow other users see text as I type it")));
    ShowOthersTypingMenu->setText(Q(T("Show text as other users type it")));
    NotifySayingMenu->setText(Q(T("Notify me when anything is partially typed")));
    SaveTranscriptItem->setText(Q(T("Save Transcript")));
    // In chat mode the first tab and the DeleteOriginal box carry chat wording, so they are
    // renamed here. In message mode they are left alone.
    if (chat_mode) {
        MainTab->setTabText(0, Q(T("Chat")));
        DeleteOriginal->setText(Q(T("Send message when pressing <Enter>")));
    }
    // The two typing boxes get their texts here because their labels end in a suffix that depends
    // on the participants.
    FillShowTypingCheckboxes();
    CheckChatModeButton();
}

// Runs just before the View menu opens and copies the real state into the marks, which also
// corrects a mark Qt flipped on a click that had no effect. NotifyMenu is left out because its
// mark is the state.
void TUserActionWindow::ChatViewMenuMarks() {
    const TPreferences& p = Prefs();
    ChatModeMenu->setChecked(chat_mode);
    ChatModeMenu->setEnabled(chat_mode_allowed);
    StartInChatModeGatewayMenu->setChecked(p.chat_mode_gateway_users);
    StartInChatModeEmailMenu->setChecked(p.chat_mode_email_users);
    StartInChatModeOtherMenu->setChecked(p.chat_mode_other_users);
    StartInChatModeUserGroups->setChecked(p.chat_mode_user_groups);
    ShowTypingMenu->setChecked(p.chat_mode_typing_checkboxes);
    ShowMyTypingMenu->setChecked(ShowMyTyping->isChecked());
    ShowOthersTypingMenu->setChecked(ShowOthersTyping->isChecked());
    ShowFullNamesMenu->setChecked(p.chat_mode_full_names);
    ShowFullNames2Menu->setChecked(p.chat_mode_full_names2);
    // The setting for later messages can be changed only while full names are on for first
    // messages.
    ShowFullNames2Menu->setEnabled(p.chat_mode_full_names);
    NotifySayingMenu->setChecked(p.chat_notify_saying);
}

// Works out again whether chat mode may be entered, from the broadcast flag, the attachments, a
// typed attachment name and the reminder choice. The early return lets it be called before
// MakeChatMode has made the button.
void TUserActionWindow::CheckChatModeButton() {
    if (!ChatModeButton) return;
    chat_mode_allowed = ChatModeAllowed(broadcast, static_cast<std::size_t>(Attachments->count()),
                                        S(attach_name->text()), ReminderControls().choice);
    ChatModeButton->setVisible(chat_mode_allowed);
    // The button names the mode a press leads to, not the one in force.
    ChatModeButton->setText(Q(T(chat_mode ? "Message Mode" : "Chat Mode")));
    ChatModeMenu->setEnabled(chat_mode_allowed);
}

// Flips the mode and then derives the visibility of the controls from the new value, so both
// directions share one path. The encryption menu must exist by now, because DecryptNowMenu is used
// here. Text is carried between the two boxes, and the conversation view keeps its content.
void TUserActionWindow::SwitchChatMode() {
    CheckChatModeButton();
    // Leaving is always allowed: dropped files, which clear the flag, ask for it.
    if (!chat_mode && !chat_mode_allowed) return;
    chat_mode = !chat_mode;
    log(chat_mode ? "entering chat mode" : "leaving chat mode");
    SaveDrafIButton->setVisible(!chat_mode);
    PriorityLabel->setVisible(!chat_mode);
    Priority->setVisible(!chat_mode);
    SendButton2->setVisible(!chat_mode);
    SaveDraft1->setVisible(!chat_mode);
    ViewOriginalButton->setVisible(!chat_mode && original_mid > 0);
    for (QWidget* page : {MessageTab, AttachTab, ReminderTab})
        MessageTabs->setTabVisible(MessageTabs->indexOf(page), !chat_mode);
    MessageTabs->setTabVisible(MessageTabs->indexOf(ChatModeTab), chat_mode);
    ChatModeOptionsPanel->setVisible(chat_mode && Prefs().chat_mode_typing_checkboxes);
    DecryptNowMenu->setVisible(chat_mode);
    // Held while boxes are set from code, so handlers that test the flag do not take the new ticks
    // for the user's choice and save them.
    setting_checks = true;
    if (chat_mode) {
        MainTab->setTabText(MainTab->indexOf(SendMessageTab), Q(T("Chat")));
        DeleteOriginal->setText(Q(T("Send message when pressing <Enter>")));
        // One check box serves both modes. The user's tick for deleting the original is kept aside
        // here, the box then shows the send-on-Enter preference, and leaving chat mode puts the
        // kept tick back.
        delete_original = DeleteOriginal->isChecked();
        DeleteOriginal->setChecked(Prefs().send_msg_on_enter);
        CheckRichEditInitialised();
        ShowSubject(false);
        if (changes_made) {
            // Stops chat_send_textChange from treating the copied text as typing, which would
            // cancel a retry and run the read check. The typing line is brought up to date once,
            // further down.
            chat_input_setting = true;
            chat_send_text->setPlainText(send_text->toPlainText());
            chat_input_setting = false;
        }
        MessageTabs->setCurrentWidget(ChatModeTab);
        chat_send_text->setFocus();
    } else {
        MainTab->setTabText(MainTab->indexOf(SendMessageTab), Q(T("Message")));
        DeleteOriginal->setText(Q(T("Delete Original Message After Sending")));
        DeleteOriginal->setChecked(delete_original);
        if (!Subject->text().isEmpty()) ShowSubject(true);
        if (changes_made) {
            text_setting_ = true;
            // Text goes back only when something was changed, so an untouched message box is not
            // overwritten by an empty chat box.
            send_text->setPlainText(chat_send_text->toPlainText());
            text_setting_ = false;
        }
        MessageTabs->setCurrentWidget(MessageTab);
        send_text->setFocus();
    }
    DeleteOriginal->setVisible(chat_mode || original_mid > 0);
    for (QAction* a : {ShowSubjectMenu, ShowSubjectNewMenu, ShowSubjectEmailMenu}) a->setVisible(!chat_mode);
    ChatModeMenu->setChecked(chat_mode);
    for (QAction* a : {ShowTypingMenu, ShowMyTypingMenu, ShowFullNamesMenu, ShowFullNames2Menu, ShowOthersTypingMenu,
                       NotifyMenu, NotifySayingMenu})
        a->setVisible(chat_mode);
    GetCaption();
    CheckChatModeButton();
    setting_checks = false;
    // Has to come after chat_mode has changed, because SetSayingText looks at it. On leaving, the
    // stored typing text becomes empty; on entering, the text already in the box becomes the
    // typing text if sharing is on.
    SetSayingText(S(chat_send_text->toPlainText()));
    FillShowTypingCheckboxes();
    DoMenus();
}

// Entry point for a message sent or received in this conversation. It switches the window to chat
// mode if needed, stores a copy and queues the drawing, so the caller's message may go away
// afterwards. A null message is ignored.
void TUserActionWindow::AddChatMessage(message* m, bool from_list, bool notify) {
    LogStep("AddChatMessage(%p)\n", static_cast<void*>(m));
    if (!m) return;
    if (!chat_mode) SwitchChatMode();
    const user& own = OwnUser();
    // The test applies to messages from the list only, so a message the user sends from this
    // window, added with from_list false, is still shown.
    if (from_list && m->msg_type != 1 && m->from.hid == own.hid && m->from.uid == own.uid) {
        // A copy of the user's own message (to a group he is in): read, never shown.
        if (!m->is_read) {
            const int index = TMain_Menu::GetMessageIndex(m->mid);
            if (index >= 0) TMain_Menu::MessageSetRead(index, true);
        }
        return;
    }
    message copy = *m;
    copy.added_time = NowSeconds();
    // A finished message replaces what its sender was typing, so that entry is emptied. For the
    // user's own entry the send box is read instead, since he may have begun the next line: with
    // "ok" already typed, the entry becomes "ok".
    for (message& say : saying_messages) {
        if (!SameUser(say.from, copy.from)) continue;
        say.body = TMain::IsMe(say.from) ? S(chat_send_text->toPlainText()) : "";
    }
    chat_messages.push_back(copy);
    // Drawing waits for the event loop. If three messages are added in a row, the first queued
    // call draws all three, and the other two find nothing new and just redraw the typing lines.
    QMetaObject::invokeMethod(this, [this] { DoDisplayMessages(); }, Qt::QueuedConnection);
    if (!copy.is_read && notify) ChatMessageNotify();
}

void TUserActionWindow::DoDisplayMessagesSoon(int) { DoDisplayMessages(); }

// Draws the stored messages from chat_next_display onwards. A call made while one is running
// returns at once; the running loop reads the list's size on each turn, so it also picks up
// messages added in the meantime.
void TUserActionWindow::DoDisplayMessages() {
    if (chat_displaying) return;
    chat_displaying = true;
    LogStep("DoDisplayMessages(%d,%d)", static_cast<int>(chat_next_display), static_cast<int>(chat_messages.size()));
    bool wrote = false;
    while (chat_next_display < chat_messages.size()) {
        const std::size_t i = chat_next_display;
        message m = chat_messages[i];  // a copy: a nested prompt may grow the list
        AddChatDisplayMessage(m);
        chat_next_display = i + 1;
        wrote = true;
    }
    chat_displaying = false;
    // Each written message already redraws the typing lines after itself, so a separate redraw is
    // needed only when no message was waiting.
    if (!wrote) RedoSayingMessages();
}

// The view holds the conversation first and the typing lines after it, with saying_position as the
// border. If the border is 500 and typing lines reach to 530, a new line of 40 characters replaces
// everything from 500, the border moves to 540 and the typing lines are written again behind it.
void TUserActionWindow::AddChatDisplayMessage(message& m) {
    LogStep("AddChatDisplayMessage(%p)", static_cast<void*>(&m));
    const int before = GetRichEditVScrollPos(ChatRichEdit);
    ChatRichEdit->AllowDrawing(false);
    // Kept because saying_position moves below, while repainting has to begin at the old border,
    // where the text first differs.
    const int start = saying_position;
    // A line that writes nothing leaves the view, and so the saying lines, as they are.
    if (DoOneDisplayMessage(m, saying_position, false)) {
        saying_position = ChatRichEdit->GetTotalCharacters();
        ShowSayingMessages();
    }
    const int after = GetRichEditVScrollPos(ChatRichEdit);
    LogStep("AddChatDisplayMessage scroll-start=%d scroll_end=%d", before, after);
    DrawingOnAgain(ChatRichEdit, before == after, start, "AddChatDisplayMessage");
}

// Gives the text to show for a message. One that is encrypted and still not decrypted gets an
// explanation in its place, naming the menu entry that tries again.
std::string TUserActionWindow::GetChatMessageDataP(message& m) {
    const std::string text = TMain_Menu::GetMessageDataP(m, false);
    if (!m.is_encrypted || m.decrypted) return text;
    return T("This message is encrypted, but it could not be decrypted because your private key or certificate is "
             "not available. Choose 'Decrypt Messages Now' from the encryption menu to try decrypting the message "
             "again.");
}

// Writes one line, either a finished message or a typing line, and tells whether anything was
// written. The message comes by value, so what the signature check and MessageFixFrom change does
// not reach the stored list. p must be the character where the text will land, because the colour
// ranges computed from it are used as positions in the view.
bool TUserActionWindow::DoOneDisplayMessage(message m, int p, bool saying) {
    CheckRichEditInitialised();
    const int sig_state = MessageVerify(&m, false);
    TMain_Menu::MessageFixFrom(m);
    chat_line_options o;
    o.full_names = Prefs().chat_mode_full_names;
    o.full_names2 = Prefs().chat_mode_full_names2;
    o.sign_checked = SignMessageMenu->isChecked();
    o.encrypt_checked = EncryptMessageMenu->isChecked();
    o.unencrypted_accepted = unencrypted_accepted;
    o.own_display = OwnUser().display;
    const std::string body = GetChatMessageDataP(m);
    chat_line line =
        ChatLineLayout(m, p, saying, sig_state, body, GetGlobalUserName(m.from), TMain::IsMe(m.from), o, chat_view);
    // Asked for even when the line is not written, so this step stands before the early return.
    // The reply comes back through DownloadCertificateDone and redraws the conversation.
    if (line.request_certificate)
        encrypt_download_cert_with_cb(m.from, false, true, false, {&DownloadCertificateDone, this});
    if (!line.written) return false;
    TLoginForm* login = Login();
    if (!login) return false;
    // Typing lines are added at the end, one after another. A finished message is written from the
    // border, which removes the typing lines in the same step.
    if (saying) login->ZRichEditAppendText(ChatRichEdit, line.text);
    else login->ZRichEditReplaceTextFrom(ChatRichEdit, saying_position, line.text);
    const TColor plain = ColorTextAreaText();
    for (const chat_range& r : line.ranges) {
        const TColor c = ColourOf(r.colour);
        // Ranges in the plain text colour are skipped, as the text already has it. The comparison
        // uses the resolved colours, so a user who set two of them alike also saves the
        // formatting.
        if (c != plain) ChatRichEdit->FormatText(r.start, r.end, c, false);
    }
    return true;
}

// Draws the whole conversation again from the stored messages, for changes that affect lines
// already shown. All three resets belong together: the counter restarts the loop, the border
// returns to 0 with the emptied view, and chat_view drops what the layout carried over from
// earlier lines.
void TUserActionWindow::ReAddChatMessages() {
    chat_next_display = 0;
    saying_position = 0;
    if (TLoginForm* login = Login()) login->ZRichEditSetText(ChatRichEdit, "");
    chat_view.ResetView();
    DoDisplayMessages();
}

// Gives the view its first empty text once. RedoSayingMessages does nothing until this has run, so
// a typing line is not written into a view that has not been set up.
void TUserActionWindow::CheckRichEditInitialised() {
    if (rich_edit_ready) return;
    if (TLoginForm* login = Login()) login->ZRichEditSetText(ChatRichEdit, "");
    rich_edit_ready = true;
}

// Called when the user types, which shows that he is at the window. ChatReadCheck keeps its place
// in chat_next_read_check between calls, and a message that is not in the main list is passed over
// with its own flag unchanged.
void TUserActionWindow::MessageSetReadCheck() {
    if (!chat_mode) return;
    ChatReadCheck(chat_messages, chat_next_read_check, NowSeconds(), [](message& m) {
        const int index = TMain_Menu::GetMessageIndex(m.mid);
        if (index < 0) return;
        TMain_Menu::MessageSetRead(index, true);
        m.is_read = true;
    });
}

// The beep sounds even if the window is in front or notices are off. The entry that leads back to
// this window is added only when NotifyMenu is ticked and another window is active.
void TUserActionWindow::ChatMessageNotify() {
    TMain::MyBeep();
    if (NotifyMenu->isChecked() && !TMain_MenuForm::IsWindowActive(this))
        TMain_Menu::AddFocusChat(-1, window_number, 0, FocusMessage(S(MessageTo->text())));
}

std::string TUserActionWindow::ChatFocusText() { return FocusMessage(S(MessageTo->text())); }

std::vector<user> TUserActionWindow::Participants() {
    send_snapshot s = Snapshot();
    return CreateMessageRecipients(S(MessageTo->text()), s.book);
}

void TUserActionWindow::FocusChatTab() {
    if (!chat_mode) return;
    MessageTabs->setCurrentWidget(ChatModeTab);
    chat_send_text->setFocus();
}

// Returns the class that ParticipantClass gives the current recipients, and TypingPrefsFor uses it
// to choose a row of preferences. Do not treat it as a plain head count.
int TUserActionWindow::GetNumParticipants() {
    send_snapshot s = Snapshot();
    return ParticipantClass(CreateMessageRecipients(S(MessageTo->text()), s.book));
}

// Runs on each edit of the send box. A pending retry is cancelled because the text it was for has
// changed, messages on show are considered for marking as read, and the typing line is renewed.
void TUserActionWindow::chat_send_textChange() {
    if (chat_input_setting) return;
    SetChangesMade(true);
    retry.Cancel();
    MessageSetReadCheck();
    SetSayingText(S(chat_send_text->toPlainText()));
}

// Moves typing that starts in the read-only view into the send box. Only a single plain letter,
// digit or space is taken: "h" moves over, while an arrow key, which has no text, and Ctrl+C,
// which gives a control character, return false and stay with the view.
bool TUserActionWindow::ChatRichEditKeyPress(QKeyEvent* k) {
    const QString t = k->text();
    if (t.size() != 1) return false;
    const QChar c = t[0];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
    if (!plain) return false;
    chat_send_text->setFocus();
    // The cursor goes to the end first, which also drops a selection; without it the character
    // could replace selected text or land in the middle of a sentence.
    chat_send_text->moveCursor(QTextCursor::End);
    chat_send_text->insertPlainText(t);
    chat_send_text->moveCursor(QTextCursor::End);
    return true;
}

void TUserActionWindow::SaveTranscript() {
    if (!chat_mode) return;
    // The clock is read once, so the time and the date in the heading belong to the same moment
    // even around midnight.
    const std::tm now = MvLocalTime(std::time(nullptr));
    const std::string text =
        ChatTranscriptText(S(MessageTo->text()), TimeString(now), DateString(now), ChatRichEdit->StoredText);
    const std::string proposed = LangAnsiStringf("%s transcript.txt", T("Chat").c_str());
    const std::string path = MySaveDialog(this, proposed, "txt");
    // An empty path means no file was chosen, and nothing is written.
    if (!path.empty()) SaveFileWithErrorBox(path, text, true);
}

// ---- Typing notices.

void TUserActionWindow::SetSayingText(const std::string& given) {
    std::string text = given;
    // Text that may not be shared is treated as empty instead of being ignored. If "hel" was
    // stored and the user unticks the box, the empty text differs from "hel", so the line is
    // cleared and the timer can pass the change on.
    if (!ShowMyTyping->isChecked() || !chat_mode || unencrypted_refused) text.clear();
    if (text == typing.typing_text) return;
    typing.typing_text = text;
    // The user's own typing is packed as a message from himself, so it is stored and drawn by the
    // same code as the other participants' typing.
    message m;
    ClearMessageStruct(m);
    const user& own = OwnUser();
    m.from.hid = own.hid;
    m.from.uid = own.uid;
    m.from.display = own.display;
    m.from.user_name = own.user_name;
    m.body = text;
    m.is_own = true;
    m.send_time = NowTimeText();
    SetSayingMessage(m);
}

// Takes a typing text from anyone, the user included. StoreSayingMessage answers false when there
// is nothing to redraw, and sets notify when the entry deserves a notice.
void TUserActionWindow::SetSayingMessage(const message& m) {
    bool notify = false;
    if (!StoreSayingMessage(saying_messages, m, notify)) return;
    RedoSayingMessagesSoon();
    if (notify) ChatMessageNotifySaying();
}

void TUserActionWindow::RedoSayingMessagesSoon() {
    // Goes through DoDisplayMessages so that waiting messages are written before the typing lines,
    // and so that a drawing already under way is not disturbed.
    QMetaObject::invokeMethod(this, [this] { DoDisplayMessages(); }, Qt::QueuedConnection);
}

void TUserActionWindow::RedoSayingMessages() {
    LogStep("RedoSayingMessages()");
    TLoginForm* login = Login();
    if (!login || !rich_edit_ready) return;
    const int before = GetRichEditVScrollPos(ChatRichEdit);
    ChatRichEdit->AllowDrawing(false);
    // Cuts the view back to the border, then the typing lines are written anew. The border itself
    // stays where it is, since the conversation has not changed.
    login->ZRichEditReplaceTextFrom(ChatRichEdit, saying_position, "");
    ShowSayingMessages();
    const int after = GetRichEditVScrollPos(ChatRichEdit);
    LogStep("RedoSayingMessages scroll_Start=%d end=%d", before, after);
    DrawingOnAgain(ChatRichEdit, before == after, saying_position, "RedoSayingMessages");
}

void TUserActionWindow::ShowSayingMessages() {
    LogStep("ShowSayingMessages() - doing %d saying message", static_cast<int>(saying_messages.size()));
    const std::vector<message> entries = saying_messages;  // drawing may run a prompt
    for (const message& e : entries) {
        const bool mine = TMain::IsMe(e.from);
        // The user's own entry depends on ShowMyTyping alone and the others' entries on
        // ShowOthersTyping alone. With only ShowOthersTyping ticked, his own line is skipped and
        // theirs are drawn.
        if (!((mine || ShowOthersTyping->isChecked()) && (!mine || ShowMyTyping->isChecked()))) continue;
        LogStep("doing saying message [%d bytes]", static_cast<int>(e.body.size()));
        if (e.body.empty() || e.body == "\n") continue;
        // The end of the view is read again for each entry, because every line written before it
        // has moved it.
        DoOneDisplayMessage(e, ChatRichEdit->GetTotalCharacters(), true);
    }
}

// Partial typing needs its own preference as well as NotifyMenu, and unlike a finished message it
// makes no beep.
void TUserActionWindow::ChatMessageNotifySaying() {
    if (!Prefs().chat_notify_saying || !NotifyMenu->isChecked()) return;
    if (!TMain_MenuForm::IsWindowActive(this))
        TMain_Menu::AddFocusChat(-1, window_number, 0, FocusMessage(S(MessageTo->text())));
}

// Loads both boxes from the row of preferences that fits the current participants and puts the
// row's label in brackets behind the texts. If the recipients change to another class, the boxes
// show that class's own settings.
void TUserActionWindow::FillShowTypingCheckboxes() {
    const typing_prefs_row row = TypingPrefsFor(GetNumParticipants());
    setting_checks = true;
    const std::string label = " (" + T(row.label) + ")";
    ShowMyTyping->setText(Q(T("Allow others to see text as I type it") + label));
    ShowOthersTyping->setText(Q(T("Show text as other users type it") + label));
    ShowMyTyping->setChecked(Prefs().*row.share);
    ShowOthersTyping->setChecked(Prefs().*row.show);
    setting_checks = false;
}

void TUserActionWindow::ShowMyTypingClick() {
    if (setting_checks) return;
    Prefs().*TypingPrefsFor(GetNumParticipants()).share = ShowMyTyping->isChecked() ? 1 : 0;
    Prefs().ServerSavePrefs();
    // Run again with the present text, so ticking the box shares what is already typed and
    // unticking it withdraws the line.
    SetSayingText(S(chat_send_text->toPlainText()));
}

void TUserActionWindow::ShowOthersTypingClick() {
    if (setting_checks) return;
    Prefs().*TypingPrefsFor(GetNumParticipants()).show = ShowOthersTyping->isChecked() ? 1 : 0;
    Prefs().ServerSavePrefs();
    RedoSayingMessages();
}

void TUserActionWindow::SendSayingTimerTimer() {
    if (typing.Due(chat_mode)) SendSaying();
}

// Sends the current typing text as a notice. It waits its turn while a question or download is
// open, while an earlier notice is unanswered or while a message is being sent, and it stops after
// the user has refused to send unencrypted.
void TUserActionWindow::SendSaying() {
    if (waiting_download || typing.busy || unencrypted_refused || sending) return;
    send_snapshot s = Snapshot();
    send_request r;
    // -1 stands for no filter when the panel is hidden, so a choice left in a hidden box has no
    // effect.
    const int filter = FilterPanel->isHidden() ? -1 : to_filter->currentIndex();
    if (!ChatSayingHead(r, typing.typing_text, s.max_message_bytes, s.fields.to_text, s.fields.recipients, filter))
        return;
    // A copy, because encryption may replace the text in place. typing_text has to stay as typed,
    // since SetSayingText compares new text with it.
    std::string text = typing.typing_text;
    const std::vector<user> expanded =
        ExpandUGroupRecipients(CreateMessageRecipients(s.fields.to_text, s.book), ugroup_members);
    // Set before the encryption step reads it, and still set when a download started by this
    // notice ends. SendMessageContinue then returns without sending, so a notice cannot cause the
    // half-written message to go out.
    sending_typing = true;
    bool encrypted = false, is_signed = false;
    if (!AddEncryptionArgs(expanded, text, r, encrypted, false)) return;
    if (!AddSignatureArgs(text, r, is_signed, false)) return;
    ChatSayingTail(r, is_signed, text);
    // Recorded only once both steps have passed and the request is about to be posted; a notice
    // that stopped earlier is not counted as sent.
    typing.Sent();
    TMain::Post(r.args, nullptr, &SendSayingCallback, this);
}

void TUserActionWindow::SendSayingCallback(void* self, const std::string& header, const std::string& body) {
    if (!IsLive(self)) return;
    auto* w = static_cast<TUserActionWindow*>(self);
    // Noted before the reply is looked at, so a failed notice counts as answered too and does not
    // hold up the next one.
    w->typing.Answered();
    LogInfo("SendSayingCallback(%s,%s)", header.c_str(), body.c_str());
    // The outcome changes nothing: a lost notice is followed by the next change.
    std::string reply = body;
    if (!header.empty()) Success(reply);
}

}  // namespace cl::ui
