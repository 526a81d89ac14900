#include "ui/login/MivraStart.h"
#include "ui/common/MivraFind.h"
#include "ui/main/MivraMainMenu.h"

#include "core/client_start.h"
#include "core/files.h"
#include "core/instance.h"
#include "core/im_send.h"
#include "core/install.h"
#include "core/lang.h"
#include "core/login_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "core/message_list.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "net/tcplib.h"
#include "forms/modal.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/userwin.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/common/LangCreate.h"
#include "ui/discussions/Ratings.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraApplication.h"
#include "forms/icons.h"
#include "ui/install/MivraSetup.h"
#include "ui/login/MivraLogin.h"
#include "core/tray_window.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainSendTo.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/tray/MivraAlerter.h"
#include "ui/tray/ToolWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cl::ui {

namespace {

const char* kSendFileName = "send_file.txt";
// A longer send_file.txt is not a path.
constexpr off_t kSendFileLimit = 65536;

// Ends a one-shot mode that made forms: the loop runs once so that
// everything queued is done, then the forms go in order.
void DummyRun() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// The running instance's mailbox: what a second start hands over.
void OnInstanceMessage(TLoginForm& login, const std::string& message) {
    LogDebug("Instance message %s", message.c_str());
    if (message == platform::kFocusNowMessage) login.RestoreAndShowSoon();
    else if (message == platform::kSendFileMessage) SendFile();
}

void ListenAsRunning(TLoginForm& login) {
    platform::instance().listen([&login](const std::string& m) { OnInstanceMessage(login, m); });
    platform::instance().set_record_handler(TrayWindowRecord);
    TLogin::SendRecordOpener() = [](const send_record& r, long long notify_window) {
        return UserWindowDo(r.recipient, r.text, r.attachments, r.send_now, r.show_window, notify_window, r.encrypt,
                            r.sign);
    };
    SendFinishedHook() = [](long long notify_window, const finished_notice& n) {
        TLogin::SendFinishedNotice(notify_window, n);
    };
}

}  // namespace


bool SendFileToRunning(const std::string& path) {
    CL_FN_HERE();
    if (!platform::instance().find_running()) return false;
    std::string name = FilePath(kSendFileName);
    // Never through a link someone left in its place.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogError("Cannot write %s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) return false;
    return platform::instance().post(platform::kSendFileMessage);
}

std::string ReadSendFile() {
    std::string name = FilePath(kSendFileName);
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st{};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_size <= kSendFileLimit) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

void SendFile() {
    CL_FN_HERE();
    LogDebug("SendFile()");
    const std::string name = FilePath(kSendFileName);
    if (!lib_exists(name.c_str())) return;
    const std::string path = TLogin::SendFileLine(ReadSendFile());
    ::unlink(name.c_str());
    if (path.empty()) return;
    LogDebug("got send_file=[%s]", path.c_str());
    // A hand-over while nobody is logged in is dropped.
    if (TLogin::self().LoggedIn && Main()) Main()->UserWindowSendFiles({path});
}

// The main forms in their order. The login window comes first and stays the
// application's main form; the controller second, the main window third;
// then the alerter and the message-from strip, the tool window, the find
// dialog and the preferences window, which holds the preference choices for
// the whole run. The settings
// object is not a window here: StartUp read it before any form, and with
// -install its reading ran the installation steps then. Those steps write
// files only, so no window needs to exist while they run, and every form
// made here already sees the installed settings and default server.
void CreateMainForms(std::unique_ptr<TLoginForm>& login, std::unique_ptr<TMainForm>& controller,
                     ClientContext& context) {
    CL_FN_HERE();
    login = std::make_unique<TLoginForm>(context);
    controller = std::make_unique<TMainForm>(context);
    // The main window, hidden while nobody is logged in; a new account's
    // placement is worked out from it.
    Main_Menu();
    CreateAlertWindows();
    CreateToolWindow();
    login->ToolWindowShowing = [] { return DToolWindow() && DToolWindow()->IsShowing(); };
    login->ToolWindowMakeVisible = [] {
        if (DToolWindow()) DToolWindow()->MakeVisible();
    };
    CreateFindDialog();
    PreferencesWindow();
}

bool SingleInstanceCheck(TLoginForm& login) {
    CL_FN_HERE();
    if (login.TryGetMutex()) {
        ListenAsRunning(login);
        return true;
    }
    // This instance's mailbox has no name until it is the first one again.
    if (!platform::instance().find_running() || !login.AskNewInstance) return true;
    bool ticked = false;
    // No owner: the question is centred on the login window without showing it.
    int answer = TMain::ConfirmTitled(
        nullptr, ProgramName(), LangAnsiStringf("%s is already running. Do you want to", CProgramName()),
        alang_get("Cancel"), alang_get("Start a New Instance"), alang_get("Don't show this message in future"),
        &ticked, false);
    if (ticked) lib_touch_file(TLoginForm::InstanceFileName());
    if (answer == 2) {
        LogDebug("POsting message %s", platform::kFocusNowMessage);
        platform::instance().post(platform::kFocusNowMessage);
        return false;
    }
    ListenAsRunning(login);
    return true;
}

