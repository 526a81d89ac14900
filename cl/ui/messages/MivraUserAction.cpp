#include "ui/messages/MivraUserAction.h"

#include "core/address.h"
#include "core/asked_friends.h"
#include "core/compose.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/im_details.h"
#include "core/im_recipients.h"
#include "core/im_window.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_display.h"
#include "core/message_arrival.h"
#include "core/message_cleanup.h"
#include "core/message_status.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/records.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/scrollpage.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/headerlist.h"
#include "forms/layout.h"
#include "forms/lang_forms.h"
#include "forms/menustyle.h"
#include "forms/menu_guard.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/FriendRows.h"
#include "ui/main/MivraMainHelp.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "ui/common/LocalDrafts.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/search/mivrafts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <fstream>

namespace cl::ui {

namespace {

std::string T(const char* english) { return alang_get(english); }
QString Q(const std::string& s) { return QStr(s); }
std::string S(const QString& s) { return StdStr(s); }

const char* const kUnits[] = {"Minutes", "Hours", "Days", "Weeks"};

template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A panel of a label and its field, hidden until shown.
QWidget* HiddenRow(const char* name, QLabel* label, QWidget* field, int field_stretch) {
    auto* panel = Named(new QWidget, name);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(field, field_stretch);
    panel->hide();
    return panel;
}

}  // namespace

TUserActionWindow::TUserActionWindow(QWidget* owner) : TUser_Action(owner), retry([this] { SendMessageNow(); }) {
    setObjectName("User_Action");
    setWindowTitle("User Action");
    HelpContext = 1800;
    KeyPreview = true;
    SetClientSize(630, 368);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    MainTab = Named(new QTabWidget(this), "MainTab");
    status = MakeControl<IStatusBar>(this, "status", 0, 349, 630, 19);
    MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
    top->setMenuBar(MainMenu1);
    File1 = Named(MainMenu1->addMenu(""), "File1");
    Edit1 = Named(MainMenu1->addMenu(""), "Edit1");
    Action1 = Named(MainMenu1->addMenu(""), "Action1");
    Send1 = Named(Action1->addAction(""), "Send1");
    connect(Send1, &QAction::triggered, this, [this] { SendMessage(); });
    View1 = Named(MainMenu1->addMenu(""), "View1");
    SaveDraft1 = Named(Action1->addAction(""), "SaveDraft1");
    SaveDraft1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(SaveDraft1, &QAction::triggered, this, [this] { SaveDraft(); });
    ShowSubjectMenu = Named(View1->addAction(""), "ShowSubjectMenu");
    ShowSubjectMenu->setCheckable(true);
    ShowSubjectMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(ShowSubjectMenu, &QAction::triggered, this, [this] { ShowSubject(!SubjectPanel->isVisibleTo(this)); });
    ShowSubjectNewMenu = Named(View1->addAction(""), "ShowSubjectNewMenu");
    ShowSubjectEmailMenu = Named(View1->addAction(""), "ShowSubjectEmailMenu");
    for (auto [item, pref] : {std::pair{ShowSubjectNewMenu, &TPreferences::show_subject_for_all_new_messages},
                              {ShowSubjectEmailMenu, &TPreferences::show_subject_for_new_email_messages}}) {
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [pref] {
            Prefs().*pref = Prefs().*pref ? 0 : 1;
            Prefs().ServerSavePrefs();
        });
    }
    // The check marks follow the preferences each time the menu opens.
    connect(View1, &QMenu::aboutToShow, this, [this] {
        ShowSubjectNewMenu->setChecked(Prefs().show_subject_for_all_new_messages);
        ShowSubjectEmailMenu->setChecked(Prefs().show_subject_for_new_email_messages);
    });
    MakeEncryptionMenu();
    Windows1 = Named(MainMenu1->addMenu(""), "Windows1");
    Help1 = Named(MainMenu1->addMenu(""), "Help1");
    top->addWidget(MainTab, 1);
    status->setFixedHeight(19);
    top->addWidget(status);

    SendMessageTab = Named(new QWidget, "SendMessageTab");
    auto* send_col = new QVBoxLayout(SendMessageTab);
    BroadcastBox = Named(new QWidget, "BroadcastBox");
    auto* broadcast_row = new QHBoxLayout(BroadcastBox);
    broadcast_row->setContentsMargins(0, 0, 0, 0);
    BroadcastLabel = Named(new QLabel, "BroadcastLabel");
    b_type = Named(new QComboBox, "b_type");
    broadcast_row->addWidget(BroadcastLabel);
    broadcast_row->addWidget(b_type, 1);
    BroadcastBox->hide();
    send_col->addWidget(BroadcastBox);
    auto* to_row = new QHBoxLayout;
    ToLabel = Named(new QLabel, "ToLabel");
    MessageTo = Named(new QLineEdit, "MessageTo");
    AddFriendButton = Named(new QPushButton, "AddFriendButton");
    to_row->addWidget(ToLabel);
    to_row->addWidget(MessageTo, 1);
    to_row->addWidget(AddFriendButton);
    send_col->addLayout(to_row);
    SubjectLabel = Named(new QLabel, "SubjectLabel");
    Subject = Named(new QLineEdit, "Subject");
    SubjectPanel = HiddenRow("SubjectPanel", SubjectLabel, Subject, 1);
    send_col->addWidget(SubjectPanel);

    MessageTabs = Named(new QTabWidget, "MessageTabs");
    MessageTab = Named(new QWidget, "MessageTab");
    send_text = Named(new QPlainTextEdit, "send_text");
    (new QVBoxLayout(MessageTab))->addWidget(send_text);
    AttachTab = Named(new QWidget, "AttachTab");
    auto* attach_col = new QVBoxLayout(AttachTab);
    auto* attach_row = new QHBoxLayout;
    attach_name = Named(new QLineEdit, "attach_name");
    attach_browse = Named(new QPushButton, "attach_browse");
    attach_row->addWidget(attach_name, 1);
    attach_row->addWidget(attach_browse);
    attach_col->addLayout(attach_row);
    Attachments = Named(new IListBox, "Attachments");
    attach_col->addWidget(Attachments, 1);
    ReminderTab = Named(new QWidget, "ReminderTab");
    auto* rem = new QVBoxLayout(ReminderTab);
    SendNowRadio = Named(new QRadioButton, "SendNowRadio");
    SendNowRadio->setChecked(true);
    rem->addWidget(SendNowRadio);
    auto* in_row = new QHBoxLayout;
    SendInRadio = Named(new QRadioButton, "SendInRadio");
    RemindIn = Named(new QLineEdit, "RemindIn");
    RemindInUnits = Named(new QComboBox, "RemindInUnits");
    in_row->addWidget(SendInRadio);
    in_row->addWidget(RemindIn);
    in_row->addWidget(RemindInUnits);
    rem->addLayout(in_row);
    auto* at_row = new QHBoxLayout;
    SendAtRadio = Named(new QRadioButton, "SendAtRadio");
    f_time = Named(new QLineEdit, "f_time");
    f_date = Named(new QComboBox, "f_date");
    for (int d = 1; d <= 31; d++) f_date->addItem(QString::number(d));
    f_mon = Named(new QComboBox, "f_mon");
    f_year = Named(new QComboBox, "f_year");
    at_row->addWidget(SendAtRadio);
    at_row->addWidget(f_time);
    OnLabel = Named(new QLabel, "OnLabel");
    at_row->addWidget(OnLabel);
    at_row->addWidget(f_date);
    at_row->addWidget(f_mon);
    at_row->addWidget(f_year);
    rem->addLayout(at_row);
    auto* repeat_row = new QHBoxLayout;
    RemindRepeatCheck = Named(new QCheckBox, "RemindRepeatCheck");
    RemindRepeat = Named(new QLineEdit, "RemindRepeat");
    RemindRepeatUnits = Named(new QComboBox, "RemindRepeatUnits");
    repeat_row->addWidget(RemindRepeatCheck);
    repeat_row->addWidget(RemindRepeat);
    repeat_row->addWidget(RemindRepeatUnits);
    rem->addLayout(repeat_row);
    ReminderOnlineOnly = Named(new QCheckBox, "ReminderOnlineOnly");
    for (QLineEdit* e : {RemindIn, f_time, RemindRepeat}) e->setFixedWidth(60);
    for (QHBoxLayout* row : {in_row, at_row, repeat_row}) row->addStretch(1);
    rem->addWidget(ReminderOnlineOnly);
    RemindInterpretation = Named(new QLabel, "RemindInterpretation");
    // Set as the reminder's fields change: it wraps rather than widen the window past the screen.
    RemindInterpretation->setWordWrap(true);
    rem->addWidget(RemindInterpretation);
    rem->addStretch(1);
    ILabel1 = Named(new QLabel, "ILabel1");
    ILabel1->setWordWrap(true);
    rem->addWidget(ILabel1);
    for (QComboBox* units : {RemindInUnits, RemindRepeatUnits})
        for (const char* u : kUnits) units->addItem(u);
    MessageTabs->addTab(MessageTab, "");
    MessageTabs->addTab(AttachTab, "");
    MessageTabs->addTab(ReminderTab, "");
    send_col->addWidget(MessageTabs, 1);

