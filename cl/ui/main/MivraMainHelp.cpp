/*
 * Opens help pages in the browser and builds the About box. Menu entries, the F1 filter and
 * ApplicationHelp all lead to ShowHelp, which turns a context number or page name into an address
 * and hands it to ShowHelp2 to open. The address is the server's page when logged in and
 * connected, a page written to disk when only the server is known, and empty without a server, in
 * which case a text window stands in. InstallHelp connects the menu hooks and the key filter;
 * RemoveHelp undoes both.
 */
#include "ui/main/MivraMainHelp.h"

#include "core/image_cache.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/shell_exec.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/version.h"
#include "forms/help_menu.h"
#include "forms/user_action.h"
#include "net/connection_state.h"
#include "net/prompts.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMain.h"
#include "ui/tray/TrayCommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <ctime>
#include <openssl/crypto.h>

namespace cl::TMain {

namespace {
constexpr int kHelpQuit = 2;     // the command that ends help
constexpr int kHelpContext = 1;  // the command that opens a context

bool LoggedInAndConnected() { return TLogin::self().LoggedIn && TMain_Menu::Connected(); }

// The help key of any window: its form's help context.
class HelpKey : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees the events of every object. The widget test matters
    // twice: Qt also sends key presses to window objects that are no widgets, which would open
    // help a second time, and the cast below is valid only for widgets. Repeats from a held key
    // are passed on, so one press opens one page.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(e)->isAutoRepeat() || !watched->isWidgetType())
            return false;
        bool call_help = true;
        // Takes the context from the top-level window, so F1 gives the same page whichever control
        // has the focus.
        ApplicationHelp(kHelpContext, WindowHelpContext(static_cast<QWidget*>(watched)->window()), call_help);
        return true;
    }
};
HelpKey* help_key = nullptr;
}  // namespace

// Without a main form or connection the host stays empty, and callers test that to learn that no
// server is known.
help_server MainHelpServer() {
    help_server s;
    ui::TMainForm* main = ui::Main();
    if (!main || !main->cons) return s;
    s.host = main->cons->main_host.host;
    s.port = main->cons->main_host.port;
    s.secure = main->cons->ssl;
    return s;
}

// The language of the pages: the one loaded, else the login's (English,
// which needs no table, is never loaded).
std::string HelpLanguage() {
    const std::string loaded = lang_current();
    return loaded.empty() ? language() : loaded;
}

std::string MakeHelpRef(const std::string& page) { return HelpRefFor(MainHelpServer(), HelpLanguage(), page); }

std::string OfflineHelpFile() { return PathFile("kestrum.htm"); }

bool CreateOffLineHelpFile(const std::string& page) {
    return WriteOfflineHelpPage(OfflineHelpFile(), OfflineHelpPage(page, CProgramName(), MainHelpServer().host,
                                                                   [](const std::string& p) { return MakeHelpRef(p); }));
}

namespace {
std::string OfflineHelpAddress() { return "file://" + LinkForShell(OfflineHelpFile()); }
}  // namespace

std::string GetHelpLocation(const std::string& page) {
    if (MainHelpServer().host.empty()) return "";
    if (LoggedInAndConnected()) return MakeHelpRef(page);
    // Written anew for each request, so the file on disk always belongs to the page asked for.
    CreateOffLineHelpFile(page);
    return OfflineHelpAddress();
}

void ShowHelp(int context) {
    LogDebug("ShowHelp(%d)", context);
    ShowHelp2(GetHelpLocation(HelpIDLookup(context)));
}

void ShowHelp(const std::string& page) { ShowHelp2(GetHelpLocation(page)); }

void ShowHelp2(const std::string& address) {
    CL_FN("TMain::ShowHelp2");
    LogDebug("Before ShellExecute\n");
    if (address.empty()) {
        OkWindow(ProgramName() + " " + alang_get("Offline Help"), OfflineHelpText(CProgramName()));
        return;
    }
    // A file address was already put through LinkForShell when it was built, so it is not
    // converted a second time.
    const std::string opened = address.rfind("file://", 0) == 0 ? address : LinkForShell(address);
    if (platform::shell().open(opened)) return;
    std::string shown = address;
    // With a known server, the offline page is tried when the first address does not open. Only if
    // that fails too does the error appear, naming the local file because it was the last one
    // tried.
    if (!MainHelpServer().host.empty()) {
        LogDebug("That failed");
        LogDebug("Trying offline help file");
        CreateOffLineHelpFile(address);
        if (platform::shell().open(OfflineHelpAddress())) return;
        shown = "kestrum.htm";
    }
    OkWindow(alang_get("Help Error"), alang_get("Could not open Web Browser to view help file [") + shown + "]");
}

