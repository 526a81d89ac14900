/*
 * Builds the chat-room window in code and carries it through showing, resizing, losing and
 * regaining its connection, and closing. The constructor makes the controls, wires the send row
 * and the users box, clears the room's state and ends with FormCreate; the destructor runs
 * FormDestroy while the controls still exist. The connected and reconnecting fields are the shared
 * connection state: the methods that change them set them first and then call FileMenuItems, which
 * shows the reconnect button to match. Deferred work goes through CallSoon, whose guards let a
 * window close with calls still queued.
 */
#include "ui/groups/MivraChatExample.h"

#include "core/advert.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/encrypt_certs.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_display.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/connection_state.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

namespace cl {

namespace chat_detail {

// One queued call of a window. The queue holds the guard, the guard holds
// the window weakly: a call that runs after its window went (taken out of
// the queue in the same batch that closed it) does nothing.
class SoonGuard {
public:
    SoonGuard(TChatExample* w, TChatExample::SoonMethod m) : window(w), method(m) {}
    QPointer<TChatExample> window;
    TChatExample::SoonMethod method;

    void Run(int argument) {
        TChatExample* w = window.data();
        if (w) {
            // The entry is taken out before the method runs, so PendingSoonCalls no longer counts
            // it and FormDestroy cannot reach a guard that has been freed.
            auto& calls = w->soon_calls_;
            calls.erase(std::remove_if(calls.begin(), calls.end(), [this](const auto& c) { return c.guard == this; }),
                        calls.end());
        }
        // The method pointer is copied because the guard's members are gone after the delete. The
        // guard is freed before the call, so the method may even destroy the window without
        // touching it again.
        TChatExample::SoonMethod on = method;
        delete this;
        if (w) (w->*on)(argument);
    }
};

}  // namespace chat_detail

namespace {

QString T(const char* text) { return QStr(alang_get(text)); }

// Gives 1 for minimized, 2 for maximized and 0 otherwise. Minimized is tested first because Qt can
// have both flags set at once, and such a window counts as minimized.
int StateOf(const QWidget* w) {
    if (w->windowState() & Qt::WindowMinimized) return 1;
    return (w->windowState() & Qt::WindowMaximized) ? 2 : 0;
}

// The layout is created with the panel as its parent, which installs it there and hands over
// ownership. A widget takes one layout, so call this once per panel.
QHBoxLayout* Row(QWidget* panel, int margin) {
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(4);
    return row;
}

}  // namespace

TChatExample::TChatExample(QWidget* owner) : TMivraForm(owner) {
    setObjectName("ChatExample");
    setWindowTitle("Chat Room Example");
    HelpContext = 2400;
    KeyPreview = true;
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    OptionsMenu = MainMenu1->addMenu(T("&Chat Room Options"));
    OptionsMenu->setObjectName("OptionsMenu");
    MakeOptionsMenu();
    // addMenu has put the menu last on the bar; inserting the same action again moves it in front
    // of Windows1.
    MainMenu1->insertMenu(Windows1->menuAction(), OptionsMenu);
    // 386 is the sum of the stacked areas below the menu: 267 for MainPanel, 76 for the send area,
    // 24 for the button bar and 19 for the status bar.
    SetClientSize(632, 386 + MainMenu1->height());

    AdPanel = MakeControl<IPanel>(this, "AdPanel", 0, 0, 632, 0);
    SetAlign(AdPanel, alTop);
    ImageText = MakeControl<ILabel>(AdPanel, "ImageText", 0, 0, 632, 0);
    ImageText->setAlignment(Qt::AlignCenter);
    auto* ad_fill = new QVBoxLayout(AdPanel);
    ad_fill->setContentsMargins(0, 0, 0, 0);
    ad_fill->addWidget(ImageText);
    ad_image = MakeControl<QLabel>(AdPanel, "ad_image", 0, 0, 0, 0);
    Splitter2 = MakeControl<QWidget>(this, "Splitter2", 0, 0, 632, 0);
    SetAlign(Splitter2, alTop);

    status = MakeControl<IStatusBar>(this, "status", 0, 367, 632, 19);
    SetAlign(status, alBottom);
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 0, 343, 632, 24);
    SetAlign(ButtonPanel, alBottom);
    FocusCheck = MakeControl<ICheckBox>(ButtonPanel, "FocusCheck");
    ChatPlaySound = MakeControl<ICheckBox>(ButtonPanel, "ChatPlaySound");
    connect(FocusCheck, &QCheckBox::toggled, this, [this] { FocusCheckClick(); });
    connect(ChatPlaySound, &QCheckBox::toggled, this, [this] { ChatPlaySoundClick(); });
    QHBoxLayout* buttons = Row(ButtonPanel, 2);
    // The captions break into lines where the bar is too narrow for them
    // whole, and the bar grows to their lines (FitButtonBar).
    for (ICheckBox* box : {FocusCheck, ChatPlaySound}) {
        box->WordWrap = true;
        // An explicit minimum overrides the one Qt takes from the caption, so the layout may
        // squeeze the box and make the text wrap.
        box->setMinimumWidth(1);
    }
    buttons->addWidget(FocusCheck);
    buttons->addWidget(ChatPlaySound);
    buttons->addStretch(1);