    auto* bottom = new QHBoxLayout;
    SendButton = Named(new QPushButton, "SendButton");
    SendButton2 = Named(new QPushButton, "SendButton2");
    PriorityLabel = Named(new QLabel, "PriorityLabel");
    Priority = Named(new QComboBox, "Priority");
    DeleteOriginal = Named(new ICheckBox, "DeleteOriginal");
    // Its caption takes lines where the window is narrower than the row.
    DeleteOriginal->WrapInLayout();
    DeleteOriginal->hide();
    ViewOriginalButton = Named(new QPushButton, "ViewOriginalButton");
    ViewOriginalButton->hide();
    SaveDrafIButton = Named(new QPushButton, "SaveDrafIButton");
    bottom->addWidget(SendButton);
    bottom->addWidget(SendButton2);
    Label1 = Named(new QLabel, "Label1");
    to_filter = Named(new QComboBox, "to_filter");
    FilterPanel = HiddenRow("FilterPanel", Label1, to_filter, 0);
    bottom->addWidget(FilterPanel);
    bottom->addWidget(DeleteOriginal);
    bottom->addStretch(1);
    // At the right of the row, or of a row of their own below it (FitBottomRow).
    bottom_end = new QHBoxLayout;
    bottom_end->addStretch(1);
    bottom_end->addWidget(ViewOriginalButton);
    bottom_end->addWidget(SaveDrafIButton);
    bottom_end->addWidget(PriorityLabel);
    bottom_end->addWidget(Priority);
    bottom->addLayout(bottom_end);
    send_col->addLayout(bottom);
    bottom_row = bottom;
    send_column = send_col;
    MainTab->addTab(SendMessageTab, "");

    UserDetailstab = Named(new QWidget, "UserDetailstab");
    auto* details_col = new QVBoxLayout(UserDetailstab);
    DetailsAndButtons = Named(new QWidget, "DetailsAndButtons");
    auto* details_box = new QVBoxLayout(DetailsAndButtons);
    details_box->setContentsMargins(0, 0, 0, 0);
    ButtonsPanel = Named(new QWidget, "ButtonsPanel");
    auto* buttons_row = new QHBoxLayout(ButtonsPanel);
    buttons_row->setContentsMargins(0, 0, 0, 0);
    GetDetailsButton = Named(new QPushButton, "GetDetailsButton");
    ToDoButton = Named(new QPushButton, "ToDoButton");
    ToDoButton->hide();
    buttons_row->addWidget(GetDetailsButton);
    buttons_row->addWidget(ToDoButton);
    buttons_row->addStretch(1);
    details_box->addWidget(ButtonsPanel);
    InfoBox = Named(new QGroupBox, "InfoBox");
    DetailsList = Named(new IListBox, "DetailsList");
    DetailsList->OnDrawItem = [this](QPainter& c, int line, const QRect& r, bool selected) {
        HeadersListBoxDrawItem(DetailsList, c, line, r, selected);
    };
    (new QVBoxLayout(InfoBox))->addWidget(DetailsList);
    details_box->addWidget(InfoBox, 1);
    details_col->addWidget(DetailsAndButtons, 1);
    MainTab->addTab(UserDetailstab, "");
    TalkButton = Named(new QPushButton, "TalkButton");
    MainTab->setCornerWidget(TalkButton, Qt::TopRightCorner);
    MakeChatMode();

    connect(SaveDrafIButton, &QPushButton::clicked, this, [this] { SaveDraft(); });
    connect(ViewOriginalButton, &QPushButton::clicked, this, [this] { ViewOriginalButtonClick(); });
    NoDefaultButtons({AddFriendButton, SendButton, SendButton2, attach_browse, GetDetailsButton, TalkButton,
                      SaveDrafIButton, ViewOriginalButton});
    connect(SendButton, &QPushButton::clicked, this, [this] { SendButtonClick(false); });
    connect(SendButton2, &QPushButton::clicked, this, [this] { SendButtonClick(true); });
    connect(TalkButton, &QPushButton::clicked, this, [this] { TalkButtonClick(); });
    connect(ToDoButton, &QPushButton::clicked, this, [this] { TMain::ViewToDo(status, to.hid, to.uid); });
    connect(GetDetailsButton, &QPushButton::clicked, this, [this] { RefreshDetails(); });
    connect(MainTab, &QTabWidget::currentChanged, this, [this] { MainTabChange(); });
    connect(DetailsList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { DetailsDoubleClick(i); });
    auto edited = [this] {
        if (text_setting_) return;
        SetChangesMade(true);
        retry.Cancel();
    };
    connect(send_text, &QPlainTextEdit::textChanged, this, [this, edited] {
        edited();
        if (!text_setting_) MessageSetReadCheck();
    });
    connect(Subject, &QLineEdit::textEdited, this, edited);
    connect(MessageTo, &QLineEdit::textEdited, this, [this, edited] {
        edited();
        RecipientsChanged();
        if (!MessageTo->text().isEmpty()) return;
        // No recipient: nothing to show details or contact actions for.
        TalkButton->hide();
        MainTab->setTabVisible(MainTab->indexOf(UserDetailstab), false);
    });
    // Every change on the Reminder sheet explains itself again (all controls exist by now).
    auto update = [this] { RemindInUpdate(); };
    for (QLineEdit* e : {RemindIn, f_time, RemindRepeat}) connect(e, &QLineEdit::textChanged, this, update);
    for (QComboBox* c : {RemindInUnits, f_date, f_mon, f_year, RemindRepeatUnits})
        connect(c, &QComboBox::currentIndexChanged, this, update);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{SendNowRadio, SendInRadio, SendAtRadio,
                                                                      RemindRepeatCheck})
        connect(b, &QAbstractButton::toggled, this, update);
    send_text->installEventFilter(this);
    send_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(send_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        log("send_text mouse down");
        if (TLoginForm* login = Login()) login->MemoPopup(send_text, send_text->mapToGlobal(at));
    });
    MessageTabs->tabBar()->installEventFilter(this);
    attach_name->installEventFilter(this);
    SendButton->installEventFilter(this);
    MessageTo->installEventFilter(this);
    Subject->installEventFilter(this);
    MainTab->tabBar()->installEventFilter(this);
    AddFriendButton->installEventFilter(this);
    SendButton2->installEventFilter(this);
    attach_box = new DAttachmentsBox(this, status, AttachTab, Attachments, attach_name, attach_browse);
    attach_box->ctrl_enter_flag = &Prefs().send_message_on_ctrl_s;
    attach_box->OnSend = [this] { SendMessage(); };
    attach_box->OnEmptyEnter = [this] {
        MessageTabs->setCurrentWidget(MessageTab);
        send_text->setFocus();
    };
    attach_box->OnChangesMade = [this](bool flag) {
        attachments = attach_box->Files();
        SetChangesMade(flag);
        CheckChatModeButton();
    };
    setAcceptDrops(true);
    installEventFilter(this);

    SetChangesMade(false);
    // FormCreate.
    window_number = NextWindowNumber();
    SetSizeable(true);
    TMain::RegisterStatus(status);
    DoLang(true);
    AddStayOnTopSystemMenu(this);
    client_mid = CreateClientSideMessageID();
    log("*** USER_ACTION DragAccept Set");
    OnActivate = [this] { FormActivate(); };
    OnShow = [this] {
        log("Showing user action");
        shown_ = true;
        if (MessageTo->text().isEmpty() && Prefs().show_subject_for_all_new_messages) ShowSubject(true);
        remind_in_setting r = SetRemindInControls(Prefs().remind_in);
        RemindIn->setText(Q(r.number));
        RemindInUnits->setCurrentIndex(r.unit);
        RemindRepeat->setText("7");
        RemindRepeatUnits->setCurrentIndex(2);
        FocusDefault();
        // One before the end, as the window always placed it; an empty text keeps 0.
        QTextCursor caret = send_text->textCursor();
        caret.setPosition(std::max(static_cast<int>(send_text->toPlainText().size()) - 1, 0));
        send_text->setTextCursor(caret);
        // What showing put in its rows (the subject) counts too, once they are laid out.
        QTimer::singleShot(0, this, [this] { FitBottomRow(); });
    };
}

