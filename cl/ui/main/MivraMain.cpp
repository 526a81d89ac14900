// The controller object, its request routing and the window registry.
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainHelp.h"
#include "core/image_cache.h"
#include "core/notices.h"
#include "core/message_from.h"
#include "ui/common/MivraBaseForm.h"
#include "net/prompts.h"

#include "net/connection_state.h"
#include "net/cons_calls.h"

#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/icons.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/status_port.h"
#include "forms/user_action.h"
#include "ui/discussions/MivraArticleItem.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/messages/MivraUserAction.h"  // the instant-message window
#include "forms/placement.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "net/tcplib.h"
#include "net/ticks.h"
#include "ui/login/MivraLogin.h"
#include "ui/security/EncryptKeyPrompts.h"
#include "core/encrypt_keys.h"
#include "ui/talk/MivraTalk.h"
#include "forms/user_openers.h"

#include <QApplication>
#include <QScreen>
#include <functional>
#include <memory>

namespace cl::ui {

namespace {

TMainForm* the_main = nullptr;

std::string Name(const QObject* o) { return o ? StdStr(o->objectName()) : "NULL"; }

// A move or resize takes a window out of the maximized state it was given
// before it shows, while the window manager, told of that state already,
// maximizes it when it maps: the two then disagree and it comes back to its
// normal size a moment later. The state is given again after them.
void KeepState(QWidget* form, Qt::WindowStates state) {
    if (form->windowState() != state) form->setWindowState(state);
}

void FitToDesktopKeepingState(QWidget* form) {
    const Qt::WindowStates state = form->windowState();
    FitToDesktop(form);
    KeepState(form, state);
}

int StateOf(const QWidget* w) {
    if (w->windowState() & Qt::WindowMinimized) return 1;
    if (w->windowState() & Qt::WindowMaximized) return 2;
    return 0;
}

void SetState(QWidget* w, int state) {
    w->setWindowState(state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

// A request made while there is no connection manager (before the first
// host set-up, after a logout) fails as a request does: an empty header, on
// the next turn of the loop.
std::string NoManagerText() { return alang_get("Not connected to the server"); }

}  // namespace

void FailSoon(RequestCallback callback) {
    LogError("Request without a connection manager");
    if (callback) net::loop().defer([callback] { callback.fn(callback.context, "", NoManagerText()); });
}

void FailSoon(StatusCallback callback, StatusBar* bar) {
    LogError("Request without a connection manager");
    if (callback) net::loop().defer([callback, bar] { callback.fn(callback.context, bar, "", NoManagerText()); });
}

OpenWindowParameters Placed(OpenWindowParameters p, const window_placement& w) {
    p.width = w.width;
    p.height = w.height;
    p.left = w.left;
    p.top = w.top;
    p.state = w.state;
    return p;
}

TMainForm* Main() { return the_main; }

OpenWindowParameters DefaultOpenWindowParameters() { return OpenWindowParameters{}; }

TMainForm::TMainForm(ClientContext& context, QWidget* parent) : TIForm(parent), context_(context) {
    CL_FN("TMain::TMain");
    setObjectName("Main");
    the_main = this;
    status_boxes.clear();
    Build();
    FormCreate();
    TMain::TaskBarPrefChangedHook() = [this](bool show) { TaskBarPrefChanged(main_menu, show); };
    // A language change reaches the registered windows after the single ones.
    lang_window_ = LangWindowAdd(LangWindowKind::kOther, [this] { LangFixWindows(); });
}

TMainForm::~TMainForm() {
    CL_FN("TMain::FormDestroy");
    LangWindowRemove(lang_window_);
    TMain::UnlockImageCache();
    if (controller_events() == this) SetControllerEvents(nullptr);
    if (status_bar_port() == &FormsStatusBarPort()) SetStatusBarPort(nullptr);
    TMain::SetMivraHostHandler(nullptr);
    TMain::SetPostHandler(nullptr);
    TMain::TaskBarPrefChangedHook() = nullptr;
    TMain::SetConfirmWrapHandler(nullptr);
    EncryptKeyHooks().password_prompt = nullptr;
    EncryptKeyHooks().show_encryption_prefs = nullptr;
    TMain_Menu::SetNoticeQueueHooks({});
    // A reconnection still scheduled would call this controller back.
    TMain_Menu::ReconnectStateReset();
    TMain::GroupWindowOpener() = nullptr;
    TMain::UserWindowOpenerHooks() = {};
    TMain_Menu::ConnectionStateHooks().reconnect = nullptr;
    TMain_Menu::ConnectionStateHooks().reconnect_data = nullptr;
    TMain_Menu::ConnectionStateHooks().listen = nullptr;
    TMain::SetNewTalkHandler(nullptr);
    TUser_ActionAskClose() = nullptr;
    UserActionFactory() = nullptr;  // the instant-message window's maker
    SetApplicationMinimizer(nullptr);
    TMain::controller().finish_logout = TMain::controller().finish_quit = nullptr;
    TMain::WindowMenuHooks() = {};
    TMain::RemoveHelp();
    TickHooks& ticks = tick_hooks();
    ticks.MyApplicationActive = nullptr;
    ticks.ApplicationActive = ticks.IsApplicationActive = nullptr;
    ticks.ModalIndicator = nullptr;
    ticks.CurrentPageName = nullptr;
    ticks.SetupCheck = ticks.HostsCheckProxySwitch = nullptr;
    ticks.HaveConsManager = nullptr;
    ticks.MainMenuEverySecond = nullptr;
    ticks.VerifyQuestionCheck = nullptr;
    SetSystemCommandHook(nullptr);
    // A registered window that outlives the controller gets its own handlers
    // back: the registry's would call a controller that is gone.
    for (ui::window& w : windows) {
        if (!w.form) continue;
        w.form->OnActivate = w.previous_activate;
        w.form->OnKeyPress = w.previous_key;
    }
    CallMeCancel2(MustDoCommandTime, this);
    flush_timer_.reset();
    for (const QPointer<QWidget>& w : owned_windows_) delete w.data();
    // Windows that were registered and still exist go with the widget tree
    // after this body: their end must not call back into a controller that
    // is no longer one.
    for (QWidget* w : QApplication::allWidgets()) QObject::disconnect(w, &QObject::destroyed, this, nullptr);
    // The talk-request boxes still open go; the trace ring marks the step and the end.
    fn_trace(__FILE__, __LINE__, "TMain->Destroying1");
    status_boxes.clear();
    fn_trace(__FILE__, __LINE__, "TMain->Destroying2");
    cons.reset();
    if (the_main == this) the_main = nullptr;
    fn_trace(__FILE__, __LINE__, "TMain->Destroying3");
}

void BuildMessageBox(TIForm* form, IMemo*& memo, IPanel*& panel, IButton*& button) {
    form->SetClientSize(330, 163);
    panel = MakeControl<IPanel>(form, "Panel1", 0, 128, 330, 35);
    SetAlign(panel, alBottom);
    memo = MakeControl<IMemo>(form, "Memo1", 0, 0, 330, 128);
    SetAlign(memo, alClient);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    button = MakeControl<IButton>(panel, "button", 4, 5, 97, 25);
    SetCaption(button, "OK");
    QObject::connect(button, &QPushButton::clicked, form, [form] { form->SetModalResult(mrOk); });
}

void TMainForm::Build() {
    BuildMessageBox(this, Memo1, Panel1, button);
    KeyPreview = true;
}

void TMainForm::FormCreate() {
    CL_FN("TMain::FormCreate");
    KestrumFormCreate(this, true);
    controller_values& c = Controller();
    c.menus_stale = true;
    c.admin_email.clear();
    c.gateway_list.clear();
    c.support_email.clear();
    c.host.clear();
    c.port = 8132;
    // The application's message hook: the system-menu commands of every window.
    SetSystemCommandHook([this](QWidget* form, int command) {
        bool handled = false;
        AppMessage(AppMessageRecord{kWmSysCommand, static_cast<std::uint64_t>(form->winId()),
                                    static_cast<std::uint64_t>(command), 0},
                   handled);
        return handled;
    });
    next_activation = 1;
    server_values& s = c.ser;
    s.features = TMain::FeatureCaps{};
    s.ignore_list = s.gateways = true;
    s.encryption_level = 1;
    current_page = Login();
    cons.reset();
    // Discussion articles reach the servers and status bars through these.
    InstallArticleHooks();
    showing_modal = false;
    c.closing_all = false;
    waiting_to_be_showed.clear();
    tcp_init();
    // The trust store and the TLS contexts, before any secure channel opens.
    tcp_ssl_init();
    s.max_attachment = 1000;
    s.max_attachments = 10;
    s.max_message = 500;
    s.setup_check = false;
    close_timer = new QTimer(this);
    close_timer->setInterval(1);
    close_timer->setObjectName("CloseTimer");
    QObject::connect(close_timer, &QTimer::timeout, this, [this] { WindowCloseTimerCall(); });
    focus_timer = new QTimer(this);
    focus_timer->setInterval(3000);
    focus_timer->setObjectName("FocusTimer");
    QObject::connect(focus_timer, &QTimer::timeout, this, [this] { FocusTimerCall(); });
    refocus = false;
    application_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The application's activate and deactivate events.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) ApplicationActivate();
        else if (application_active) ApplicationDeActivate();
    });
    setWindowTitle(QStr(ProgramName() + "(a)"));
    s.local_label = alang_get("Local");
    c.language = "English";
    c.to_filter_list.clear();
    hide();
    WindowPlace::Of(this)->Ask(CentredCorner(WindowPlace::WorkArea(this), size()), size());
    MyDestroyHandle(this);
    // The lower layers reach the controller through their hooks; the manager
    // reaches the windows' status bars (texts, and the cancels by window) through the forms' port.
    SetControllerEvents(this);
    SetStatusBarPort(&FormsStatusBarPort());
    TMain::SetMivraHostHandler(
        [this](const std::string& host, int port, const proxy_settings& proxy, const connection_settings& settings) {
            SetMivraHost(host, port, proxy, settings);
        });
    TMain::SetPostHandler([this](const std::string& args) { Post(args, nullptr, {}); });
    TMain::SetConfirmWrapHandler(TMain::ConfirmWrapMessageToWidth);
    SetEncryptKeyWindowHooks();
    // A notice before login is asked at once in the question box, over the login window.
    TMain_Menu::NoticeQueueHooks notices;
    // The answer is the box's own: 1 the second button, anything else the first.
    notices.modal_dialog = [](const ModalMessageParameters& p) {
        return TMain::NoticeDialog(Login(), p.caption, p.text, p.button1_caption, p.button2_caption,
                                   p.give_alerts_option, p.option_check, p.focus_first, p.ask_user);
    };
    // A notice a reply asks for before login (the tip at a login's end) is
    // asked from the pending-calls timer, after the socket callback.
    notices.ask_later = [](std::function<void()> ask) {
        if (!tcp_doing_callback()) return false;
        TLogin::MakeCallSoonRun(std::move(ask), __FILE__, __LINE__);
        return true;
    };
    // The notices waiting for the display loop go to the message-from strip.
    notices.popup_add = [](const std::string& text, int kind) { TMessageFrom::AddMessage(kind, text); };
    notices.popup_remove = [](const std::string& text, int kind) { TMessageFrom::RemoveMessage(kind, text); };
    // Lost connections: the reconnect notice's Reconnect button and the scheduled reconnects.
    notices.reconnect = [this](int hid) { ReconnectOn(hid); };
    TMain_Menu::ConnectionStateHooks().reconnect = ReconnectOnP;
    TMain_Menu::ConnectionStateHooks().reconnect_data = this;
    TMain_Menu::ConnectionStateHooks().listen = [this] { Listen(nullptr); };
    TMain_Menu::SetNoticeQueueHooks(std::move(notices));
    TMain::SetNewTalkHandler([this](const user& u) { NewTalk(u); });
    TUser_ActionAskClose() = [](QWidget* w) { return TMain::ShowConfirm(w) == 1; };
    // The instant-message window for every opener.
    InstallUserActionFactory();
    // The group windows' opener (chat rooms).
    TMain::InstallGroupWindowOpener();
    // The message windows the lower layers open to a user.
    TMain::UserWindowOpenerHooks() = {
        [this](const user& u, bool chat_handling) { return OpenUserWindow(u, chat_handling); },
        [this](const user& u) { return OpenUserChatWindow(u); },
        [this](const user& u) { return OpenUserDetailsWindow(u); },
        [this] {
            TUser_Action* w = TMain::MakeUserAction();
            AdoptWindow(w);
            return w;
        },
        [this](QObject* form) { DeleteSoon(form); },
    };
    SetApplicationMinimizer([this] { MinimizeAllWindows(); });
    // The manager's logout and quit answers, the main window's commands.
    TMain::controller().finish_logout = [this] { FinishLogout(); };
    TMain::controller().finish_quit = [this] { FinishQuit(); };
    InstallWindowMenus();
    // The heartbeat's debug line and its full-screen check.
    TickHooks& ticks = tick_hooks();
    ticks.MyApplicationActive = [] { return TLogin::MyApplicationActive(); };
    ticks.ApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    ticks.IsApplicationActive = [this] { return application_active; };
    ticks.ModalIndicator = [] { return showing_modal ? 1 : 0; };
    ticks.CurrentPageName = [this] { return current_page ? Name(current_page) : std::string(); };
    // The heartbeat's duties that reach the connection manager go through its owner.
    ticks.SetupCheck = [this] { SetupCheck(); };
    ticks.HaveConsManager = [this] { return cons != nullptr; };
    // The main window's tick reaches the chat windows (their idle times).
    ticks.MainMenuEverySecond = [] { TMain::ChatWindowsEverySecond(); };
    ticks.VerifyQuestionCheck = [this](int n) {
        if (cons) cons->VerifyQuestionCheck(n);
    };
    ticks.HostsCheckProxySwitch = [this] {
        if (cons) cons->HostsCheckProxySwitch();
    };
    // The settings read at start-up came before this form: their server is taken now.
    if (const TMain::MivraHostCall* last = TMain::LastMivraHost())
        SetMivraHost(last->host, last->port, last->proxy, last->settings);
}

void TMainForm::log(const std::string& text) { LogDebug("MAIN:%s", text.c_str()); }

// ---- Requests.

// -1 while there is no connection manager.
int TMainForm::GetMainHid() const { return cons ? cons->GetMainHid() : -1; }

void TMainForm::Get(const std::string& args, StatusBar* bar, RequestCallback callback) {
    if (cons) return cons->Get(cons->GetMainHid(), args, bar, callback);
    FailSoon(callback);
}

void TMainForm::Get2(const std::string& args, StatusBar* bar, StatusCallback callback) {
    if (cons) return cons->Get2(cons->GetMainHid(), args, bar, callback);
    FailSoon(callback, bar);
}

void TMainForm::Post(const std::string& args, StatusBar* bar, RequestCallback callback) {
    if (cons) return cons->Post(cons->GetMainHid(), args, bar, callback);
    FailSoon(callback);
}

void TMainForm::GetData(const std::string& args, StatusBar* bar, RequestCallback callback) {
    if (cons) return cons->GetData(cons->GetMainHid(), args, bar, callback);
    FailSoon(callback);
}

void TMainForm::RegisterStatus(IStatusBar* bar) {
    CL_FN("TMain::RegisterStatus");
    bar->Tag = -1;
    // Its resizing re-lays its texts (a second registration adds nothing).
    bar->removeEventFilter(this);
    bar->installEventFilter(this);
    int half = bar->width() / 2;
    bar->Panels().assign(2, StatusBar::Panel{"", half});
    bar->OnDrawPanel = [bar](QPainter& canvas, int panel, const QRect& r) {
        TLogin::DrawStatusPanel(bar, canvas, panel, r);
    };
    bar->OnClick = [bar](const QPoint& at) { TLogin::StatusClick(bar, at); };
    QWidget* owner = bar->window();
    if (owner && !owner->inherits("cl::TUser_Action") && !owner->inherits("cl::TComposeMessage")) FixTabOrder(owner);
}

void TMainForm::StatusResize(IStatusBar* bar) {
    StatusUpdate(bar);
    bar->update();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize)
        if (auto* bar = qobject_cast<IStatusBar*>(watched)) StatusResize(bar);
    return TIForm::eventFilter(watched, e);
}