    // The send area: the send row, and under it the attachment row; its
    // height follows the rows shown (DoCaptions).
    SendMessagePanel = MakeControl<IGroupBox>(this, "SendMessagePanel", 0, 267, 632, 76);
    SetAlign(SendMessagePanel, alBottom);
    TopSendPanel = MakeControl<IPanel>(SendMessagePanel, "TopSendPanel");
    TopSendPanel->setFixedHeight(24);
    AttachmentPanel = MakeControl<IPanel>(SendMessagePanel, "AttachmentPanel");
    AttachmentPanel->setFixedHeight(26);
    auto* send_box = new QVBoxLayout(SendMessagePanel);
    send_box->setContentsMargins(4, 2, 4, 0);
    send_box->setSpacing(0);
    send_box->addWidget(TopSendPanel);
    send_box->addWidget(AttachmentPanel);
    send_box->addStretch(1);
    ILabel1 = MakeControl<ILabel>(AttachmentPanel, "ILabel1");
    attach_name = MakeControl<IEdit>(AttachmentPanel, "attach_name");
    attach_browse = MakeControl<IButton>(AttachmentPanel, "attach_browse");
    QHBoxLayout* attach = Row(AttachmentPanel, 2);
    attach->addWidget(ILabel1);
    attach->addWidget(attach_name, 1);
    attach->addWidget(attach_browse);
    SendPanel = MakeControl<IPanel>(TopSendPanel, "SendPanel");
    ReconnectButtonPanel = MakeControl<IPanel>(TopSendPanel, "ReconnectButtonPanel");
    QHBoxLayout* top_send = Row(TopSendPanel, 0);
    top_send->addWidget(SendPanel, 1);
    top_send->addWidget(ReconnectButtonPanel);
    Label1 = MakeControl<ILabel>(SendPanel, "Label1");
    send_to = MakeControl<IComboBox>(SendPanel, "send_to");
    send_to->setMinimumWidth(110);
    send_text = MakeControl<IEdit>(SendPanel, "send_text");
    // Holds only during construction; FormCreate sets the limit again from the length of the
    // user's name.
    send_text->setMaxLength(240);
    sendButton = MakeControl<IButton>(SendPanel, "sendButton");
    QHBoxLayout* send_row = Row(SendPanel, 0);
    send_row->addWidget(Label1);
    send_row->addWidget(send_to);
    send_row->addWidget(send_text, 1);
    send_row->addWidget(sendButton);
    RefreshButton = MakeControl<IButton>(ReconnectButtonPanel, "RefreshButton");
    Row(ReconnectButtonPanel, 0)->addWidget(RefreshButton);
    // As a connected window shows it until a failure.
    RefreshButton->setEnabled(false);
    ReconnectButtonPanel->hide();
    connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshButtonClick(); });

    MainPanel = MakeControl<IPanel>(this, "MainPanel", 0, 0, 632, 267);
    SetAlign(MainPanel, alClient);
    TopPanel = MakeControl<IPanel>(MainPanel, "TopPanel");
    Row(MainPanel, 0)->addWidget(TopPanel);
    Splitter1 = MakeControl<QSplitter>(TopPanel, "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Row(TopPanel, 0)->addWidget(Splitter1);
    GroupBox3 = MakeControl<IGroupBox>(Splitter1, "GroupBox3");
    MessagesPanel = MakeControl<IPanel>(GroupBox3, "MessagesPanel");
    Row(GroupBox3, 4)->addWidget(MessagesPanel);
    message_list = MakeControl<QListView>(MessagesPanel, "message_list");
    Row(MessagesPanel, 0)->addWidget(message_list);
    UsersBox = MakeControl<IGroupBox>(Splitter1, "UsersBox");
    auto* users_column = new QVBoxLayout(UsersBox);
    users_column->setContentsMargins(4, 4, 4, 4);
    Panel1 = MakeControl<IPanel>(UsersBox, "Panel1");
    users_column->addWidget(Panel1, 1);
    user_list = MakeControl<IListBox>(Panel1, "user_list");
    Row(Panel1, 0)->addWidget(user_list);
    InviteButtonPanel = MakeControl<IPanel>(UsersBox, "InviteButtonPanel");
    InviteButton = MakeControl<IButton>(InviteButtonPanel, "InviteButton");
    NoDefaultButtons({attach_browse, sendButton, RefreshButton, InviteButton});
    Row(InviteButtonPanel, 0)->addWidget(InviteButton);
    users_column->addWidget(InviteButtonPanel);
    // Fixes the order the index calls below rely on: messages at 0, users at 1.
    Splitter1->addWidget(GroupBox3);
    Splitter1->addWidget(UsersBox);
    // With factors 1 and 0 the messages take the extra width when the window grows and the users
    // box keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Gives 472 to the messages and 160 to the users.
    Splitter1->setSizes({632 - kUsersBoxWidth, kUsersBoxWidth});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { user_list->viewport()->update(); });

    // Has to follow the making of user_list, send_to and UsersBox, since the users panel is built
    // on them.
    MakeSendAndUsers();
    MakeLineCommands();

    // The constructor's own steps.
    title.clear();
    log("Creating Users");
    ClearUsers();
    ClearMessages();
    max_file_size = 0;
    SetMessageEnabledState(false);
    AdPanel->setFixedHeight(0);
    Splitter2->setFixedHeight(0);
    ad_image->resize(0, 0);
    // Must exist before ChatRoomAdInit, which may hand the current picture straight to this
    // animator.
    AdAnimator = std::make_unique<ImageAnimator>(ad_image, false);
    ChatRoomAdInit(this);

    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnKeyPress = [](char& key) { LogStep("Form Key Press (%c)", key); };
    // Comes last because it reads and sets controls made above, among them the check boxes, the
    // status bar and the reconnect button.
    FormCreate();
}