TUserActionWindow::~TUserActionWindow() {
    if (TUserSearch* search = UserSearchWindow(); search && search->user_action == this) search->SetUserAction(nullptr);
    retry.Cancel();
    SavePrefs();
    if (TMainForm* main = Main(); main && main->cons) main->cons->CancelStatusWithParent(status, false);
    if (TMainForm* main = Main(); main && main->cons) {
        main->cons->CancelConnectionWithCallback({&SendReply, this}, false);
        main->cons->CancelConnectionWithCallback({&DetailsReply, this}, false);
        main->cons->CancelConnectionWithCallback({&DownloadRecipientCertificateCallback, this}, false);
        main->cons->CancelConnectionWithCallback({&DownloadUGroupMembersCallback, this}, false);
    }
    TLogin::MakeCallSoonCancel(&TUserActionWindow::SendMessageContinueSoon, this, 0);
    if (TMainForm* main = Main(); main && main->cons)
        main->cons->CancelConnectionWithCallback({&SendSayingCallback, this}, false);
    text_file.Forget();
}

void TUserActionWindow::log(const std::string& text) { LogDebug("USER_ACTION:%s", text.c_str()); }

void TUserActionWindow::ClearAll() {
    TUser_Action::ClearAll();
    delete_original = false;
    text_setting_ = true;
    send_text->clear();
    text_setting_ = false;
    Attachments->clear();
    attach_name->clear();
    attach_box->UpdateAttachCaption();
    SetChangesMade(false);
}

void TUserActionWindow::SetUser(const user& u) {
    to = u;
    to_ugroup = false;
    // An address goes by its name and address together, which the "To:" field names.
    if (u.uid == kEmailUid) {
        to.display = CombineDisplayAndEmail(u.display, u.email);
        to.email.clear();
    }
    MessageTo->setText(Q(to.display));
    TalkButton->setText(Q(T("User Options >>")));
    TalkButton->setEnabled(true);
    // An address with neither name nor address has no one to act on.
    TalkButton->setVisible(u.uid != kEmailUid || !u.display.empty() || !u.email.empty());
    const bool details = ShowDetailsTab(u, TMain_Menu::IsFriend(u));
    MainTab->setTabVisible(MainTab->indexOf(UserDetailstab), details);
    // An address has no details of its own on the server.
    InfoBox->setVisible(u.uid != kEmailUid);
    GetDetailsButton->setVisible(u.uid != kEmailUid);
    FilterPanel->hide();
    GetCaption();
    GeIButtonCaptions();
    if (details && !RedrawFriendStatus()) {
        SetDetailsCaption("");
        if (Prefs().fetch_details) {
            details_loaded = true;
            RefreshDetails();
        }
    }
    if ((u.uid == kEmailUid && IsEmailAddress(to.display) && Prefs().show_subject_for_new_email_messages) ||
        Prefs().show_subject_for_all_new_messages)
        ShowSubject(true);
}

void TUserActionWindow::SetDetailsCaption(const std::string& status) {
    std::string caption = to.display;
    if (to.uid != kEmailUid) caption += ": " + T("Details");
    if (!status.empty()) caption += " (" + T("Status") + ": " + status + ")";
    MainTab->setTabText(MainTab->indexOf(UserDetailstab), Q(caption));
}

bool TUserActionWindow::RedrawFriendStatus() {
    const user* f = TMain_Menu::FindFriend(to);
    if (!f || f->uid == 0) return false;
    std::string caption = f->display;
    if (!IsEmailUser(*f)) caption += ": " + T("Details");
    caption += " (" + T("Status") + ": " + StateName(f->state);
    if (!f->state_message.empty()) caption += " (" + f->state_message + ")";
    int seconds = 0;
    caption += LastOnlineText(*f, seconds) + ")";
    const int tab = MainTab->indexOf(UserDetailstab);
    if (S(MainTab->tabText(tab)) != caption) MainTab->setTabText(tab, Q(caption));
    return true;
}

void TUserActionWindow::MainTabPopup() {
    PopupClear();
    PopupAddPrefCheckOption(T("Redraw state of friends every second if it has changed"),
                            &Prefs().refresh_user_states_in_messages);
    PopupAddPrefCheckOption(T("Fetch state for non-friends from server when opening new composition window"),
                            &Prefs().fetch_details);
    PopupShow2();
}

void TUserActionWindow::SetUgroup(const user& u, int index) {
    to = u;
    to.is_user_group = true;
    to_ugroup = true;
    MessageTo->setText(Q(u.display));
    GetCaption();
    TalkButton->setText(Q(LangAnsiStringf("Members of \"%s\"", u.display.c_str())));
    TalkButton->setVisible(true);
    MainTab->setTabVisible(MainTab->indexOf(UserDetailstab), false);
    GetDetailsButton->hide();
    ShowFilterPanel(index);
}

void TUserActionWindow::ShowFilterPanel(int index) {
    const std::vector<std::string> names = FilterNames(Controller().to_filter_list);
    FilterPanel->show();
    to_filter->clear();
    for (const std::string& n : names) to_filter->addItem(Q(n));
    filter_index = index;  // as the opener gave it; the list selects it clamped
    to_filter->setCurrentIndex(ClampFilterIndex(index, static_cast<int>(names.size())));
    GeIButtonCaptions();
    RemindInUpdate();
}

bool TUserActionWindow::ShowFilterPopup() const {
    return !FilterPanel->isHidden() && Prefs().user_group_popup_send_options;
}

bool TUserActionWindow::FilterPopupOptionsCheck(bool low, Qt::MouseButton button) {
    if (!FilterPopupApplies(!FilterPanel->isHidden(), Prefs().user_group_popup_send_options,
                            button == Qt::RightButton ? 1 : 0))
        return false;
    PopupClear();
    std::vector<std::string> names;
    for (int i = 0; i < to_filter->count(); i++) names.push_back(S(to_filter->itemText(i)));
    for (const filter_popup_item& item : FilterPopupItems(names, to_filter->currentIndex(), low)) {
        switch (item.kind) {
            case filter_popup_item::kItem:
                PopupAddOption(item.caption, [this](MMenuItem* s) { ToFilterPopupClick(s ? s->Tag : 0); })->Tag =
                    item.tag;
                break;
            case filter_popup_item::kSeparator: PopupAddSpace(); break;
            case filter_popup_item::kPreference:
                PopupAddPrefCheckOption(item.caption, &Prefs().user_group_popup_send_options, [this](MMenuItem* s) {
                    TLogin::TrayChangePref()(s);
                    GeIButtonCaptions();
                });
                break;
        }
    }
    PopupShow2();
    return true;
}

void TUserActionWindow::ToFilterPopupClick(int tag) {
    const filter_click c = cl::ToFilterPopupClick(tag, to_filter->count());
    if (!c.send) return;
    if (c.low_priority) Priority->setCurrentIndex(0);
    if (c.filter_index >= 0) to_filter->setCurrentIndex(c.filter_index);
    SendMessage();
}

void TUserActionWindow::SendButtonClick(bool low) {
    // While the pop-up takes the clicks, the press has shown it.
    if (ShowFilterPopup()) return;
    if (low) Priority->setCurrentIndex(0);
    SendMessage();
}

void TUserActionWindow::GeIButtonCaptions() {
    send_button_captions c = SendButtonCaptions(Prefs().send_message_on_ctrl_s, ShowFilterPopup());
    SendButton->setText(Q(c.send));
    SendButton2->setText(Q(c.send_low));
    FitBottomRow();
}