// ---- The registry.

int TMainForm::RegistryIndex(const QWidget* form) const {
    for (size_t i = windows.size(); i-- > 0;)
        if (windows[i].form == form) return static_cast<int>(i);
    return -1;
}

ui::window* TMainForm::RecordOf(const QWidget* form) {
    int i = RegistryIndex(form);
    return i < 0 ? nullptr : &windows[static_cast<size_t>(i)];
}

void TMainForm::Forget(QObject* form) {
    for (size_t i = windows.size(); i-- > 0;)
        if (static_cast<QObject*>(windows[i].form) == form) {
            windows[i] = windows.back();
            windows.pop_back();
        }
    std::erase_if(waiting_to_be_showed, [form](TForm* f) { return static_cast<QObject*>(f) == form; });
}

int TMainForm::OpenWindow(TForm* form) { return OpenWindow(form, false, true, true, false); }

int TMainForm::OpenWindow(TForm* form, int width, int height, int left, int top, int state) {
    return OpenWindow(form, false, true, width, height, left, top, state);
}

int TMainForm::OpenWindow(TForm* form, bool show_while_modal, bool spare) {
    return OpenWindow(form, show_while_modal, spare, true, false);
}

int TMainForm::OpenWindow(TForm* form, bool show_while_modal, bool spare, int width, int height, int left, int top,
                          int state) {
    OpenWindowParameters p;
    p.show_while_modal = show_while_modal;
    p.spare = spare;
    return OpenWindow(form, Placed(p, window_placement{width, height, left, top, static_cast<std::uint8_t>(state)}));
}

