// The download progress window: fetches one attachment through the download
// cache, shows what comes at what rate, then saves or opens it. Hidden for
// the first two seconds of a download, so a quick one never shows.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"
#include "core/download_cache.h"
#include "core/download_rate.h"

#include <QProgressBar>
#include <QTimer>
#include <ctime>
#include <string>

namespace cl::ui {

class TProgress : public TIForm {
    Q_OBJECT
public:
    TProgress();
    ~TProgress() override;

    void DownloadAndSaveAs(int host_id, const std::string& args, const std::string& name, bool encrypted,
                           const std::string& signer, const std::string& path);
    void DownloadAndSave(int host_id, const std::string& args, const std::string& name, bool encrypted,
                         const std::string& signer);
    void DownloadAndOpen(int host_id, const std::string& args, const std::string& name, bool encrypted,
                         const std::string& signer);
    void DownloadAndOpenWith(int host_id, const std::string& args, const std::string& name, bool encrypted,
                             const std::string& signer);
    void DownloadAndOpenAsText(int host_id, const std::string& args, const std::string& name, bool encrypted,
                               const std::string& signer);
    void Download2(int host_id, const std::string& args, const std::string& name, bool open_after, bool as_text,
                   bool open_with, bool encrypted, const std::string& signer, const std::string& path);
    void GetSaveName(const std::string& default_name);

    static void DownloadUpdateCallback(void* context, int kind, int a, int b, const char* data, int length);
    static void DownloadCallback(void* context, const std::string& header, const std::string& body);
    void DownloadCallbackFinish(int);
    void Cancel();
    void CloseAndDestroy();
    void Destroy();
    void OpenTimerTimer();
    void RetryButtonClick();
    void DoLang(bool flag);
    void DoCaptions();

    // Tests: the clock the figures read (nullptr: the real one).
    static void SetClock(std::time_t (*clock)());

    QProgressBar* ProgressBar;
    IStaticText* PercentDone;
    IButton *CancelButton, *RetryButton;
    IPanel *Panel3, *Panel1, *Panel2;
    ILabel *DownloadingLabel, *SavingLabel, *StatusLabal, *TimeLabel;
    ILabel *t_attach_name, *t_filename, *t_status, *t_time_left;
    QTimer* OpenTimer;

    std::string name, args, save_path, expected_signer;
    int host_id = 0;
    bool open_after = false, as_text = false, open_with = false, encrypted = false;
    bool is_download = false, use_cache = false, awaiting_name = false, finished = false;
    DownloadCacheHeader cache_key;
    std::string header, body, data;

private:
    void ShowWindow(bool first_flag);
    // The request with the cache's resume arguments; the names stay as chosen.
    void StartRequest();
    bool SaveData();
    void DropReserved();
    bool Withdraw();
    std::string reserved_;  // the new file made for the save, removed unless saved
    bool saved_ = false;
    DownloadRate rate_;
    bool closing_ = false;
};

}  // namespace cl::ui
