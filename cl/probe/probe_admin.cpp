// admin HOST PORT PAGE [--save|--show|--login USER PW]: the administration
// window against the server at HOST PORT. Every request prints as
// "REQ GET ARGS" or "REQ POST ARGS". The window is offscreen unless --show;
// its first paint asks for the log, then PAGE is selected and read:
//   settings: "row N KIND NAME [VALUE]" per setting (KIND restart, text,
//   password, flag, separator; a password's value is never printed, a flag's
//   is "on" or "off"), "help TEXT" with the help memo, and with --save an
//   unedited save;
//   groups: "item N NAME id ID default D default2 D quota Q" per group (D 0
//   or 1), "row N on|off LABEL" per permission of the group shown, "help
//   TEXT", and with --save an unedited save;
//   slaves: "row N hid=.. host=.. password=set|empty maxgroups=.. ip=.. port=.. program=.." per slave row and
//   "item add ..." for the add row (a password is never printed), and with
//   --save an unedited save (probe_admin_slaves.cpp);
//   prefs: "item TEXT" per entry of the preference list, and with --save an
//   unedited save (probe_admin_prefs.cpp);
//   "status TEXT" last (a failure's text when one is shown). Exit 1 when a reply did not come.
// Pages are a table, so another page adds one entry.
#include "core/folders.h"
#include "core/login_values.h"
#include "core/paths.h"
#include "forms/qtext.h"
#include "net/MivraConsManager.h"
#include "net/cons_calls.h"
#include "probe/probe.h"
#include "probe/probe_admin.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/common/ClientContext.h"
#include "ui/main/MivraMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using cl::ui::TMainConfig;

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

std::string PanelText(const cl::StatusBar* bar, std::size_t panel) {
    if (bar->Panels().size() <= panel) return "";
    const std::string& text = bar->Panels()[panel].text;
    return !text.empty() && text[0] == '*' ? text.substr(1) : text;
}

// A failure's text (the second panel) when one is shown, else the first panel.
std::string StatusShown(const cl::StatusBar* bar) {
    std::string failure = PanelText(bar, 1);
    return failure.empty() ? PanelText(bar, 0) : failure;
}

using cl::probe::AdminOneLine;
using cl::probe::AdminReply;

bool SettingsPage(TMainConfig* w, bool save) {
    if (!AdminReply(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); })) return false;
    static const char* const kinds[] = {"restart", "text", "password", "flag", "separator"};
    int i = 0;
    for (const cl::ui::INISETTING& s : w->settings) {
        std::printf("row %d %s %s", i++, kinds[s.type], s.name.c_str());
        if (auto* c = qobject_cast<QCheckBox*>(s.value_control)) std::printf(" %s", c->isChecked() ? "on" : "off");
        if (auto* e = qobject_cast<QLineEdit*>(s.value_control); e && s.type != cl::ini_password)
            std::printf(" %s", cl::StdStr(e->text()).c_str());
        std::printf("\n");
    }
    std::printf("help %s\n", AdminOneLine(cl::StdStr(w->full_ini_help->toPlainText())).c_str());
    if (save && !AdminReply(w, [&] { w->SaveValues(); })) return false;
    return true;
}

struct Page {
    const char* name;
    bool (*run)(TMainConfig* w, bool save);
};
const Page kPages[] = {{"settings", SettingsPage},
                       {"groups", cl::probe::AdminGroupsPage},
                       {"slaves", cl::probe::AdminSlavesPage},
                       {"prefs", cl::probe::AdminPrefsPage}};

bool LogIn(cl::ui::TMainForm& main, const char* user, const char* password) {
    bool in = false;
    main.cons->login_success_callback = {[](void* c, const std::string&, const std::string& body) {
                                             cl::TLogin::LoginSuccessTakeUser(*cl::ui::Main()->cons,
                                                                              cl::TLogin::ReadLoginUserData(body));
                                             *static_cast<bool*>(c) = true;
                                         },
                                         &in};
    main.LoginAndListen(user, password, 0, 0, nullptr);
    return WaitFor([&] { return in && !main.cons->listen_out; });
}

int probe_admin(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: admin HOST PORT PAGE [--save|--show|--login USER PW]\n");
        return 2;
    }
    bool save = false, show = false;
    const char *user = nullptr, *password = nullptr;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--save")) save = true;
        else if (!std::strcmp(argv[i], "--show")) show = true;
        else if (!std::strcmp(argv[i], "--login") && i + 2 < argc) {
            user = argv[++i];
            password = argv[++i];
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const Page* page = nullptr;
    for (const Page& p : kPages)
        if (!std::strcmp(p.name, argv[3])) page = &p;
    if (!page) {
        std::fprintf(stderr, "unknown page %s\n", argv[3]);
        return 2;
    }
    if (!show) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    if (!cl::platform::make_private_folder(cl::GetPath())) {
        std::fprintf(stderr, "cannot make the data folder %s\n", cl::GetPath().c_str());
        return 1;
    }
    bool ok = false;
    {
        cl::ui::ClientContext context = cl::ui::CurrentContext();
        cl::ui::TMainForm main(context);
        cl::connection_settings settings;
        settings.program = "/kestrum";
        settings.time_out = 20;
        main.SetMivraHost(argv[1], std::atoi(argv[2]), cl::proxy_settings{}, settings);
        if (user && !LogIn(main, user, password)) {
            std::printf("login failed\n");
            return 1;
        }
        TMainConfig::RequestSeen() = [](const char* method, const std::string& args) {
            std::printf("REQ %s %s\n", method, args.c_str());
            std::fflush(stdout);
        };
        TMainConfig* w = cl::ui::OpenMainConfig();
        ok = AdminReply(w, [&] { w->repaint(); }) && page->run(w, save);
        std::printf("status %s\n", StatusShown(w->status).c_str());
        std::fflush(stdout);
        if (show) {
            // Held for a screen shot until the caller ends the probe.
            const char* hold = std::getenv("KESTRUM_PROBE_HOLD_MS");
            WaitFor([] { return false; }, hold ? std::atoi(hold) : 0);
        }
        TMainConfig::RequestSeen() = nullptr;
        cl::ui::FreeMainConfig();
    }
    return ok ? 0 : 1;
}

}  // namespace

namespace cl::probe {

bool AdminReply(TMainConfig* w, const std::function<void()>& ask) {
    int before = w->replies;
    ask();
    return WaitFor([&] { return w->replies > before; });
}

std::string AdminOneLine(std::string t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char& c : t)
        if (c == '\r' || c == '\n') c = ' ';
    return t;
}

}  // namespace cl::probe

PROBE_COMMAND("admin", "admin HOST PORT PAGE [--save|--show|--login USER PW]", probe_admin);