int TMainForm::OpenWindow(TForm* form, bool show_while_modal, bool spare, bool focus, bool own_close) {
    OpenWindowParameters p;
    p.show_while_modal = show_while_modal;
    p.spare = spare;
    p.focus = focus;
    p.own_close = own_close;
    return OpenWindow(form, form == main_menu ? Placed(p, main_placement) : p);
}

int TMainForm::OpenWindow(TForm* form, const OpenWindowParameters& p) {
    CL_FN("TMain::OpenWindow");
    Controller().menus_stale = true;
    LogDebug("Opening Window %s (%d,%d,%d,%d,%d ws=%d vis=%d wse=%d)", StdStr(form->windowTitle()).c_str(),
             form->width(), p.show_while_modal, p.spare, p.focus, p.own_close, p.state, form->isVisible(),
             StateOf(form));
    SetWindowIcon(form);
    form->setEnabled(true);
    int index = RegistryIndex(form);
    if (!form->isVisible()) {
        LogDebug("not vis so setting width=%d", p.width);
        WindowSizeAndStateInit(form, p.width, p.height, p.left, p.top, p.state);
    }
    if (index >= 0 && StateOf(form) == 1) {
        LogDebug("Restoring to normal");
        SetState(form, 0);
        LogDebug("Restored to normal");
    }
    if (index < 0) {
        ui::window w;
        w.form = form;
        w.previous_activate = form->OnActivate;
        w.own_close = p.own_close;
        if (!p.own_close) w.previous_close_query = form->OnCloseQuery;
        windows.push_back(w);
        index = static_cast<int>(windows.size()) - 1;
        QObject::connect(form, &QObject::destroyed, this, [this](QObject* o) { Forget(o); });
        if (!p.own_close) form->OnCloseQuery = [this, form](bool& can_close) { OnCloseWindow(form, can_close); };
        if (auto* base = qobject_cast<TMivraForm*>(form)) base->OpenStuff();
        form->KeyPreview = true;
        // Activation keeps the registry's order of use; the form's own handler still runs.
        form->OnActivate = [this, form] { OnWindowActivate(form); };
        windows.back().previous_key = form->OnKeyPress;
        // The registry's handler is the key's key-down and the window's own its key press, which
        // follows as typed: the window's Escape handler runs though the window stays open.
        form->OnKeyPress = [this, form](char& key) {
            const char typed = key;
            int k = static_cast<unsigned char>(key);
            OnWindowKeyDown(form, k);
            key = static_cast<char>(k);
            if (ui::window* w = RecordOf(form); w && w->previous_key) {
                char pressed = typed;
                w->previous_key(pressed);
                if (!pressed) key = 0;
            }
        };
    }
    SetCurrentPage(form);
    current_page = form;
    if (!p.register_only) {
        if (showing_modal) {
            if (p.show_while_modal) {
                form->setVisible(true);
                form->setEnabled(false);
            } else {
                waiting_to_be_showed.push_back(form);
            }
        } else if (p.focus) {
            FocusCurrentPage();
        } else {
            TopMostCurrentPage();
        }
    }
    LogDebug("End of opening Window");
    return index;
}

