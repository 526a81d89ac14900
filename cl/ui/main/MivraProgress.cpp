#include "ui/main/MivraProgress.h"

#include "core/attachments.h"
#include "core/encrypt.h"
#include "core/files.h"
#include "core/handoff_files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraMainMenu.h"

#include <filesystem>
#include <unistd.h>

namespace cl::ui {

namespace {
std::time_t (*progress_clock)() = nullptr;
long long Now() { return progress_clock ? progress_clock() : std::time(nullptr); }

ILabel* Label(QWidget* parent, const char* name, int top, int width) {
    auto* l = MakeControl<ILabel>(parent, name, 4, top, width, 20);
    l->setText("...");
    return l;
}
}  // namespace

void TProgress::SetClock(std::time_t (*clock)()) { progress_clock = clock; }

TProgress::TProgress() : TIForm(nullptr) {
    setObjectName("Progress");
    setWindowTitle("Progress");
    SetClientSize(470, 163);
    ProgressBar = MakeControl<QProgressBar>(this, "ProgressBar", 16, 96, 397, 16);
    ProgressBar->setRange(0, 1000);
    ProgressBar->setTextVisible(false);
    PercentDone = MakeControl<IStaticText>(this, "PercentDone", 420, 96, 45, 16);
    CancelButton = MakeControl<IButton>(this, "CancelButton", 16, 120, 75, 21);
    CancelButton->setText(QStr(alang_get("&Cancel")));
    RetryButton = MakeControl<IButton>(this, "RetryButton", 98, 120, 75, 21);
    RetryButton->setText(QStr(alang_get("Retry")));
    RetryButton->hide();
    Panel3 = MakeControl<IPanel>(this, "Panel3", 12, 5, 455, 84);
    Panel1 = MakeControl<IPanel>(Panel3, "Panel1", 0, 0, 135, 84);
    Panel2 = MakeControl<IPanel>(Panel3, "Panel2", 135, 0, 320, 84);
    DownloadingLabel = Label(Panel1, "DownloadingLabel", 0, 123);
    SavingLabel = Label(Panel1, "SavingLabel", 20, 123);
    StatusLabal = Label(Panel1, "StatusLabal", 40, 123);
    TimeLabel = Label(Panel1, "TimeLabel", 60, 123);
    DownloadingLabel->setText(QStr(alang_get("Downloading")));
    SavingLabel->setText(QStr(alang_get("Saving")));
    StatusLabal->setText(QStr(alang_get("Status")));
    TimeLabel->setText(QStr(alang_get("Estimated Time Left")));
    t_attach_name = Label(Panel2, "t_attach_name", 0, 305);
    t_filename = Label(Panel2, "t_filename", 20, 305);
    t_status = Label(Panel2, "t_status", 40, 305);
    t_time_left = Label(Panel2, "t_time_left", 60, 305);
    OpenTimer = new QTimer(this);
    OpenTimer->setObjectName("OpenTimer");
    OpenTimer->setInterval(2000);
    QObject::connect(OpenTimer, &QTimer::timeout, this, [this] { OpenTimerTimer(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    QObject::connect(RetryButton, &QPushButton::clicked, this, [this] { RetryButtonClick(); });
    OnClose = [this] { Cancel(); };
    KestrumFormCreate(this, false);
    DoLang(true);
    AddStayOnTopSystemMenu(this);
}

TProgress::~TProgress() {
    // No reply, queued finish or timer reaches a freed window.
    OpenTimer->stop();
    Withdraw();
    TLogin::MakeCallSoonCancel(&TProgress::DownloadCallbackFinish, this, 0);
    DropReserved();
}

void TProgress::DropReserved() {
    // The empty file made for a save that never came.
    if (!reserved_.empty() && !saved_ && lib_file_size(reserved_.c_str()) == 0) ::unlink(reserved_.c_str());
}

bool TProgress::Withdraw() {
    TMainForm* m = Main();
    if (!m || !m->cons) return false;
    m->cons->CancelConnectionWithCallback({&TProgress::DownloadCallback, this}, false);
    return true;
}

void TProgress::DownloadAndSaveAs(int hid, const std::string& a, const std::string& n, bool enc,
                                  const std::string& signer, const std::string& path) {
    Download2(hid, a, n, false, false, false, enc, signer, path);
}
void TProgress::DownloadAndSave(int hid, const std::string& a, const std::string& n, bool enc,
                                const std::string& signer) {
    Download2(hid, a, n, false, false, false, enc, signer, "");
}
void TProgress::DownloadAndOpen(int hid, const std::string& a, const std::string& n, bool enc,
                                const std::string& signer) {
    Download2(hid, a, n, true, false, false, enc, signer, "");
}
void TProgress::DownloadAndOpenWith(int hid, const std::string& a, const std::string& n, bool enc,
                                    const std::string& signer) {
    Download2(hid, a, n, true, false, true, enc, signer, "");
}
void TProgress::DownloadAndOpenAsText(int hid, const std::string& a, const std::string& n, bool enc,
                                      const std::string& signer) {
    Download2(hid, a, n, true, true, false, enc, signer, "");
}

void TProgress::Download2(int hid, const std::string& a, const std::string& n, bool open, bool text, bool with,
                          bool enc, const std::string& signer, const std::string& path) {
    host_id = hid;
    args = a;
    name = n;
    open_after = open;
    as_text = text;
    open_with = with;
    encrypted = enc;
    expected_signer = signer;
    save_path.clear();
    finished = false;
    is_download = true;
    t_attach_name->setText(QStr(name));
    if (open_after) {
        t_filename->setText(QStr(alang_get(open_with  ? "Will open when downloaded"
                                           : as_text ? "Will open as text file when downloaded"
                                                     : "Will open using default application when downloaded")));
        SavingLabel->setText(QStr(alang_get("Operation")));
    } else {
        t_filename->setText(QStr(alang_get("Not specified")));
    }
    t_status->setText(QStr(alang_get("Waiting for Reply")));
    t_time_left->setText(QStr(alang_get("Unknown")));
    setWindowTitle(QStr(LangAnsiStringf("[0%%] %s", name.c_str())));
    PercentDone->setText("0%");
    ProgressBar->setValue(0);
    awaiting_name = true;
    DoCaptions();
    StartRequest();
    if (open_after) {
        OpenTimer->start();
    } else if (!path.empty()) {
        save_path = path;
        if (reserved_.empty()) reserved_ = path;
        t_filename->setText(QStr(save_path));
        OpenTimer->start();
        awaiting_name = false;
    } else {
        GetSaveName(name);
    }
}

void TProgress::StartRequest() {
    cache_key = DownloadCacheHeader{name, host_id, args, 0};
    use_cache = true;
    std::string sent = args;
    DownloadCacheBegin(cache_key, sent);
    TMainForm* m = Main();
    if (!m || !m->cons) {
        DownloadCallback(this, "", alang_get("Not connected"));
        return;
    }
    m->cons->GetWithUpdates(host_id, nullptr, sent, {&TProgress::DownloadUpdateCallback, this},
                            {&TProgress::DownloadCallback, this});
}

void TProgress::GetSaveName(const std::string& default_name) {
    awaiting_name = true;
    QWidget* owner = isVisible() ? this : nullptr;
    if (!owner)
        if (QWidget* page = TMain::GetCurrentPage(); page && page->isVisible()) owner = page;
    const std::string safe = SafeAttachmentName(default_name);
    const std::size_t dot = safe.rfind('.');
    const std::string chosen = MySaveDialog(owner, safe, dot == std::string::npos ? "" : safe.substr(dot + 1));
    std::string path;
    // A new file under the chosen name, never one written over (" (2)" when taken).
    const std::filesystem::path p(chosen);
    if (!chosen.empty() && !ReserveNewFile(p.parent_path().string(), p.filename().string(), path)) {
        TMain_Menu::AddOKMessageWrapped(LangAnsiStringf("Failed to save data (%s)", chosen.c_str()));
        path.clear();
    }
    awaiting_name = false;
    if (path.empty()) {
        Withdraw();
        Destroy();
        LogDebug("SaveData canceled");
        return;
    }
    reserved_ = path;
    LogDebug("Opened save dialog");
    save_path = path;
    t_filename->setText(QStr(save_path));
    if (finished) {
        LogStep("SaveFileWithErrorBox.2(%s,%d)", save_path.c_str(), static_cast<int>(data.size()));
        if (SaveData()) TMain::DownloadCompleted(args, name, static_cast<long long>(data.size()));
        Destroy();
        return;
    }
    if (Prefs().task_bar_other) FormSetTaskBar(this, true);
    ShowWindow(true);
    LogDebug("Done Save Data");
}

bool TProgress::SaveData() {
    saved_ = SaveFileWithErrorBox(save_path, data, true);
    return saved_;
}

void TProgress::ShowWindow(bool first_flag) {
    TMainForm* m = Main();
    if (!m) {
        show();
        return;
    }
    const int opened = m->OpenWindow(this, first_flag, false);
    if (opened >= 0) m->windows[static_cast<std::size_t>(opened)].wind_type = kWindowProgress;
}

void TProgress::OpenTimerTimer() {
    if (isVisible()) return;
    OpenTimer->stop();
    if (Prefs().task_bar_other) FormSetTaskBar(this, true);
    ShowWindow(false);
}

void TProgress::DownloadUpdateCallback(void* context, int kind, int a, int b, const char* bytes, int length) {
    auto* self = static_cast<TProgress*>(context);
    if (kind == kHttpHeaderDone) {
        LogStep("Got being body crc=%d from_byte=%d", a, b);
        if (self->use_cache) DownloadCacheBodyBegin(self->cache_key, a, b, length != 0);
        self->rate_.BodyStart(Now(), b);
        return;
    }
    if (kind != kHttpReceived || !self->rate_.started()) return;
    if (bytes && length > 0 && self->use_cache) DownloadCachePartial(self->cache_key, bytes, length);
    DownloadFigures f;
    if (!self->rate_.Update(Now(), a, b, f)) return;
    LogInfo("DownloadUpdateCallback(%d,%d)", a, b);
    self->t_status->setText(
        QStr(LangAnsiStringf("%dK of %dK (at %1.1f K/sec)", f.done / 1024, f.size / 1024, f.rate)));
    self->PercentDone->setText(QStr(LangAnsiStringf("%1.0f%%", f.percent)));
    self->setWindowTitle(QStr(LangAnsiStringf("[%1.0f%%] %s", f.percent, self->name.c_str())));
    // No bytes within the window leave nothing to divide by.
    self->t_time_left->setText(QStr(f.left < 0 ? alang_get("Unknown") : DownloadTimeLeft(f.left)));
    self->ProgressBar->setValue(static_cast<int>(f.percent * 10));
}

void TProgress::DownloadCallback(void* context, const std::string& reply_header, const std::string& reply_body) {
    auto* self = static_cast<TProgress*>(context);
    std::string h = reply_header, b = reply_body;
    if (self->use_cache && !DownloadCacheEnd(self->cache_key, h, b)) {
        // The tail did not fit what was held: the cache dropped it, so this goes whole.
        LogInfo("Download of %s again without resume", self->name.c_str());
        self->StartRequest();
        return;
    }
    std::string failure;
    if (!h.empty() && TMain::DownloadFailed(h, b, failure)) {
        const std::string fallback =
            LangAnsiStringf("Download of %s failed", (self->save_path.empty() ? self->name : self->save_path).c_str());
        self->t_status->setText(QStr(alang_get("Download Failed") + " - " + (failure.empty() ? fallback : failure)));
        self->DropReserved();
        return;
    }
    if (!h.empty()) {
        self->header = h;
        self->body = b;
        TLogin::MakeCallSoonDo(&TProgress::DownloadCallbackFinish, self, 0, __FILE__, __LINE__);
        return;
    }
    self->t_status->setText(QStr(alang_get("Download Failed") + " - " + b));
    self->RetryButton->show();
    ControlsAlign({self->CancelButton, self->RetryButton});
}

void TProgress::DownloadCallbackFinish(int) {
    finished = true;
    LogStep("DownloadCallbackFinish()");
    OpenTimer->stop();
    data = body;
    bool done = false;
    if (open_after) {
        if (VerifyAndDecryptAttachment(data, nullptr, encrypted, expected_signer, true))
            done = as_text ? TMain::OpenDataAsText(name, data) : TMain::OpenData(name, data, false, open_with);
    } else {
        VerifyAndDecryptAttachment(data, nullptr, encrypted, expected_signer, false);
        // The save dialog is still up: it saves when it returns.
        if (awaiting_name) return;
        if (!save_path.empty()) {
            LogStep("SaveFileWithErrorBox.1(%s,%d)", save_path.c_str(), static_cast<int>(data.size()));
            done = SaveData();
        }
    }
    // Only a copy that was saved or opened lets the server's copy go.
    if (done) TMain::DownloadCompleted(args, name, static_cast<long long>(data.size()));
    CloseAndDestroy();
}

void TProgress::Cancel() {
    if (closing_) return;
    LogInfo("Cancel");
    Withdraw();
    CloseAndDestroy();
}

void TProgress::CloseAndDestroy() {
    if (closing_) return;
    closing_ = true;
    if (!TMain::CloseWindow(this)) Destroy();
}

void TProgress::Destroy() {
    closing_ = true;
    OpenTimer->stop();
    Release();
}

void TProgress::RetryButtonClick() {
    RetryButton->hide();
    // Copies: Download2 clears the fields it is given.
    const std::string a = args, n = name, signer = expected_signer, path = save_path;
    Download2(host_id, a, n, open_after, as_text, open_with, encrypted, signer, path);
}

void TProgress::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    CancelButton->setText(QStr(alang_get("&Cancel")));
    DownloadingLabel->setText(QStr(alang_get("Downloading")));
    SavingLabel->setText(QStr(alang_get(open_after ? "Operation" : "Saving")));
    StatusLabal->setText(QStr(alang_get("Status")));
    TimeLabel->setText(QStr(alang_get("Estimated Time Left")));
    RetryButton->setText(QStr(alang_get("Retry")));
    DoCaptions();
}

void TProgress::DoCaptions() {
    if (!lang_do_change()) return;
    PanelFixWidth(Panel1, false);
    CheckControlFix(CancelButton);
    LogDebug("doing progess captions\n");
}

}  // namespace cl::ui