int RunClient(int argc, char** argv) {
    MivraApplication app(argc, argv);
    if (!StartUp(argc, argv)) return 1;
    // The program's icon, from main.ico, for every window from the first on.
    LoadIcons(false);
    InstallEnvModalHook();
    CommandLine line = ParseCommandLine(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int rc = 0;
    ClientContext context = CurrentContext();
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> controller;  // made second, freed before the login window
    QTimer lock_retry;
    auto end = [&] {
        FreePreferencesWindow();
        FreeFindDialog();
        FreeToolWindow();
        FreeAlertWindows();
        FreeNewUser();
        // A friend's editor or a search window still open at the end goes with the others.
        FreeFriendWindows();
        controller.reset();
        FreeMain_Menu();
        // The question box is a widget: it goes while the application still exists.
        FreeConfirm();
        // Objects handed to deleteLater (socket notifiers among them) go now: no event loop runs after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The message records, the rating pictures of the discussion windows
        // and the picture cache, once no window can draw them.
        MessagesFree();
        LogDebug("MessagesFree()");
        FreeRatingImages();
        LogDebug("FreeRatingImages()");
        FreePictureCache();
        LogDebug("FreePictureCache()");
        ShutDown({.ssl_free = tcp_free_all,
                  .login_free =
                      [&login] {
                          login.reset();
                          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                      }});
        return rc;
    };
    switch (line.mode) {
    case StartMode::sendfile:
        // A linked instance listing names lets the user choose first; a
        // pick or a cancel ends here.
        if (platform::instance().find_running() && TLogin::SendFileChooser(line.send_file) != 0) {
            DummyRun();
            return end();
        }
        // Without a running instance the client starts normally.
        if (SendFileToRunning(line.send_file)) {
            DummyRun();
            return end();
        }
        break;
    case StartMode::test:
        login = std::make_unique<TLoginForm>(context);
        controller = std::make_unique<TMainForm>(context);
        DummyRun();
        return end();
    case StartMode::dolang:
        lang_do_create();
        return end();
    case StartMode::deldir:
        if (!InstallFolderTextOK(line.deldir_folder) || !WaitThenDelete(line.deldir_pid, line.deldir_folder)) {
            std::fprintf(stderr, "%s: %s was not removed (see the log)\n", CProgramName(),
                         line.deldir_folder.c_str());
            rc = 1;
        }
        return end();
    case StartMode::uninstall_menus:
        UninstallMenus();
        return end();
    case StartMode::install_menus:
        InstallMenus();
        return end();
    case StartMode::uninstall:
        CreateMainForms(login, controller, context);
        UninstallInit();
        if (TMain::ConfirmTitled(nullptr, ProgramName(),
                                 LangAnsiStringf("Are you sure you want to remove %s?", CProgramName()),
                                 alang_get("Cancel"), alang_get("Remove"), "", nullptr, false) == 1 &&
            !Uninstall()) {
            std::fprintf(stderr, "%s: the removal stopped (see the log)\n", CProgramName());
            rc = 1;
        }
        DummyRun();
        return end();
    case StartMode::setup:
        rc = RunSetup(line);
        return end();
    case StartMode::normal:
        break;
    }
    CreateMainForms(login, controller, context);
    if (line.stop) {
        DummyRun();
        return end();
    }
    lang_set_created(1);
    // SIGTERM is taken before the instance listens: a session that ends
    // once this one is found running must find it ending cleanly, not dead.
    login->EndSessionNow = [] { QCoreApplication::quit(); };
    platform::shutdown().start([&] {
        if (login) login->SessionEnd();
    });
    if (!SingleInstanceCheck(*login)) {
        platform::shutdown().stop();
        DummyRun();
        return end();
    }
    // A second instance takes the lock once the first has gone.
    QObject::connect(&lock_retry, &QTimer::timeout, [&] {
        if (!login || login->OwnsInstanceMutex || !login->TryGetMutex()) return;
        lock_retry.stop();
        ListenAsRunning(*login);
    });
    if (!login->OwnsInstanceMutex) lock_retry.start(1000);
    login->StartupStuff();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { TMain::ApplicationIdle(); });
    try {
        rc = app.exec();
    } catch (const std::exception& e) {
        fn_trace_enable(false);
        HandleException(nullptr, e, e.what(), false);
    }
    platform::shutdown().stop();
    lock_retry.stop();
    platform::instance().stop_listening();
    rc = 0;
    return end();
}

}  // namespace cl::ui