void TMainForm::WindowSizeAndStateInit(QWidget* form, int width, int height, int left, int top, int state) {
    CL_FN("TMain::WindowSizeAndStateInit");
    LogDebug("WindowSizeAndStateInit Was %d,%d,%d,%d,%d", left, top, width, height, state);
    bool is_main = form == main_menu;
    if (is_main && StateOf(form) != 0) return;
    // One place asked of the window's placement: the saved size, centred on
    // the main window, at the saved corner where one was kept.
    QSize size = form->size();
    if (width > 0) {
        size.setWidth(width);
        if (height > 0) size.setHeight(height);
    }
    QPoint corner = FrameCorner(form);
    if (!is_main && main_menu) {
        corner = CentredCorner(FrameRect(main_menu), size.grownBy(WindowFrame(form)));
    }
    if (width > 0) {
        if (left >= 0) corner.setX(left);
        if (top >= 0) corner.setY(top);
    }
    if (width > 0 || (!is_main && main_menu)) WindowPlace::Of(form)->Ask(corner, size);
    if (width > 0 || state > 0) {
        LogDebug("Assigning ws to %d", state);
        SetState(form, state);
    }
    LogDebug("is %d,%d,%d,%d,%d", form->x(), form->y(), form->width(), form->height(), StateOf(form));
}