TChatExample::~TChatExample() { FormDestroy(); }

void TChatExample::FormCreate() {
    options_menu = OptionsMenu;
    LogItAll("FormCreate");
    KestrumFormCreate(this, true);
    setAcceptDrops(true);
    TMain::RegisterStatus(status);
    connected = 1;
    can_add = false;
    can_moderate = false;
    DoLang(true);
    // setChecked emits toggled when the state changes, so a preference that is on already runs the
    // click handler here; the same holds for the sound box below.
    FocusCheck->setChecked(Prefs().notify_chats);
    ChatPlaySound->setChecked(Prefs().chat_play_sound);
    LogItAll("End of FormCreate");
    TMain_Menu::AdSeenByChatRoom();
    AddStayOnTopSystemMenu(this);
    create_time = static_cast<std::int64_t>(std::time(nullptr));
    // The signed line must fit the server's line: longer names leave less room.
    const int name_length = static_cast<int>(OwnUser().display.size());
    // The length counts the bytes of the name, not its characters. A name of 10 bytes leaves (215
    // - 10) * 4.5 = 922.5, cut to 922; from 215 bytes on the limit is 0, as a negative result is
    // raised to it.
    send_text->setMaxLength(std::max(0, static_cast<int>((215 - name_length) * 4.5)));
}