// The window no wider than the work area where its rows can give way: the
// reminder's online-only check box takes its caption in lines, then the
// draft and the priority take a row of their own below the send buttons.
// The window's rows: on the window, or on the page that scrolls them while
// the window is smaller than their least.
const QLayout* TUserActionWindow::RowsLayout() const {
    if (const ScrollPage* page = ScrollPage::Of(this); page && page->Body()) return page->Body()->layout();
    return layout();
}

void TUserActionWindow::FitBottomRow() {
    if (!bottom_end || !bottom_row || !send_column) return;
    auto place = [this](bool below) {
        QBoxLayout* into = below ? static_cast<QBoxLayout*>(send_column) : bottom_row;
        if (bottom_end->parent() == into) return;
        if (auto* from = qobject_cast<QBoxLayout*>(bottom_end->parent())) from->removeItem(bottom_end);
        bottom_end->setParent(nullptr);
        into->addLayout(bottom_end);
    };
    const TRect area = GetDesktopDimensions();
    const QMargins frame = WindowFrame(this);
    const int room = area.Right - area.Left - frame.left() - frame.right();
    // What the window's least width runs past the room, its rows as they stand.
    // Measured without laying the window out: its layout, activated with the
    // row in one line, grew the window to that row's least and a fit took it
    // back, so the window's width flipped with each measure.
    auto over = [this, room] {
        // The pages' layouts hand their new least sizes up as posted requests.
        for (int i = 0; i < 8; i++)
            for (QWidget* child : findChildren<QWidget*>())
                QCoreApplication::sendPostedEvents(child, QEvent::LayoutRequest);
        const QLayout* rows = RowsLayout();
        return (rows ? rows->totalMinimumSize().width() : minimumSizeHint().width()) - room;
    };
    place(false);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ReminderOnlineOnly, ViewOriginalButton, SaveDrafIButton})
        BreakCaption(b, QWIDGETSIZE_MAX);
    // The reminder's online-only check box first, its caption in lines.
    if (const int by = over(); by > 0) BreakCaption(ReminderOnlineOnly, ReminderOnlineOnly->sizeHint().width() - by);
    if (over() > 0) place(true);
    // On their own row and still too wide: the buttons' captions in lines.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ViewOriginalButton, SaveDrafIButton})
        if (const int by = over(); by > 0 && !b->isHidden()) BreakCaption(b, b->sizeHint().width() - by);
    FitShownToArea();
}

void TUserActionWindow::FitShownToArea() {
    if (!isVisible() || isMaximized()) return;
    const TRect area = GetDesktopDimensions();
    const QMargins frame = WindowFrame(this);
    const int room = area.Right - area.Left - frame.left() - frame.right();
    if (width() > room && minimumWidth() <= room) FitToDesktop2(this);
    // As high as its rows now take, as far as the area holds it: a least that
    // once gave way to the area no longer follows the rows by itself, and
    // the chat mode's boxes taking their captions in lines squeezed the rows.
    const QLayout* rows = RowsLayout();
    const int least = rows ? rows->totalMinimumSize().height() : 0;
    const int high = area.Bottom - area.Top - frame.top() - frame.bottom();
    if (height() < least && height() < high) resize(width(), std::min(least, high));
}

void TUserActionWindow::AddFriendButtonMouseDown(Qt::KeyboardModifiers shift, const QPoint& at) {
    if (TMain_Menu::Friends().empty() && TMain_Menu::UGroups().empty()) return;
    PopupClear();
    const ClickHandler on_friend = [this](MMenuItem* s) { AddFriendRecipient(s); };
    const ClickHandler on_ugroup = [this](MMenuItem* s) { AddUGroupRecipient(s); };
    const ClickHandler on_find = [this](MMenuItem*) { AddFindUser(); };
    TMain_Menu::AddFriendsPopupEntries(nullptr, nullptr, shift & Qt::ShiftModifier, shift & Qt::ControlModifier,
                                       shift & Qt::AltModifier, on_friend, &on_ugroup, nullptr, &on_find, false,
                                       false, false, "");
    PopupShow(AddFriendButton, at.x(), at.y());
}

void TUserActionWindow::AppendRecipientName(const std::string& name) {
    std::string text = S(MessageTo->text());
    if (!text.empty()) text += ", ";
    MessageTo->setText(Q(text + name));
    SetChangesMade(true);
    retry.Cancel();
    RecipientsChanged();
}

void TUserActionWindow::AddFriendRecipient(MMenuItem* item) {
    const std::vector<user>& friends = TMain_Menu::Friends();
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(friends.size())) return;
    AppendRecipientName(friends[static_cast<std::size_t>(item->Tag)].display);
    send_text->setFocus();
}

void TUserActionWindow::AddUGroupRecipient(MMenuItem* item) {
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(groups.size())) return;
    AppendRecipientName(groups[static_cast<std::size_t>(item->Tag)].name);
    if (FilterPanel->isHidden()) ShowFilterPanel(Main() ? Main()->GetDefaultFilterIndex() : TMain::GetDefaultFilterIndex());
}

void TUserActionWindow::AddFindUser() {
    // Bound before it opens, so that chosen users become recipients here.
    if (TUserSearch* search = TMain_Menu::MakeUserSearch()) search->SetUserAction(this);
    TMain_Menu::OpenUserSearch();
}

void TUserActionWindow::RecipientsChanged() {
    GetCaption();
    if (!chat_mode) return;
    // Another participant class may hold other typing choices.
    FillShowTypingCheckboxes();
    SetSayingText(S(chat_send_text->toPlainText()));
}

bool TUserActionWindow::AddRecipient(const user& u) {
    std::string text = S(MessageTo->text());
    if (!cl::AddRecipient(text, recipients, u)) return false;
    MessageTo->setText(Q(text));
    SetChangesMade(true);
    RecipientsChanged();
    return true;
}

void TUserActionWindow::TalkButtonClick() {
    if (to.is_user_group) {
        TMain::OpenUGroupDetailsWindow(to.hid, to.uid, to.display, 0);
        return;
    }
    int x = 0, y = 0;
    GetRelativeMousePos(TalkButton, x, y);
    UserPopup(to, status, TalkButton, x, y);
}

void TUserActionWindow::FormActivate() {
    DoMenus();
    GeIButtonCaptions();
    send_text->setTabChangesFocus(!Prefs().allow_tabs);
    TMain_Menu::RemoveFocusChatMessage(-1, window_number, 0, FocusMessage(S(MessageTo->text())));
}

void TUserActionWindow::SetAdditionalRecipients(const std::vector<user>& users) {
    std::string text = S(MessageTo->text());
    cl::SetAdditionalRecipients(text, recipients, to, users);
    MessageTo->setText(Q(text));
    RecipientsChanged();
}

std::string TUserActionWindow::SetAttachments(const std::vector<std::string>& files) {
    std::string failed = attach_box->SetAttachments(files);
    attachments = attach_box->Files();
    return failed;
}

void TUserActionWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Files from the shell join the list; anything else is taken and dropped unused.
    if (!e->mimeData()->hasUrls()) log("OnDragOver");
    e->acceptProposedAction();
}

void TUserActionWindow::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    if (!e->mimeData()->hasUrls()) {
        log("DragDrop");
        return;
    }
    log("TUser_Action::WMDROPFILES()");
    attach_box->WMDropFiles(GetDragDropFiles(e->mimeData()));
    attachments = attach_box->Files();
    if (chat_mode) SwitchChatMode();
}

void TUserActionWindow::SetMessageText(const std::string& t) {
    const std::string& signature = Prefs().message_signature;
    text = FixLF(t) + (signature.empty() ? "" : "\r\n" + signature);
    text_setting_ = true;
    send_text->setPlainText(Q(text));
    text_setting_ = false;
    SetChangesMade(false);
}