QWidget* TMainForm::GetCurrentPage() {
    int best = -1, highest = 0;
    for (size_t i = 0; i < windows.size(); i++) {
        LogDebug("win %d=%d", static_cast<int>(i), windows[i].activation);
        if (windows[i].activation > highest) {
            highest = windows[i].activation;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) {
        LogDebug("GetCurrentPage=Main Menu");
        return main_menu;
    }
    QWidget* f = windows[static_cast<size_t>(best)].form;
    LogDebug("GetCurrentPage=%d,[%s]", best, Name(f).c_str());
    return f;
}

void TMainForm::SetCurrentPage(QWidget* form) {
    for (ui::window& w : windows)
        if (w.form == form) {
            w.activation = next_activation++;
            return;
        }
}

void TMainForm::SetCurrentCentre() {
    QWidget* page = current_page;
    if (!page) return;
    centre_ = FrameCorner(page) + QPoint(page->width() / 2, page->height() / 2);
}

void TMainForm::GetCurrentCentre() {
    QWidget* page = current_page;
    if (!page) return;
    WindowPlace::Of(page)->Ask(centre_ - QPoint(page->width() / 2, page->height() / 2), page->size());
}

void TMainForm::SetActivePage(TForm* form, bool show_disabled, bool use_show) {
    CL_FN("TMain::SetActivePage");
    if (!form->isVisible()) {
        SetCurrentCentre();
        current_page = form;
        GetCurrentCentre();
    }
    current_page = form;
    FitToDesktopKeepingState(form);
    if (showing_modal) {
        if (show_disabled) {
            form->show();
            form->setEnabled(false);
        } else {
            LogDebug("Adding %s to waiting_to_be_showed", Name(form).c_str());
            waiting_to_be_showed.push_back(form);
        }
        return;
    }
    if (!use_show) {
        form->setVisible(true);
        return;
    }
    // The form's show brings it to the front with the focus, as a window
    // chosen from the Windows menu comes over the one that covered it.
    form->show();
    form->raise();
    form->activateWindow();
}

void TMainForm::ShowPage(QWidget* form) {
    if (!form || form->isVisible()) return;
    LogDebug("Show Page(%s)", Name(form).c_str());
    const Qt::WindowStates state = form->windowState();
    if (QWidget* page = current_page) CentreOnWindow(form, page);
    FitToDesktop(form);
    KeepState(form, state);
    LogDebug("pre show %d", form->width());
    form->show();
    LogDebug("post show %d", form->width());
}

void TMainForm::FocusCurrentPage() {
    QWidget* page = current_page;
    if (!page) return;
    ShowPage(page);
    page->raise();
    page->activateWindow();
}

void TMainForm::TopMostCurrentPage() {
    QWidget* page = current_page;
    if (!page) return;
    ShowPage(page);
    MakeTopMost(page, false);
}

int TMainForm::WindowIndex(int type, int hid, int id) const {
    for (size_t i = 0; i < windows.size(); i++) {
        const ui::window& w = windows[i];
        if (w.wind_type != type) continue;
        if (type == kWindowChat) {
            if (auto* c = qobject_cast<TChatExample*>(w.form); c && c->hid == hid && c->gid == id)
                return static_cast<int>(i);
        } else if (type == kWindowTalk) {
            if (auto* t = qobject_cast<TTalk*>(w.form); t && t->hid == hid && t->tid == id)
                return static_cast<int>(i);
        } else if (type == kWindowDiscussion) {
            if (TMain::DiscussionWindowIs(w.form, hid, id)) return static_cast<int>(i);
        }
    }
    return -1;
}

QWidget* TMainForm::FormFromHandle(std::uint64_t handle) {
    for (const ui::window& w : windows)
        if (static_cast<std::uint64_t>(w.form->winId()) == handle) return w.form;
    QWidget* singles[] = {main_menu, this, Login()};
    for (QWidget* f : singles)
        if (f && static_cast<std::uint64_t>(f->winId()) == handle) return f;
    return nullptr;
}

TChatExample* FindChat(int hid, int gid) {
    TMainForm* m = Main();
    if (!m) return nullptr;
    int i = m->WindowIndex(kWindowChat, hid, gid);
    return i < 0 ? nullptr : qobject_cast<TChatExample*>(m->windows[static_cast<size_t>(i)].form);
}

std::vector<TChatExample*> ChatWindows() {
    std::vector<TChatExample*> chats;
    if (TMainForm* m = Main())
        for (const window& w : m->windows)
            if (w.wind_type == kWindowChat)
                if (auto* chat = qobject_cast<TChatExample*>(w.form)) chats.push_back(chat);
    return chats;
}

}  // namespace cl::ui

