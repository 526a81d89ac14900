// sounds HOST PORT: the preferences window (offscreen, the language as the
// data folder has it) downloads the sounds bundle from the server at HOST
// PORT into the data folder's "sounds" folder. Prints "GET PATH" (the path
// asked), then "status TEXT" and "status2 TEXT" with the two status panels
// once the reply was taken; exit status 1 when no reply came within 30
// seconds.
#include "core/folders.h"
#include "core/paths.h"
#include "core/records.h"
#include "forms/qtext.h"
#include "probe/probe.h"
#include "ui/common/ClientContext.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsAttention.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string PanelText(const cl::StatusBar* bar, std::size_t panel) {
    if (bar->Panels().size() <= panel) return "";
    const std::string& text = bar->Panels()[panel].text;
    return !text.empty() && text[0] == '*' ? text.substr(1) : text;
}

int probe_sounds(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sounds HOST PORT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    if (!cl::platform::make_private_folder(cl::GetPath())) {
        std::fprintf(stderr, "cannot make the data folder %s\n", cl::GetPath().c_str());
        return 1;
    }
    int result = 1;
    {
        cl::ui::ClientContext context = cl::ui::CurrentContext();
        cl::ui::TMainForm main(context);
        cl::connection_settings settings;
        settings.program = "/kestrum";
        settings.time_out = 20;
        main.SetMivraHost(argv[1], std::atoi(argv[2]), cl::proxy_settings{}, settings);
        cl::ui::TPreferencesForm* prefs = cl::ui::PreferencesWindow();
        cl::ui::AttentionPages* pages = cl::ui::AttentionPagesOf(prefs);
        pages->DownloadSoundsButtonClick();
        std::printf("GET %s\n", pages->sounds_path.c_str());
        QDeadlineTimer deadline(30000);
        while (!pages->sounds_replies && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        if (pages->sounds_replies) {
            std::printf("status %s\nstatus2 %s\n", PanelText(prefs->status, 0).c_str(),
                        PanelText(prefs->status, 1).c_str());
            result = 0;
        }
        std::fflush(stdout);
        cl::ui::FreePreferencesWindow();
    }
    return result;
}

}  // namespace

PROBE_COMMAND("sounds", "sounds HOST PORT", probe_sounds);