void TUserActionWindow::SetMessage(const message& m, bool delete_orig, bool fwd) {
    log("sm1");
    message copy = m;
    const std::string body = TMain_Menu::GetMessageDataP(copy, false);
    log("sm2");
    is_forward = forward = fwd;
    loaded = m;
    if (m.mid > 0 && m.is_encrypted) {
        reply_encrypted = true;
        if (EncryptMessageMenu) EncryptMessageMenu->setChecked(true);
    }
    const TPreferences& p = Prefs();
    im_reply_prefs rp;
    rp.signature = p.message_signature;
    rp.reply_below = p.reply_below;
    rp.signature_below = p.signature_below_original;
    rp.quote_replies = p.quote_replies;
    rp.quote_gateway_replies = p.quote_gateway_replies;
    rp.quote_forward = p.quote_forward;
    const im_reply_text r = IMReplyText(m, body, fwd, IsSentMessage(m), OwnUser().display, rp);
    text_setting_ = true;
    if (!r.prepared) {
        text = r.text;
        send_text->setPlainText(Q(r.text));
        text_setting_ = false;
        SetChangesMade(false);
        return;
    }
    if (!m.subject.empty()) {
        Subject->setText(Q(IMReplySubject(m.subject, fwd)));
        ShowSubject(true);
        FocusDefault();
    }
    if (!body.empty() && m.subject.empty() && SubjectPanel->isVisibleTo(this)) ShowSubject(false);
    original_mid = m.mid;
    // Chat mode opens on the original when the list still holds it.
    if (TMain_Menu::GetMessageIndex(m.mid) >= 0) {
        chat_messages.push_back(m);
        QMetaObject::invokeMethod(this, [this] { DoDisplayMessages(); }, Qt::QueuedConnection);
    }
    ViewOriginalButton->setVisible(original_mid > 0);
    Priority->setCurrentIndex(!p.reply_maintain_priority ? 1 : m.priority < 0 ? 0 : m.priority > 0 ? 2 : 1);
    DeleteOriginal->show();
    delete_original = delete_orig;
    setting_checks = true;
    DeleteOriginal->setChecked(delete_orig);
    setting_checks = false;
    send_text->setPlainText(Q(r.text));
    text_setting_ = false;
    if (isVisible() && p.reply_below) {
        QTextCursor c = send_text->textCursor();
        c.setPosition(TextBoxPosition(r.text.substr(0, r.text.size() - r.after)));
        send_text->setTextCursor(c);
    }
    forward_attachments_mid = -1;
    if (fwd && m.mid > 0 && !m.attachments.empty()) SetForwardAttachments(m);
    SetChangesMade(false);
}

void TUserActionWindow::SetForwardAttachments(const message& m) {
    std::string names;
    for (const MessageAttachment& a : m.attachments) names += (names.empty() ? "" : ", ") + a.name;
    Attachments->clear();
    attachments.clear();
    Attachments->addItem(Q(names));
    forward_attachments = names;
    forward_attachments_mid = m.mid;
}

void TUserActionWindow::SetDraftMessage(const message& m) {
    draft = true;
    loaded = m;
    message copy = m;
    text_setting_ = true;
    send_text->setPlainText(Q(FixLF(TMain_Menu::GetMessageDataP(copy, false))));
    text_setting_ = false;
    draft_mid = m.mid;
    Priority->setCurrentIndex(m.priority < 0 ? 0 : m.priority > 0 ? 2 : 1);
    Attachments->clear();
    attachments.clear();
    if (!m.attachments.empty()) {
        if (!IsLocalDraft(m.mid)) {
            SetForwardAttachments(m);
        } else {
            // A local draft's files are read again from disk when it is sent.
            for (const MessageAttachment& a : m.attachments) Attachments->addItem(Q(a.name));
        }
    }
    MessageTo->setText(Q(m.to_display));
    GetCaption();
    if (!m.subject.empty()) {
        Subject->setText(Q(m.subject));
        ShowSubject(true);
    }
    SetChangesMade(false);
}

void TUserActionWindow::SaveDraft() {
    if (TMain_Menu::Connected()) {
        saving_draft = true;
        SendMessage();
        return;
    }
    if (SaveLocalDraft(status, draft_mid, [this] { return CreateDraftMessage(); })) SetChangesMade(false);
}

message TUserActionWindow::CreateDraftMessage() {
    if (!attach_name->text().isEmpty()) attach_box->AddAttachment();
    const std::vector<std::string> files = attach_box->Files();
    const std::time_t now = static_cast<std::time_t>(ClientNow());
    return IMDraftRecord(NextLocalDraftMid(), OwnUser(), now, MvLocalTime(now), S(MessageTo->text()),
                         S(Subject->text()), S(send_text->toPlainText()), files);
}

void TUserActionWindow::ViewOriginalButtonClick() {
    const int index = TMain_Menu::GetMessageIndex(original_mid);
    if (index >= 0) TMain_Menu::ViewMessageWindow(index, true, false);
}

void TUserActionWindow::SetChangesMade(bool flag) {
    changes_made = flag;
    if (flag) client_mid = CreateClientSideMessageID();
    SaveDrafIButton->setEnabled(flag);
}

void TUserActionWindow::GetCaption() {
    setWindowTitle(Q(MessageWindowCaption(broadcast, chat_mode, S(MessageTo->text()))));
}

void TUserActionWindow::ShowSubject(bool on) {
    SubjectPanel->setVisible(on);
    ShowSubjectMenu->setChecked(on);
    if (on && Subject->text().isEmpty()) Subject->setFocus();
    else if (!on) FocusDefault();
}

void TUserActionWindow::DoMenus() {
    GetMenuItems(File1, Edit1, Windows1, Help1);
    const bool ctrl_s = Prefs().send_message_on_ctrl_s;
    // Two items on one key would both go dead: in chat mode the File menu's,
    // first in the bar, keeps it.
    Send1->setShortcut(ctrl_s && !chat_mode ? QKeySequence(Qt::CTRL | Qt::Key_S) : QKeySequence());
    if (chat_mode) {
        SaveTranscriptItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        TMain::GetFileMenuItemsWith(File1, SaveTranscriptItem);
    }
}

void TUserActionWindow::FocusDefault() {
    if (SubjectPanel->isVisibleTo(this) && Subject->text().isEmpty()) Subject->setFocus();
    else if (MessageTo->text().isEmpty()) MessageTo->setFocus();
    else if (chat_mode) chat_send_text->setFocus();
    else send_text->setFocus();
}

void TUserActionWindow::DoLang(bool at_creation) {
    int index = Priority->currentIndex();
    Priority->clear();
    for (const char* p : {"Low", "Normal", "High"}) Priority->addItem(Q(T(p)));
    Priority->setCurrentIndex(index < 0 ? 1 : index > 2 ? 2 : index);
    lang_fix_font(this);
    status_fix_font(status);
    FontsFixMemo(send_text);
    menu_fix_font(MainMenu1);
    File1->setTitle(Q(T("&File")));
    Edit1->setTitle(Q(T("&Edit")));
    Action1->setTitle(Q(T("&Action")));
    Send1->setText(Q(T("&Send")));
    View1->setTitle(Q(T("&View")));
    EncryptTopMenu->setTitle(Q(T("E&ncryption")));
    SignMessageMenu->setText(Q(T("Sign message")));
    EncryptMessageMenu->setText(Q(T("Encrypt message if possible")));
    WarnEncryptMenu->setText(Q(T("Warn if encryption not possible (a recipient does not have a certificate)")));
    CheckKeysMenu->setText(Q(T("Check if recipient's certificates are up to date before sending")));
    SaveEncryptMenu->setText(Q(T("Save above options as defaults")));
    SetupEncryptionMenu->setText(Q(T("Set up encryption preferences")));
    DecryptNowMenu->setText(Q(T("Decrypt Messages Now")));
    ShowSubjectMenu->setText(Q(T("Show subject")));
    ShowSubjectNewMenu->setText(Q(T("Show subject for all new messages")));
    ShowSubjectEmailMenu->setText(Q(T("Show subject for new email messages")));
    SaveDraft1->setText(Q(T("Save &Draft")));
    SaveDrafIButton->setText(Q(T("Save &Draft")));
    ViewOriginalButton->setText(Q(T("View Original Message")));
    DeleteOriginal->setText(Q(T("Delete Original Message After Sending")));
    Windows1->setTitle(Q(T("&Windows")));
    Help1->setTitle(Q(T("&Help")));
    ToLabel->setText(Q(T("To:")));
    BroadcastLabel->setText(Q(T("Broadcast To:")));
    SubjectLabel->setText(Q(T("Subject:")));
    PriorityLabel->setText(Q(T("Priority:")));
    AddFriendButton->setText(Q(T("Add Recipient >>")));
    const server_values& ser = Controller().ser;
    const std::string to_hint = !ser.email ? T("Enter a user name to send the message to")
                                : ser.mobile
                                    ? T("Enter a user name, email address, or mobile phone number to send the message to")
                                    : T("Enter a user name or email address to send the message to");
    MessageTo->setToolTip(Q(to_hint + " " + T("(separate multiple recipients with commas)")));
    AddFriendButton->setToolTip(Q(T("Add recipients for this message. Hold down Ctrl to show online users only. Hold "
                                    "down shift to show recently contacted friends only.")));
    attach_browse->setText(Q(T("&Browse")));
    EdiIButtonAlign(attach_name, attach_browse);
    GetDetailsButton->setText(Q(T("&Refresh Details")));
    SendNowRadio->setText(Q(T("Send Now")));
    SendInRadio->setText(Q(T("Send in")));
    SendAtRadio->setText(Q(T("Send at")));
    OnLabel->setText(Q(T("on")));
    RemindRepeatCheck->setText(Q(T("Repeat reminder every")));
    ReminderOnlineOnly->setText(Q(T("Send only to recipients who are online at reminder time")));
    ILabel1->setText(Q(T("Tip: You can right click on the 'Reminder' tab heading to quickly select a reminder time "
                         "without viewing this page")));
    MainTab->setTabText(0, Q(T("Message")));
    MainTab->setTabText(1, Q(T("Details")));
    MessageTabs->setTabText(0, Q(T("&Message")));
    attach_box->UpdateAttachCaption();
    MessageTabs->setTabText(2, Q(T("Reminder")));
    ToDoButton->setText(Q(T("To Do")));
    InfoBox->setTitle(Q(T("Details")));
    Label1->setText(Q(T("Send To:")));
    if (!to.is_user_group) TalkButton->setText(Q(T("User Options >>")));
    GeIButtonCaptions();
    for (int i = 0; i < 4; i++) {
        RemindInUnits->setItemText(i, Q(T(kUnits[i])));
        RemindRepeatUnits->setItemText(i, Q(T(kUnits[i])));
    }
    f_mon->clear();
    MonthOptions(f_mon);
    const QDateTime now = QDateTime::currentDateTime();
    f_year->clear();
    for (int y = now.date().year(); y <= now.date().year() + 10; y++) f_year->addItem(QString::number(y));
    f_year->setCurrentIndex(0);
    f_mon->setCurrentIndex(now.date().month() - 1);
    f_date->setCurrentIndex(now.date().day() - 1);
    f_time->setText(now.time().toString("HH:mm"));
    ChatDoLang();
    if (!at_creation) GetCaption();
    RemindInUpdate();
}