void TChatExample::FormActivate() {
    LogStep("TChatExample::FormActivate()");
    TMain_Menu::AdSeenByChatRoom();
    FileMenuItems();
    GetMenuItems(Edit1, Windows1, Help1);
    TMain_Menu::RemoveFocusChatMessage(hid, gid, 0, FocusMessage());
}

void TChatExample::FormShow() {
    TMain_Menu::AdSeenByChatRoom();
    // The focus stays where it is while the window or the send box is disabled.
    if (isEnabled() && send_text->isEnabled()) send_text->setFocus();
}

void TChatExample::FormResize() {
    LogItAll("FormResize");
    FitButtonBar();
    // Centres the banner: a 468 wide picture in a 632 wide panel goes to 316 - 234 = 82. A picture
    // wider than the panel gets a negative position and is cut equally on both sides.
    ad_image->move(AdPanel->width() / 2 - ad_image->width() / 2, ad_image->y());
    user_list->viewport()->update();
}

void TChatExample::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    FormResize();
}

// Ends everything that could still call back into the window: the event filter, the waiting sends,
// the certificate download and the deferred calls. The callbacks carry a bare pointer to the
// window, so they must be withdrawn before it is freed.
void TChatExample::FormDestroy() {
    // The controls' last events (focus, hiding) come after this class is gone.
    delete line_filter_;
    line_filter_ = nullptr;
    log("Deleting users");
    ClearUsers();
    ClearMessages();
    WithdrawSends();
    encrypt_download_cert_cancel_callback(&TChatExample::DownloadCertificateDone, this);
    // Every deferred call still queued goes; one already taken out of the
    // queue for running finds its window gone through its guard.
    for (const soon_call& c : soon_calls_) {
        // A successful cancel means the queue has let go of the guard, so it is deleted here.
        // Otherwise the guard is about to run and will delete itself; deleting it here too would
        // free it twice, so only its window is cleared.
        if (TLogin::MakeCallSoonCancel(&chat_detail::SoonGuard::Run, c.guard, c.argument)) delete c.guard;
        else c.guard->window.clear();
    }
    soon_calls_.clear();
}

void TChatExample::LogItAll(const std::string& where) {
    LogDebug("*** At %s Left=%d Width=%d ws=%d", where.c_str(), x(), width(), StateOf(this));
    LogDebug("FocusCheck->Left=%d Width=%d", FocusCheck ? FocusCheck->x() : 0, FocusCheck ? FocusCheck->width() : 0);
    LogDebug("TopPanel->Left=%d Width=%d", TopPanel ? TopPanel->x() : 0, TopPanel ? TopPanel->width() : 0);
}

// Derives the reconnect button from two fields: hidden while connected, shown and enabled after a
// loss, shown but disabled while an attempt is running. Call it after every change to either
// field.
void TChatExample::FileMenuItems() {
    log("Getting the menu items/reconnect button caption");
    TMain::GetFileMenuItems(File1);
    SetCaption(RefreshButton, alang_get("Reconnect"));
    if (connected) {
        RefreshButton->setEnabled(false);
        ReconnectButtonPanel->hide();
    } else {
        RefreshButton->setEnabled(!reconnecting);
        ReconnectButtonPanel->show();
    }
    // Last, so that the send area is laid out with the reconnect button already shown or hidden.
    DoCaptions();
}

void TChatExample::RefreshButtonClick() { ReconnectExecute(); }