namespace cl::TMain {

using ui::Main;

void Get(const std::string& args, StatusBar* bar, RequestFn callback, void* context) {
    if (Main()) return Main()->Get(args, bar, {callback, context});
    ui::FailSoon({callback, context});
}

void Get2(const std::string& args, StatusBar* bar, StatusFn callback, void* context) {
    if (Main()) return Main()->Get2(args, bar, {callback, context});
    ui::FailSoon({callback, context}, bar);
}

void Post(const std::string& args, StatusBar* bar, RequestFn callback, void* context) {
    if (Main()) return Main()->Post(args, bar, {callback, context});
    ui::FailSoon({callback, context});
}

void GetData(const std::string& path, StatusBar* bar, RequestFn callback, void* context) {
    if (Main()) return Main()->GetData(path, bar, {callback, context});
    ui::FailSoon({callback, context});
}

void GetDataWithUpdate(const std::string& path, StatusBar* bar, RequestFn callback, ProgressFn progress, void* context) {
    if (Main() && Main()->cons)
        return Main()->cons->GetDataWithUpdate(Main()->cons->GetMainHid(), path, bar, {callback, context},
                                               {progress, context});
    ui::FailSoon({callback, context});
}

bool MainServerSecure() { return Main() && Main()->cons && Main()->cons->ssl; }

void LoginAndListen(const std::string& user_name, const std::string& password, int state, int reject,
                    StatusBar* bar) {
    if (Main()) Main()->LoginAndListen(user_name, password, state, reject, bar);
}

void Listen(StatusBar* bar) {
    if (Main()) Main()->Listen(bar);
}

void RegisterStatus(StatusBar* bar) {
    if (auto* b = qobject_cast<IStatusBar*>(bar); b && Main()) Main()->RegisterStatus(b);
}

int OpenWindow(QWidget* form) {
    auto* f = qobject_cast<TForm*>(form);
    return f && Main() ? Main()->OpenWindow(f) : -1;
}

void WindowSizeAndStateInit(QWidget* form, const window_placement& p) {
    if (Main()) Main()->WindowSizeAndStateInit(form, p.width, p.height, p.left, p.top, p.state);
}

void SetActivePage(QWidget* form) {
    if (auto* f = qobject_cast<TForm*>(form); f && Main()) Main()->SetActivePage(f);
}

QWidget* GetCurrentPage() { return Main() ? Main()->GetCurrentPage() : nullptr; }

int GetMainHid() { return Main() ? Main()->GetMainHid() : -1; }

std::string GetMainHostPort() { return Main() ? Main()->GetMainHostPort() : ""; }

void SetMainWindow(QWidget* form, const window_placement& placement) {
    if (!Main()) return;
    Main()->main_menu = qobject_cast<TForm*>(form);
    Main()->main_placement = placement;
}

QWidget* MainWindow() { return Main() ? Main()->main_menu : nullptr; }

}  // namespace cl::TMain

namespace cl::TMain {

bool CloseWindow(QWidget* form) { return ui::Main() && ui::Main()->CloseWindow(form); }
bool CloseWindow2(QWidget* form, bool forced) { return ui::Main() && ui::Main()->CloseWindow2(form, forced); }
void CloseWindowSoon(QWidget* form) {
    if (auto* f = qobject_cast<TForm*>(form); f && ui::Main()) ui::Main()->CloseWindowSoon(f);
}
void MustDoCommand(const std::string& args) {
    if (ui::Main()) ui::Main()->MustDoCommand(args);
}
void MustDoFlush(std::function<void()> then) {
    if (ui::Main()) return ui::Main()->MustDoFlush(std::move(then));
    if (then) then();
}
void PreHideCheck(QWidget* form) {
    if (ui::Main()) ui::Main()->PreHideCheck(form);
}
void EscPressed(QWidget* form) {
    if (ui::Main()) ui::Main()->EscPressed(form);
}
void ApplicationIdle() {
    if (ui::Main()) ui::Main()->ApplicationIdle();
    else lib_active_record();
}

}  // namespace cl::TMain