void TUserActionWindow::MainTabChange() {
    if (MainTab->currentWidget() == UserDetailstab) details_shown = true;
    if (MainTab->currentWidget() == UserDetailstab && !details_loaded) {
        details_loaded = true;
        if (ShowDetailsTab(to, TMain_Menu::IsFriend(to))) RefreshDetails();
    }
    if (MessageTo->text().isEmpty()) MessageTo->setFocus();
    else if (chat_mode) chat_send_text->setFocus();
    else send_text->setFocus();
}

void TUserActionWindow::OpenAt(const window_placement& at) {
    TMainForm* main = Main();
    if (!main) return TUser_Action::OpenAt(at);
    const int index = main->OpenWindow(this, false, false, at.width, at.height, at.left, at.top, at.state);
    if (index >= 0) main->windows[static_cast<size_t>(index)].wind_type = kWindowMessage;
    registry_kind = 10;
}

void TUserActionWindow::ShowDetailsSheet() {
    if (MainTab->currentWidget() == UserDetailstab) MainTabChange();
    else MainTab->setCurrentWidget(UserDetailstab);  // its change handler runs MainTabChange
}

void TUserActionWindow::RefreshDetails() {
    std::string args = DetailsRequestArgs(to);
    if (args.empty()) return;
    StatusText(status, T("Refreshing Details"));
    TMain::Get(args, status, &DetailsReply, this);
}

void TUserActionWindow::DetailsReply(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TUserActionWindow*>(self);
    details_reply r = ReadDetailsReply(header, body, w->to);
    if (!r.ok) {
        if (!r.failure_text.empty()) StatusText2(w->status, r.failure_text, true);
        return;
    }
    // The main server tells where the user's home server is, whoever the record is.
    if (TMainForm* main = Main(); main && main->cons && !r.host_data.empty()) main->cons->AddHostString(r.host_data);
    if (!r.for_recipient) return;
    StatusClear(w->status);
    w->DetailsList->clear();
    const bool is_friend = w->RedrawFriendStatus();
    for (const Pair& p : r.record.details) {
        w->AddDetail(p.name, p.value);
        if (!is_friend && p.name == T("Status")) w->SetDetailsCaption(p.value);
    }
    TMain_Menu::UpdateIfFriendOnlineAgo(r.record);
    if (w->ToDoButton->isHidden() == r.is_todo) {
        w->ToDoButton->setVisible(r.is_todo);
        w->GeIButtonCaptions();
    }
    w->to.details = r.record.details;
    if (!r.record.email.empty()) w->to.email = r.record.email;
}

void TUserActionWindow::AddDetail(const std::string& label, const std::string& value) {
    if (value.empty()) return;
    // Before the list is laid out its width is the window's.
    const int list_width = DetailsList->isVisible() ? DetailsList->width() : width() - 20;
    StringArray lines;
    SplitDataToLines(label + ":" + value, list_width - 40, DetailsList->fontMetrics(), lines, false, 0, false);
    for (std::size_t i = 0; i < lines.size(); i++) DetailsList->addItem(Q(i == 0 ? lines[i] : " " + lines[i]));
}

void TUserActionWindow::DetailsDoubleClick(QListWidgetItem* item) {
    // Only a plain address: a new message window to it as an e-mail recipient.
    const std::string address = DetailsEmailAddress(S(item->text()), to);
    if (!address.empty()) TMain::SendEmail(address);
}

bool TUserActionWindow::CanClose() {
    MessageSetReadCheck();
    if (!changes_made) {
        LogInfo("user-action no changes made");
        return true;
    }
    LogInfo("user-action changes made");
    log("Confirming UserAction Close");
    return TMain::ShowConfirm(this, T("Message has not been sent"), T("&Cancel Close"), T("&Discard it")) == 1;
}

void TUserActionWindow::SavePrefs() {
    LogDebug("user saveprefs %d,%d state %d", width(), height(), static_cast<int>(windowState()));
    // A window never shown (a send for another program) has no placement of the user's.
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!shown_ || !block) return;
    // Only a laid-out box has a height of the user's.
    if (InfoBox->isVisible()) block->message_details_height = InfoBox->height();
    TMain::SaveWinInfo(this, block->message_window);
}

bool TUserActionWindow::CloseUnregistered() {
    if (!CanClose()) return false;
    hide();
    ReleaseSoon();
    return true;
}

void TUserActionWindow::closeEvent(QCloseEvent* e) {
    log("UA Form Close()");
    MessageSetReadCheck();
    SavePrefs();
    TMainForm* main = Main();
    if (main && main->RegistryIndex(this) >= 0) {
        // A refused close keeps the window shown with its text and changes.
        if (!TMain::CloseWindow(this)) e->ignore();
        return;
    }
    if (!CloseUnregistered()) e->ignore();
}

QMenu* TUserActionWindow::ReminderPopup() {
    auto* popup = new QMenu(this);
    popup->setObjectName("ReminderPopup");
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (int minutes : {1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 360, 720, 1440, 2880, 4320, 10080})
        connect(popup->addAction(Q(TimeCaption(minutes))), &QAction::triggered, this,
                [this, minutes] { QuickReminder(minutes); });
    connect(popup->addAction(Q(T("Custom Time"))), &QAction::triggered, this,
            [this] { MessageTabs->setCurrentWidget(ReminderTab); });
    return popup;
}

void TUserActionWindow::QuickReminder(int minutes) {
    if (minutes <= 0) return;
    remind_in_setting r = QuickSetReminder(minutes);
    RemindIn->setText(Q(r.number));
    RemindInUnits->setCurrentIndex(r.unit);
    SendInRadio->setChecked(true);
    RemindInUpdate();
}

