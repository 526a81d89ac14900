// The data viewer: a downloaded attachment or data at hand shown inside the
// client as text (HTML too, as plain text) or as a picture (animations
// play), with File > Save and a View menu to show it as text, wrap it, or
// hand it to the desktop's default program through a private file.
#pragma once

#include "DComponents/IContainers.h"
#include "DComponents/IStatusBar.h"
#include "core/download_cache.h"
#include "ui/common/MivraBaseForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <memory>
#include <string>

namespace cl {

class ZRichEdit;
class ImageAnimator;

class TDataView : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TDataView(QWidget* owner = nullptr);
    ~TDataView() override;

    QLabel* image;
    IStatusBar* status;
    IPanel* TextPanel;
    ZRichEdit* text;
    QMenu* View1;
    QAction *AsTextMenu, *OpenusingdefaultWindowsApplication1, *AsWindowsTextFile1, *WordWrapMenu,
        *FixedWidthFontMenu;

    std::string name, type, data;
    bool data_shown = false;
    bool word_wrap = true;
    bool keep_size = false;
    bool updating_view_menu = false;
    std::unique_ptr<ImageAnimator> animator;
    std::string args;
    int host_id = 0;
    bool encrypted = false;
    std::string expected_signer;
    bool use_cache = false;
    DownloadCacheHeader cache_key;
    bool restarted = false;        // the one fresh try after a refused tail was made
    bool restart_pending = false;  // it is to be made by the deferred final call
    long long start_time = 0, last_update = 0;

    // Types naming a picture (not text) keep the As Text mark; all else is shown as text first.
    void ShowData(const std::string& type, const std::string& data);
    void ShowData2(const std::string& type, const std::string& data);
    void DownloadData2(const std::string& name, int host_id, const std::string& args, bool as_text, bool encrypted,
                       const std::string& expected_signer);
    // Caption, type and data all equal, byte for byte.
    bool Equals(const std::string& caption, const std::string& type, const std::string& data) const;
    void SetWordWrap(bool on);
    // On: the text in a fixed-width font whatever data_fixed_font says (reports
    // line up in columns); off: the font of the preference again.
    void SetFixedWidth(bool on);
    bool fixed_width = false;
    // At least 350 x 200, centred where the window was, inside the work area.
    void SetWindowSize(int width, int height);
    void TextResize();
    void DoLang(bool flag);
    void DoCaptions();

    static void DownloadUpdateCallback(void* self, int kind, int a, int b, const char* bytes, int length);
    static void DownloadCallback(void* self, const std::string& header, const std::string& body);
    static void DownloadCallbackNow(void* id, const std::string& header, const std::string& body);

    void FormActivate();
    void View1Click();
    void AsTextMenuClick();
    void OpenusingdefaultWindowsApplication1Click();
    void AsWindowsTextFile1Click();
    void WordWrapMenuClick();
    void FixedWidthFontMenuClick();
    void SaveButtonClick();

private:
    void MakeControls();
    void MakeMenus();
    void FileMenuItems();
    void SetCaptionText(const std::string& caption);
    int serial_;  // names this window to the deferred final call
};

namespace TMain {
// A viewer that fetches the attachment (args on host host_id) and shows it;
// registered as a data-view window.
void DownloadAndView2(const std::string& name, int host_id, const std::string& args, bool as_text, bool encrypted,
                      const std::string& expected_signer);
// Data at hand: the open viewer with equal caption, type and data comes to
// the front, else a new one shows it.
void DataViewWindowWW(const std::string& caption, const std::string& type, const std::string& data, bool word_wrap,
                      bool fixed_width);
}  // namespace TMain

}  // namespace cl