// These entries pass fixed context numbers, which HelpIDLookup turns into page names.
void HelpContentsMenuClick() { ShowHelp(0); }
void HelpSearchMenuClick() { ShowHelp(1001); }
void HelpChangesMenuClick() { ShowHelp(1002); }
void HelpForgotPassword() { ShowHelp(1003); }

std::string AboutBoxText() {
    about_facts f;
    f.program = ProgramName();
    f.build_date = MivraBuildDate();
    f.server = MainHelpServer();
    f.logged_in = TLogin::self().LoggedIn;
    f.connected = TMain_Menu::Connected();
    ui::TMainForm* main = ui::Main();
    // Left unset without a connection; the remaining facts do not need one.
    if (main && main->cons) f.proxy = main->cons->ProxyServerFor(main->cons->GetMainHid());
    f.server_info = TLogin::self().ServerInfo;
    f.support_email = Controller().support_email;
    f.brand_text = BrandText();
    f.ssl_version = OpenSSL_version(OPENSSL_VERSION);
    f.build_time = MivraBuildTM();
    f.now = time(nullptr);
    f.wrap = [](const std::string& text) { return ConfirmWrapMessage(text); };
    return AboutText(f);
}

void HelpAboutMenuClick() {
    CL_FN("TMain::HelpAboutMenuClick");
    LogDebug("HelpAboutMenuClick");
    const std::string title = LangAnsiStringf("About %s", CProgramName());
    const std::string text = AboutBoxText();
    bool picture = false;
    const TLogin::Members& login = TLogin::self();
    std::string type, data;
    // Only the cache is asked, so the box never waits for a download; a picture not yet cached is
    // left out. The key starts with the host and port, which keeps equal paths on different
    // servers apart.
    if (!login.BrandImagePath.empty() &&
        ImageCacheLookup(GetMainHostPort() + login.BrandImagePath, login.BrandVersion, type, data))
        picture = Confirm()->SetImage(login.BrandWidth, login.BrandHeight, type, data);
    ModalDialog(nullptr, title, text, alang_get("&OK"), "", picture);
}

void SendEmail(const std::string& address) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    user u;
    // The address is dressed up as a user of the main host with the uid set aside for e-mail, so
    // the ordinary message window can be used.
    u.hid = main->GetMainHid();
    u.uid = kEmailUid;
    u.display = address;
    // With the address as its address too, the recipient counts as an e-mail
    // user: its window takes the e-mail users' chat-mode preference.
    u.email = address;
    main->OpenUserWindow(u, true);
}

bool ApplicationHelp(int command, int data, bool& call_help) {
    LogDebug("Application Help(%d,%d,%d)", command, data, call_help ? 1 : 0);
    // Tells the caller that the request is dealt with, so it opens no help of its own; the result
    // is true for every command. Anything but the quit command opens a page: command 1 with data
    // 1001 shows what the Search entry shows.
    call_help = false;
    if (command == kHelpQuit) {
        LogDebug("cm=%d HELP_QUIT=%d", command, kHelpQuit);
        return true;
    }
    ShowHelp(data);
    return true;
}

void InstallHelp() {
    help_menu_hooks& h = HelpMenuHooks();
    h.show_help = [](int context) { ShowHelp(context); };
    h.about = [] { HelpAboutMenuClick(); };
    h.tips = [] { TLogin::TrayTips(nullptr); };
    h.tips_offered = [] { return TLogin::self().LoggedIn && Prefs().UseIM(); };
    // Calling this twice is harmless: the hooks are simply set again, and the filter is created
    // only once, when an application object exists.
    if (!help_key && qApp) {
        help_key = new HelpKey(qApp);
        qApp->installEventFilter(help_key);
    }
}

// Has to run while the application object still lives. The filter is its child, so Qt would delete
// it along with the application and help_key would point to freed memory. Deleting it here also
// takes it off the application's filter list.
void RemoveHelp() {
    HelpMenuHooks() = {};
    delete help_key;
    help_key = nullptr;
}

}  // namespace cl::TMain