bool TUserActionWindow::eventFilter(QObject* watched, QEvent* e) {
    // The window's least size is worked out anew from its rows: once it has
    // been, a shown window wider than the work area that now fits it is fitted.
    if (watched == this && e->type() == QEvent::LayoutRequest && isVisible())
        QTimer::singleShot(0, this, [this] { FitShownToArea(); });
    if (e->type() == QEvent::MouseButtonPress && watched == MessageTabs->tabBar()) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton && !chat_mode) {
            ReminderPopup()->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonPress && watched == MainTab->tabBar() &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        MainTabPopup();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && watched == AddFriendButton) {
        auto* me = static_cast<QMouseEvent*>(e);
        AddFriendButtonMouseDown(me->modifiers(), me->position().toPoint());
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && (watched == SendButton || watched == SendButton2)) {
        if (FilterPopupOptionsCheck(watched == SendButton2, static_cast<QMouseEvent*>(e)->button())) return true;
    }
    // The form sees the whole program's events: only keys of this window
    // are its own (Escape in a question it asked answers the question).
    auto* key_widget = qobject_cast<QWidget*>(watched);
    if (e->type() == QEvent::KeyPress && key_widget && key_widget->window() == this) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            SavePrefs();
            if (Main() && Main()->RegistryIndex(this) >= 0) TMain::CloseWindow(this);
            else CloseUnregistered();
            return true;
        }
        if ((watched == MessageTo || watched == Subject) && ToFieldKey(k)) return true;
        if (watched == ChatRichEdit && ChatRichEditKeyPress(k)) return true;
        const bool memo = watched == send_text || watched == chat_send_text;
        if (memo) {
            int key = k->key();
            MemoKeyDownSearchCheck(static_cast<QPlainTextEdit*>(watched), key, static_cast<int>(k->modifiers()));
            if (key == 0) return true;
        }
        if (memo && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            LogDebug("send_textKeyDown(%d)", k->key());
            if (k->modifiers() & Qt::ControlModifier) {
                // The line feed of Ctrl+Enter never enters the text.
                if (Prefs().send_message_on_ctrl_s) SendMessage();
                return true;
            }
            if (chat_mode && Prefs().send_msg_on_enter) {
                SendMessage();
                return true;
            }
        }
    }
    return TUser_Action::eventFilter(watched, e);
}

bool TUserActionWindow::ToFieldKey(QKeyEvent* k) {
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if ((k->modifiers() & Qt::ControlModifier) && Prefs().send_message_on_ctrl_s) {
        SendMessage();
        return true;
    }
    if (!SubjectPanel->isHidden() && Subject->text().isEmpty()) Subject->setFocus();
    else send_text->setFocus();
    return true;
}

reminder_controls TUserActionWindow::ReminderControls() const {
    reminder_controls r;
    r.choice = SendInRadio->isChecked() ? reminder_controls::kSendIn
               : SendAtRadio->isChecked() ? reminder_controls::kSendAt
                                          : reminder_controls::kSendNow;
    r.remind_in = S(RemindIn->text());
    r.remind_in_unit = RemindInUnits->currentIndex();
    r.time = S(f_time->text());
    r.day = f_date->currentIndex() + 1;
    r.month = f_mon->currentIndex() + 1;
    r.year = S(f_year->currentText());
    r.repeat = RemindRepeatCheck->isChecked();
    r.repeat_every = S(RemindRepeat->text());
    r.repeat_unit = RemindRepeatUnits->currentIndex();
    return r;
}

void TUserActionWindow::RemindInUpdate() {
    const bool in = SendInRadio->isChecked(), at = SendAtRadio->isChecked();
    RemindIn->setEnabled(in);
    RemindInUnits->setEnabled(in);
    for (QWidget* c : std::initializer_list<QWidget*>{f_time, f_date, f_mon, f_year}) c->setEnabled(at);
    // The filter's own index goes with a user-group message.
    const bool online_only_shown = ReminderOnlineOnly->isHidden() != FilterPanel->isHidden();
    ReminderOnlineOnly->setVisible(FilterPanel->isHidden());
    ReminderOnlineOnly->setEnabled(in || at);
    const reminder_controls c = ReminderControls();
    MessageTabs->setTabText(MessageTabs->indexOf(ReminderTab), Q(ReminderCaption(c)));
    CheckChatModeButton();
    reminder_values v;
    const bool ok = ParseReminderValues(c, v, false);
    RemindInterpretation->setText(Q(cl::RemindInterpretation(ok, v, std::time(nullptr))));
    // The check box shown or hidden: the window's least width follows it.
    if (online_only_shown) FitBottomRow();
}

send_snapshot TUserActionWindow::Snapshot() {
    send_snapshot s;
    s.waiting_download = waiting_download;
    s.secure = [this](const std::vector<user>& resolved, send_fields& f, send_request& r) {
        return SecureSend(resolved, f, r);
    };
    s.send_enabled = !sending;
    s.visible = isVisible();
    s.changes_made = changes_made;
    s.empty_warned = empty_warned;
    s.is_forward = is_forward;
    s.filter_visible = !FilterPanel->isHidden();
    s.filter_index = to_filter->currentIndex();
    s.reminder_online_only = ReminderOnlineOnly->isChecked();
    s.reminder = ReminderControls();
    s.book.recipient = &to;
    s.book.recipients = &recipients;
    s.book.friends = &TMain_Menu::Friends();
    s.book.ugroups = &TMain_Menu::UGroups();
    s.book.own = &OwnUser();
    s.book.main_hid = TMain::GetMainHid();
    s.receives_from_ugroup = [](const user& g) { return TMain_Menu::DoesReceiveFromUGroup(g.hid, g.uid); };
    s.ask_add_friends = Prefs().ask_add_friends != 0;
    s.max_message_bytes = Controller().ser.max_message;
    send_fields& f = s.fields;
    f.to_text = S(MessageTo->text());
    f.subject = SubjectPanel->isVisibleTo(this) ? S(Subject->text()) : "";
    f.priority_index = Priority->currentIndex();
    f.text = S((chat_mode ? chat_send_text : send_text)->toPlainText());
    f.chat_mode = chat_mode;
    f.original_mid = original_mid;
    for (int i = 0; i < Attachments->count(); i++) f.attachments.push_back(S(Attachments->item(i)->text()));
    if (text_file.holds_text()) {
        f.text_file = text_file.path();
        f.text_file_name = TextAttachmentFile::SentName();
    }
    f.draft_mid = draft_mid;
    f.saving_draft = saving_draft;
    f.forward_attachments = forward_attachments;
    f.forward_attachments_mid = forward_attachments_mid;
    f.client_mid = client_mid;
    f.is_broadcast = broadcast;
    f.broadcast_recipient = recipient;
    f.broadcast_type = b_type->currentIndex() + 1;
    return s;
}

// ---- Broadcasts.

void TUserActionWindow::SetBroadcast() {
    ClearUserStruct(recipient);
    recipient.is_user_group = false;
    recipient.hid = recipient.uid = -1;
    broadcast = true;
    chat_mode = false;  // never in a broadcast
    for (QWidget* w : std::initializer_list<QWidget*>{ToLabel, MessageTo, AddFriendButton}) w->hide();
    BroadcastBox->show();
    MainTab->setTabVisible(MainTab->indexOf(UserDetailstab), false);
    b_type->clear();
    SendButton->setEnabled(false);
    SendButton2->setEnabled(false);
    GetCaption();
}

void TUserActionWindow::LoadBroadcastTypes() {
    StatusText(status, T("Getting Broadcast Types"));
    TMain::Get(BroadcastTypesArgs(), status, &BroadcastLoadCallback, this);
}

void TUserActionWindow::BroadcastLoadCallback(void* self, const std::string& header, const std::string& body) {
    // A window closed before the answer takes none: only a registered one is answered.
    TUserActionWindow* w = nullptr;
    if (TMainForm* main = Main())
        for (const auto& open : main->windows)
            if (auto* live = qobject_cast<TUserActionWindow*>(open.form); live && live == self) w = live;
    if (!w) return;
    LogInfo("Broadcast-LoadCallback");
    ClearUserStruct(w->recipient);
    if (!header.empty() && Success2(body, w->status)) {
        const broadcast_types t = ReadBroadcastTypes(body);
        w->recipient.hid = t.hid;
        w->recipient.uid = t.uid;
        for (const std::string& name : t.names) w->b_type->addItem(Q(name));
        w->SendButton->setEnabled(true);
        w->SendButton2->setEnabled(true);
    }
    w->b_type->setCurrentIndex(w->b_type->count() > 0 ? 0 : -1);
    LogInfo("Broadcast-Loadcallback done");
}

