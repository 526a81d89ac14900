// The login window's self-upgrade: the question, the download of the
// package from the main server with its progress in the application title,
// and the hand-over to the saved package, which the client then leaves to.
#include "ui/login/MivraLogin.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/reply.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/tray_state.h"
#include "core/upgrade.h"
#include "forms/window_kit.h"
#include "forms/status.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"

#include <cerrno>
#include <sys/stat.h>

namespace cl::ui {

namespace {
TLoginForm* login_of(void* p) { return static_cast<TLoginForm*>(p); }
}  // namespace

void TLoginForm::ShowForUpgrade() {
    if (isVisible()) return;
    show();
    raise();
    activateWindow();
}

void TLoginForm::NewVersionCheck() {
    CL_FN("TLogin::NewVersionCheck");
    if (UpgradeQuestionPending) {
        UpgradeQuestionPending = false;
        TLogin::MakeCallSoonDo(&TLoginForm::AskUpgradeNow, this, 0, __FILE__, __LINE__);
    }
    if (UpgradeRequested) {
        UpgradeRequested = false;
        UpgradeNow();
    }
    UpgradeRequested = false;
}

void TLoginForm::AskUpgradeNow(int) {
    CL_FN("TLogin::AskUpgradeNow");
    UpgradeQuestionPending = false;
    UpgradeRequested = false;
    if (AppMinimized) TMain::RestoreApplication();
    raise();
    activateWindow();
    std::string text = UpgradeMessage + "\n" + alang_get("Upgrade Now?");
    std::string title = ProgramName() + " " + alang_get("Message");
    LogDebug("Before Request");
    if (TMain::ShowOKCancel(this, title, text, alang_get("Yes"), alang_get("No")) == 1) {
        UpgradeRequested = true;
        UpgradeNow();
    }
}

void TLoginForm::TrayLoggedOutUpgrade() {
    CL_FN("TLogin::TrayLoggedOutUpgrade");
    if (LoggedIn || !TrayCommandsEnabled) return;
    TMain::RestoreApplication();
    show();
    raise();
    activateWindow();
    UpgradeRequested = true;
    UpgradeNow();
}

void TLoginForm::UpgradeNow() {
    CL_FN("TLogin::UpgradeNow");
    if (UpgradeRunning) return;
    if (!TLogin::UpgradeOfferUsable()) {
        LogInfo("Upgrade of [%s] not offered by the main server over verified TLS: ignored",
                NewVersionFileName.c_str());
        UpgradeRequested = false;
        return;
    }
    UpgradeRunning = true;
    TrayCommandsEnabled = false;
    ShellReady = false;
    CancelServerCheck();
    EnableAll(false);
    StatusText(status, alang_get("Upgrading..."));
    SetApplicationTitle2("[0%] " + LangAnsiStringf("Upgrading %s", CProgramName()));
    TMain::GetDataWithUpdate(NewVersionRef, status, UpgradeCallback, UpgradeUpdate, this);
}

void TLoginForm::UpgradeUpdate(void* p, int kind, int done, int total, const char*, int) {
    if (kind != kHttpReceived) return;
    login_of(p)->SetApplicationTitle2(LangAnsiStringf("[%d%%] %s %s", UpgradePercent(done, total),
                                                      alang_get("Upgrading").c_str(), CProgramName()));
}

void TLoginForm::UpgradeCallback(void* p, const std::string& header, const std::string& body) {
    CL_FN("TLogin::UpgradeCallback");
    TLoginForm* w = login_of(p);
    w->UpgradeRunning = false;
    w->UpgradeRequested = false;
    w->ShellReady = true;
    w->TrayCommandsEnabled = true;
    if (header.empty() || GetHeaderItem(header, "XMivraFile").empty()) {
        StatusText2(w->status, body);
    } else {
        w->StartPackage(body);
    }
    w->EnableAll(true);
    w->SetApplicationTitle("");
}

void TLoginForm::StartPackage(const std::string& body) {
    std::string path = UpgradePackagePath(NewVersionFileName);
    lib_mkdir(path.c_str());
    LogDebug("filename=[%s]", path.c_str());
    std::string saved;
    if (!SaveFile(path, body) || ::chmod(path.c_str(), 0700) != 0 || !LoadFile(path, saved) || saved != body) {
        UpgradeFailed(LangAnsiStringf("Upgrade Failed - could not save %s", path.c_str()));
        return;
    }
    // Only the package the offer names by its digest may run.
    if (!Sha256Matches(saved, NewVersionSha256)) {
        LogError("Upgrade package %s: SHA-256 mismatch (offered [%s])", path.c_str(), NewVersionSha256.c_str());
        RemoveFile(path);
        UpgradeFailed(LangAnsiStringf("Upgrade Failed - could not run %s (%s)", path.c_str(),
                                               alang_get("SHA-256 mismatch").c_str()));
        return;
    }
    ExternalProcessFree();
    SetInstallDirectory();
    TrayDone();
    SetDoingExec(true);
    if (my_exec(path, {path, "/auto", GetExePath()}) == 0) return;  // the client has ended
    int error = errno;
    SetDoingExec(false);
    UpgradeFailed(LangAnsiStringf("Upgrade Failed - could not run %s (%s)", path.c_str(),
                                           ErrorMessage(error).c_str()));
}

}  // namespace cl::ui

namespace cl::ui {

void TLoginForm::UpgradeFailed(const std::string& text) {
    upgrade_failed_text = text;
    TLogin::MakeCallSoonDo(&TLoginForm::ShowUpgradeFailed, this, 0, __FILE__, __LINE__);
}

void TLoginForm::ShowUpgradeFailed(int) {
    std::string text;
    text.swap(upgrade_failed_text);
    if (!text.empty()) TMain::ModalOKDialog(this, alang_get("OK"), text);
}

}  // namespace cl::ui
