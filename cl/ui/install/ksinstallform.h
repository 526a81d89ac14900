// The install window of a set-up run: the install folder, the disk space
// needed and free, Install (or Enter in the folder) and Cancel.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"

#include <functional>
#include <string>

namespace cl {

class TKSInstall : public TIForm {
    Q_OBJECT
public:
    explicit TKSInstall(QWidget* parent = nullptr);
    ~TKSInstall() override;
    IPanel *TopPanel, *MiddlePanel, *BottomPanel;
    ILabel *line1, *line2, *line3, *line4, *required, *available;
    IEdit* dest;
    IButton *InstallButton, *CancelButton;

    void SetDefaultPath(const std::string& folder);
    const std::string& DefaultPath() const { return default_path_; }
    // The command line's -stop, passed on to the installed copy.
    bool stop = false;
    // The copy and start (InstallCopyAndRun; tests put their own in).
    std::function<bool(const std::string& folder, bool copy_all, std::string& error, bool with_dialogs, bool stop)>
        install;
    // The end of the program (tests put their own in).
    std::function<void(int status)> end_program;
    // The package whose size is needed: the running program's folder.
    std::string package_wildcard;

    void FormCreate();
    void FormShow();
    void FormClose();
    void InstallButtonClick();
    void CancelButtonClick();
    void destChange();
    void destKeyPress(char& key);
    void CreateCaptions();
    void DoLang();
    void GetDiskSpace();
    void DoInstall();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string default_path_;
    int lang_id_ = 0;
    bool ending_ = false;
};

// A message box of the set-up run through the modal hook (kind "question",
// the caption and the text; the hook's result is the answer): the answers
// are 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore.
int InstallMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                      const std::vector<std::pair<int, std::string>>& buttons);

}  // namespace cl