// While connected this refreshes just this room; after a loss it reconnects the whole host, not
// the single room. Without a main window it does nothing.
void TChatExample::ReconnectExecute() {
    ui::TMainForm* m = ui::Main();
    if (!m) return;
    if (connected) m->RefreshGroupNow(hid, gid);
    else m->ReconnectOn(hid);
}

void TChatExample::ReconnectToGroup() {
    ui::TMainForm* m = ui::Main();
    if (connected) {
        if (m) m->RefreshGroupNow(hid, gid);
        return;
    }
    // Set before FileMenuItems at the end, which then disables the button so that the user cannot
    // start a second attempt.
    reconnecting = true;
    StatusText(status, alang_get("Reconnecting..."));
    StatusText2(status, "");
    if (m) m->GroupListen(hid, gid, nullptr);
    FileMenuItems();
}

// Unlike SetConnected(false), this does not return early when the room is already disconnected. A
// failed attempt to reconnect therefore also clears reconnecting, enables the button again and
// shows the new reason.
void TChatExample::ChatFailure(const std::string& reason) {
    log("Failure : " + reason);
    StatusText(status, LangAnsiStringf("Lost Connection to %s Server", CProgramName()));
    StatusText2(status, reason);
    connected = 0;
    reconnecting = false;
    SetMessageEnabledState(false);
    FileMenuItems();
    TMain_Menu::AddReconnectMessageOnHid(hid, reason);
}

void TChatExample::SetConnected(bool on) {
    // A call that changes nothing stops here. A new window starts with connected at 1, so
    // SetConnected(true) on it leaves the message state and the status texts alone.
    if ((connected != 0) == on) return;
    connected = on ? 1 : 0;
    if (on) {
        SetMessageEnabledState(true);
        // The texts are cleared only on connecting; on a disconnect they stay, so the user can
        // still read what was last reported.
        StatusText(status, "");
        StatusText2(status, "");
    } else {
        SetMessageEnabledState(false);
    }
    FileMenuItems();
}

void TChatExample::SetCanMod(bool on) { ModifyChatRoom1->setEnabled(on); }
void TChatExample::SetCanModerate(bool on) { can_moderate = on; }
void TChatExample::SetCanAdd(bool on) { can_add = on; }
void TChatExample::SetCanPost(bool) {}

void TChatExample::SetIntro(const std::string& text) {
    // The texts are the room's own: only their lengths reach the log.
    LogStep("SetIntro(%zu) was(%zu)", text.size(), intro.size());
    // An unchanged intro ends here, which spares adding all messages again.
    if (text == intro) return;
    intro = text;
    LogStep("Chat-SetIntro()");
    ReAddMessages();
}

void TChatExample::SavePrefs() {
    LogDebug("chat saveprefs %d,%d state %d", width(), height(), StateOf(this));
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!block) return;
    // Saved for docked windows too, since the width of the users box does not depend on where the
    // window sits.
    block->chat_users_width = UsersBox->width();
    ui::TMain_MenuForm* main = Main_MenuExists() ? Main_Menu() : nullptr;
    const bool docked = main && main->DockPages && main->DockPages->IsDocked(this);
    // A docked window has the place and size of its page, and saving those would overwrite the
    // floating window's own.
    if (!docked) TMain::SaveWinInfo(this, block->chat_window);
}

std::string TChatExample::FocusMessage() const {
    return LangAnsiStringf("Something said in chat room %s", title.c_str());
}

void TChatExample::CallSoon(SoonMethod method, int argument) {
    auto* guard = new chat_detail::SoonGuard(this, method);
    // The entry is recorded before the call is queued, so Run finds it to remove. The argument is
    // kept because FormDestroy needs the same method, guard and argument to cancel the call.
    soon_calls_.push_back({guard, argument});
    TLogin::MakeCallSoonDo(&chat_detail::SoonGuard::Run, guard, argument, __FILE__, __LINE__);
}

}  // namespace cl
