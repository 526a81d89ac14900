#include "core/client_start.h"

#include "core/colors.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/exception_report.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/paths.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "core/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cl {

namespace {
bool terminating_now = false;
}  // namespace

bool IsTerminatingNow() { return terminating_now; }
void SetTerminatingNow() { terminating_now = true; }
void ClearTerminatingForTests() { terminating_now = false; }

bool StartUp(int argc, char** argv) {
    RecordStartTime();
    TestingLog("%s", "***** Starting *****");
    CommandLine line = ParseCommandLine(argc, argv);
    fn_trace_init(static_cast<int>(line.fsize));
    LogRingInit(static_cast<int>(line.tsize));
    sig_init();
    InstallTerminateReport();
    CL_FN("StartUp");
    // The start-up files name the program, and so the data folder.
    ConfigIniRead();
    if (!platform::make_private_folder(GetPath())) {
        std::fprintf(stderr, "%s: cannot make the data folder %s: %s\n", ProgramName().c_str(), GetPath().c_str(),
                     std::strerror(errno));
        return false;
    }
    UpgradeMoveFileWindows();
    SetCurDirToPath();
    TakeCommandLine(line);
    ColorSchemeInit(ColorSchemeUserFile(), ColorSchemeShippedFile());
    DefaultImagesInit();
    // The login window is made before the settings object: a save of the
    // settings refills its user list.
    SetConfigUserListRefresh([] { TLogin::SetUserList(true); });
    Config.SetArguments(argc, argv);
    // A set-up run and the removal of a folder make no settings form: they
    // run from a folder that is not the installation (an unpacked package, a
    // temporary copy), whose start-up link or companion program must not be set.
    bool settings_form = line.mode != StartMode::setup && line.mode != StartMode::deldir;
    if (settings_form) Config.FormCreate();
    else Config.Defaults();
    LogDebug("Init Done");
    // The saved accounts are read with the settings (a default account is
    // stored then); the login window shows them from its start-up on.
    if (settings_form) TLogin::LoadUsers(true);
    if (line.vdebug) SetVisualDebug(true);
    lib_crash_on_hang_init();
    LogStep("Started with %d arguments", argc - 1);
    return true;
}

void ShutDown(const ShutDownSteps& steps) {
    CL_FN("ShutDown");
    UtilitiesFree();
    LogDebug("UtilitiesFree()");
    lang_free();
    LogDebug("lang_free()");
    ExternalProcessFree();
    LogDebug("ExternalProcessFree()");
    encrypt_free_cert_cache();
    LogDebug("encrypt_free_cert_cache()");
    if (steps.ssl_free) steps.ssl_free();
    LogDebug("tcp_free_all()");
    encrypt_lib_set_certificate_dir("");
    LogDebug("encrypt_lib_set_certificate_dir()");
    IsConnectedToInternetFree();
    LogDebug("IsConnectedToInternetFree()");
    encrypt_free();
    LogDebug("encrypt_free()");
    LogRingFree();
    LogDebug("LogRingFree()");
    fn_trace_free();
    LogDebug("fn_trace_free()");
    if (steps.login_free) steps.login_free();
    LogDebug("login window freed");
    LogClose();
    lib_exit_stub();
}

}  // namespace cl