void TUserActionWindow::SendMessage() {
    CL_FN("TUser_Action::SendMessage");
    // Certificates and member lists are fetched afresh for each message; a
    // conversation keeps them from line to line.
    if (!chat_mode) {
        cert_checked_users.clear();
        ugroup_members.clear();
    }
    SendMessageNow();
}

void TUserActionWindow::SendMessageNow() {
    retry.Cancel();
    if (waiting_download) return;
    unencrypted_refused = false;
    encrypt_allow_password_prompt();
    if (text_file.holds_text()) text_file.Ensure();
    send_snapshot s = Snapshot();
    if (text_file.holds_text()) s.fields.text.clear();
    send_plan plan = PlanSend(s);
    // A draft save that stops here leaves the next send a send.
    if (plan.step != SendStep::kPost) saving_draft = false;
    switch (plan.step) {
        case SendStep::kNothing:
            return;
        case SendStep::kStop:
            if (plan.stop.second) StatusText2(status, plan.stop.text, plan.stop.error);
            else StatusText(status, plan.stop.text, plan.stop.error);
            if (!s.visible) Finished(false, plan.stop.text);
            return;
        case SendStep::kWarnEmpty:
            empty_warned = true;
            StatusText2(status, plan.stop.text, true);
            return;
        case SendStep::kTooLong: {
            const std::string too_long =
                TooLongText(static_cast<long long>(s.fields.text.size()), s.max_message_bytes);
            // A hidden window cannot ask: the over-long text fails the send.
            if (!s.visible || !OfferTextAsFile(plan.stop.text, s.fields.text)) {
                StatusText2(status, too_long, true);
                if (!s.visible) Finished(false, too_long);
                return;
            }
            SendMessageNow();
            return;
        }
        case SendStep::kPost:
            break;
    }
    recipients = plan.resolved;
    if (saving_draft) StatusText(status, T("Saving Draft"));
    sending = true;
    SendButton->setEnabled(false);
    SendButton2->setEnabled(false);
    saved_caption = S(windowTitle());
    send_started_at = static_cast<std::int64_t>(std::time(nullptr));
    progress_shown_at = 0;
    TMainForm* main = Main();
    if (main && main->cons) {
        const int hid = TMain::GetMainHid();
        if (plan.request.multipart)
            main->cons->PostMimeWithUpdates(hid, plan.request.parts, status, {&SendReply, this},
                                            {&SendProgress, this});
        else
            main->cons->PostWithUpdates(hid, plan.request.args, status, {&SendReply, this}, {&SendProgress, this});
    } else {
        TMain::Post(plan.request.args, status, &SendReply, this);
    }
    AskAddFriends(plan.friend_candidates);
}

void TUserActionWindow::AskAddFriends(const std::vector<user>& candidates) {
    if (candidates.empty()) return;
    // From the loop, not from here: this pass can run in a reply's callback.
    QTimer::singleShot(0, this, [self = QPointer<TUserActionWindow>(this), candidates] {
        for (const user& u : candidates) {
            if (!self || !Prefs().ask_add_friends) return;
            if (TMain_Menu::IsFriend(u) || HasAskedAddFriend(u)) continue;
            const std::string text = LangAnsiStringf("%s is not in your friends list.", u.display.c_str()) + "\n \n" +
                                     LangAnsiStringf("Would you like to add %s to your friends list?", u.display.c_str());
            bool ask = true;
            const int answer = TMain::ShowConfirm(self, text, T("No"), T("Yes"), T("Don't show this message in future"),
                                                  &ask, true);
            if (!ask) {
                Prefs().ask_add_friends = 0;
                Prefs().ServerSavePrefs();
            }
            if (answer == 1) TMain_Menu::ServerAddFriend(u);
            SetAskedAddFriend(u);
        }
    });
}

bool TUserActionWindow::OfferTextAsFile(const std::string& question, const std::string& text) {
    if (TMain::ShowOKCancel(this, T("Message is too long"), question, T("Yes"), T("No")) != 1) return false;
    if (!text_file.Save(text)) {
        StatusText2(status, T("Failed to save temporary attachment"), true);
        return false;
    }
    text_as_attachment = true;
    attach_name->setText(Q(TextAttachmentFile::SentName()));
    text_setting_ = true;
    send_text->clear();
    text_setting_ = false;
    return true;
}

void TUserActionWindow::SendProgress(void* self, int kind, int done, int total, const char*, int) {
    auto* w = static_cast<TUserActionWindow*>(self);
    std::string caption = SendProgressCaption(w->saved_caption, kind, done, total,
                                              static_cast<std::int64_t>(std::time(nullptr)), w->send_started_at,
                                              w->progress_shown_at);
    if (!caption.empty()) w->setWindowTitle(Q(caption));
}

void TUserActionWindow::SendReply(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TUserActionWindow*>(self);
    w->sending = false;
    w->SendButton->setEnabled(true);
    w->SendButton2->setEnabled(true);
    if (!w->saved_caption.empty()) w->setWindowTitle(Q(w->saved_caption));
    send_reply_state st;
    st.visible = w->isVisible();
    st.saving_draft = w->saving_draft;
    w->saving_draft = false;  // a failed save is never retried
    st.draft_mid = w->draft_mid;
    st.attachments = static_cast<std::size_t>(w->Attachments->count());
    st.to_text = S(w->MessageTo->text());
    send_reply r = ReadSendReply(header, body, st);
    for (const std::string& n : r.notices) LogInfo("send notice: %s", n.c_str());
    w->text_file.Remove();
    if (r.ok && r.drop_local_draft) TMain_Menu::MessageIDDeleted(st.draft_mid);
    if (r.ok && st.saving_draft) {
        w->draft_mid = r.draft_mid;
        StatusText2(w->status, "");
        StatusText(w->status, r.status);
        w->SetChangesMade(false);
        return;
    }
    if (r.ok) {
        if (w->original_mid >= 0 && !w->chat_mode && w->DeleteOriginal->isChecked())
            TMain_Menu::DeleteMessageID(w->original_mid);
        if (w->original_mid >= 0) TMain_Menu::SetMessageReplied(w->original_mid);
        w->text_file.Forget();
        StatusText(w->status, r.status);
        w->SetChangesMade(false);
        if (w->chat_mode) {
            // The line is said: the box empties and the others' view of it clears.
            w->chat_input_setting = true;
            w->chat_send_text->clear();
            w->chat_input_setting = false;
            w->sending_typing = false;
            w->unencrypted_refused = false;
            w->SetSayingText("");
            w->chat_send_text->setFocus();
        }
        // The user has just acted: arrivals held back since a dialog closed may show now.
        TMain_Menu::DisplayState().display_not_before = 0;
        w->Finished(true, r.status);
        w->CloseAfterSend();
        return;
    }
    w->send_failure_text = r.failure_text;
    if (r.ask_too_long && st.visible && !w->chat_mode) {
        const std::string text = S(w->send_text->toPlainText());
        if (w->OfferTextAsFile(TooLongQuestionFor(r.failure_text), text)) {
            w->SendMessageNow();
            return;
        }
    }
    if (header.empty()) Success3(header, body, w->status);
    else StatusText2(w->status, r.failure_text, true);
    int delay = w->retry.AfterFailure(st.visible, r.answered, st.saving_draft);
    if (delay >= 0) {
        StatusText2Append(w->status, SendRetry::Notice(delay));
        return;
    }
    w->Finished(false, r.failure_text);
}

void TUserActionWindow::Finished(bool ok, const std::string& text) {
    if (notify_window) {
        finished_notice n = FinishedTrySending(ok, text, GetStatus2Text(status));
        if (SendFinishedHook()) SendFinishedHook()(notify_window, n);
    }
    // A window opened only to send for another program goes once it is told.
    if (!isVisible()) ReleaseSoon();
}

void TUserActionWindow::CloseAfterSend() {
    if (chat_mode) return;
    TMainForm* main = Main();
    if (isVisible() && main && main->RegistryIndex(this) >= 0) {
        TMain::CloseWindowSoon(this);
        return;
    }
    if (isVisible()) {
        hide();
        ReleaseSoon();
    }
}

void TUserActionWindow::ReleaseSoon() { deleteLater(); }

void InstallUserActionFactory() {
    UserActionFactory() = [] { return static_cast<TUser_Action*>(new TUserActionWindow); };
}

}  // namespace cl::ui
