#include "ui/main/MivraDataView.h"

#include "core/download_cache.h"
#include "core/encrypt.h"
#include "core/handoff_files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/text.h"
#include "core/textconv.h"
#include "forms/ImageAnimator.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/file_menus.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/linkview.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QVBoxLayout>
#include <ctime>
#include <map>

namespace cl {

namespace {

// Live viewers by serial: the final call runs later from the pending-calls
// queue and must find its window only while it still exists.
std::map<int, TDataView*>& Viewers() {
    static std::map<int, TDataView*> live;
    return live;
}
int next_serial = 1;

long long Now() { return static_cast<long long>(std::time(nullptr)); }

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// A UTF-16 little-endian text with its mark as UTF-8; any other text as it is.
std::string FromWideText(const std::string& data) {
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xFE)
        return data;
    std::u16string wide;
    wide.reserve(data.size() / 2);
    for (size_t i = 2; i + 1 < data.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                      (static_cast<unsigned char>(data[i + 1]) << 8));
    return StdStr(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
}

// The picture's file format as the image reader names it ("gif", "png", "jpeg").
std::string PictureFormat(const std::string& data) {
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).toStdString();
}

}  // namespace

TDataView::TDataView(QWidget* owner) : TMivraForm(owner), serial_(next_serial++) {
    setObjectName("DataView");
    setWindowTitle("Viewing Data");
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    MakeControls();
    MakeMenus();
    SetClientSize(396, 216 + MainMenu1->height());
    keep_size = false;
    animator = std::make_unique<ImageAnimator>(image, true);
    // FormCreate.
    updating_view_menu = false;
    word_wrap = true;
    KestrumFormCreate(this, true);
    OtherCreateParams(this);
    TMain::RegisterStatus(status);
    DoLang(true);
    AddStayOnTopSystemMenu(this);
    OnActivate = [this] { FormActivate(); };
    Viewers()[serial_] = this;
}

TDataView::~TDataView() {
    log("Destroy");
    Viewers().erase(serial_);
    animator.reset();
    if (ui::TMainForm* main = ui::Main(); main && main->cons)
        main->cons->CancelConnectionWithCallback({&TDataView::DownloadCallback, this}, false);
    TMain::CancelStatusWithParent(this, false);
}

void TDataView::MakeControls() {
    status = MakeControl<IStatusBar>(this, "status", 0, 197, 396, 19);
    SetAlign(status, alBottom);
    TextPanel = MakeControl<IPanel>(this, "TextPanel", 0, 0, 396, 197);
    SetAlign(TextPanel, alClient);
    auto* box = new QVBoxLayout(TextPanel);
    box->setContentsMargins(0, 0, 0, 0);
    text = new ZRichEdit(TextPanel);
    text->setObjectName("text");
    box->addWidget(text);
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    text->setProperty("Tag", 3);  // the attachments' text kind: data_fixed_font
    if (ui::TLoginForm* login = ui::Login()) login->RichEditSetup(text);
    image = MakeControl<QLabel>(this, "image", 0, 0, 396, 197);
    image->setAlignment(Qt::AlignCenter);
    SetAlign(image, alClient);
    image->hide();
}

void TDataView::MakeMenus() {
    View1 = new QMenu(this);
    View1->setObjectName("View1");
    MainMenu1->insertMenu(Windows1->menuAction(), View1);
    auto item = [this](const char* object, Qt::Key key, void (TDataView::*handler)()) {
        QAction* a = View1->addAction(QString());
        // Object names are ASCII identifiers of the code, not shown text.
        a->setObjectName(QString::fromLatin1(object));
        if (key != Qt::Key_unknown) a->setShortcut(QKeySequence(Qt::CTRL | key));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    using D = TDataView;
    AsTextMenu = item("AsTextMenu", Qt::Key_A, &D::AsTextMenuClick);
    AsTextMenu->setCheckable(true);
    View1->addSeparator()->setObjectName("N1");
    OpenusingdefaultWindowsApplication1 =
        item("OpenusingdefaultWindowsApplication1", Qt::Key_W, &D::OpenusingdefaultWindowsApplication1Click);
    AsWindowsTextFile1 = item("AsWindowsTextFile1", Qt::Key_T, &D::AsWindowsTextFile1Click);
    View1->addSeparator()->setObjectName("N2");
    WordWrapMenu = item("WordWrapMenu", Qt::Key_R, &D::WordWrapMenuClick);
    WordWrapMenu->setCheckable(true);
    WordWrapMenu->setChecked(true);
    FixedWidthFontMenu = item("FixedWidthFontMenu", Qt::Key_unknown, &D::FixedWidthFontMenuClick);
    FixedWidthFontMenu->setCheckable(true);
    connect(View1, &QMenu::aboutToShow, this, [this] { View1Click(); });
}

void TDataView::SetCaptionText(const std::string& caption) { setWindowTitle(QStr(caption)); }

bool TDataView::Equals(const std::string& caption, const std::string& t, const std::string& d) const {
    return StdStr(windowTitle()) == caption && type == t && data == d;
}

void TDataView::DownloadData2(const std::string& n, int hid, const std::string& a, bool as_text, bool enc,
                              const std::string& signer) {
    if (as_text) AsTextMenu->setChecked(true);
    text->clear();
    TextPanel->show();
    image->hide();
    data_shown = false;
    expected_signer = signer;
    encrypted = enc;
    TextResize();
    host_id = hid;
    args = a;
    name = n;
    cache_key = DownloadCacheHeader{name, host_id, args, 0};
    use_cache = true;
    std::string request = args;
    DownloadCacheBegin(cache_key, request);
    SetCaptionText(LangAnsiStringf("Downloading %s ...", name.c_str()));
    StatusText(status, LangAnsiStringf("Downloading %s", name.c_str()));
    start_time = last_update = Now();
    ui::TMainForm* main = ui::Main();
    if (!main || !main->cons) {
        DownloadCallback(this, "", alang_get("Not connected"));
        return;
    }
    main->cons->GetWithUpdates(host_id, status, request, {&TDataView::DownloadUpdateCallback, this},
                               {&TDataView::DownloadCallback, this});
}

void TDataView::DownloadUpdateCallback(void* self, int kind, int a, int b, const char* bytes, int length) {
    auto* v = static_cast<TDataView*>(self);
    LogDebug("DownloadUpdateCallback(%d,%d,%d,%p,%d)", kind, a, b, static_cast<const void*>(bytes), length);
    if (kind == 6) {
        LogStep("Got being body crc=%d from_byte=%d", a, b);
        if (v->use_cache) DownloadCacheBodyBegin(v->cache_key, a, b, length != 0);
        return;
    }
    if (kind != 3) return;
    if (bytes && length > 0 && v->use_cache) DownloadCachePartial(v->cache_key, bytes, length);
    const long long now = Now();
    if (now <= v->last_update && a != b) return;
    LogInfo("DownloadUpdateCallback(%d,%d)", a, b);
    v->last_update = now;
    if (b <= 0) return;
    v->SetCaptionText(AnsiStringf("[%1.0f%%] %s", static_cast<double>(a) * 100.0 / b, v->name.c_str()));
}

void TDataView::DownloadCallback(void* self, const std::string& header, const std::string& body) {
    auto* v = static_cast<TDataView*>(self);
    std::string h = header, b = body;
    // A tail that did not fit what was held: the cache dropped its copy, so
    // one more try (outside this callback) goes whole.
    if (v->use_cache && !DownloadCacheEnd(v->cache_key, h, b) && !v->restarted) v->restart_pending = true;
    // The rest runs outside the transport's callback; the serial finds the window if it is still open.
    TLogin::MakeCallbackSoonDo(&TDataView::DownloadCallbackNow,
                               reinterpret_cast<void*>(static_cast<intptr_t>(v->serial_)), h, b, __FILE__,
                               __LINE__);
}

void TDataView::DownloadCallbackNow(void* id, const std::string& header, const std::string& body) {
    const auto found = Viewers().find(static_cast<int>(reinterpret_cast<intptr_t>(id)));
    if (found == Viewers().end()) return;
    TDataView* v = found->second;
    if (v->restart_pending) {
        v->restart_pending = false;
        v->restarted = true;
        v->DownloadData2(v->name, v->host_id, v->args, false, v->encrypted, v->expected_signer);
        return;
    }
    const std::string fallback = LangAnsiStringf("Download of %s failed", v->name.c_str());
    std::string failure;
    if (header.empty()) {
        v->SetCaptionText(fallback);
        return;
    }
    // The not-found mark, or a refusal page in place of the file.
    if (TMain::DownloadFailed(header, body, failure)) {
        v->SetCaptionText(fallback);
        v->ShowData("text", failure.empty() ? fallback : failure);
        return;
    }
    v->SetCaptionText(v->name);
    std::string d = body;
    const std::string t = GetHeaderItem(header, "content-type");
    // A bad signature adds a warning notice; the data is shown all the same.
    VerifyAndDecryptAttachment(d, static_cast<StatusBar*>(v->status), v->encrypted, v->expected_signer, false);
    StatusTextAndRepaint(v->status, "");
    StatusText2(v->status, "");
    const std::string a = v->args, n = v->name;
    v->ShowData(t, d);
    // May ask a question: after the data is shown, and the window may go meanwhile.
    TMain::DownloadCompleted(a, n, static_cast<long long>(d.size()));
}

void TDataView::ShowData(const std::string& t, const std::string& d) {
    const bool picture = (Contains(t, "image") || Contains(t, "img")) && !Contains(t, "text");
    if (!picture) AsTextMenu->setChecked(true);
    ShowData2(t, d);
}

void TDataView::ShowData2(const std::string& t, const std::string& d) {
    LogDebug("Showing data of type [%s]", t.c_str());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Copies first: the arguments may be these very fields.
    const std::string new_type = t, new_data = d;
    data = new_data;
    type = new_type;
    text->clear();
    animator->Clear();
    image->clear();
    image->hide();
    TextPanel->show();
    data_shown = true;
    FileMenuItems();
    WordWrapMenu->setChecked(word_wrap);
    text->setLineWrapMode(word_wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(word_wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    std::string lower = type;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto set_text = [this](const std::string& s) {
        if (ui::TLoginForm* login = ui::Login()) login->ZRichEditSetText(text, s);
        else text->setPlainText(QStr(s));
    };
    if (AsTextMenu->isChecked()) {
        // The view keeps LF line ends: CR LF and lone CRs become one line end each.
        set_text(FixLineFeeds(FromWideText(data)));
    } else if (Contains(lower, "image")) {
        if (animator->SetImageData(data, type) && !animator->frames.empty()) {
            const DPicture& first = *animator->frames.front();
            log(std::string("classname=") + PictureFormat(data));
            TextPanel->hide();
            SetAlign(image, alNone);
            image->resize(first.Width(), first.Height());
            image->show();
            // The window's frame around the picture: the menu bar and the status bar.
            const int w = first.Width() + 20;
            const int h = first.Height() + MainMenu1->height() + status->height() + 5;
            SetWindowSize(w, h);
            image->move((width() - image->width()) / 2, MainMenu1->height() +
                            (height() - MainMenu1->height() - status->height() - image->height()) / 2);
        } else {
            set_text(LangAnsiStringf("Can't view image - %s", type.c_str()) + "\n" +
                     alang_get("Choose Save from the File menu to save it"));
        }
    } else if (Contains(lower, "text") || Contains(lower, "html")) {
        set_text(data);
    } else {
        set_text(LangAnsiStringf("Can't view data of type - %s", type.c_str()) + "\n" +
                 alang_get("Choose Save from the File menu to save it") + "\n\n" +
                 alang_get("or \"View as Text\" from the View menu to see it as text") + "\n\n" +
                 alang_get("or \"Using Default Windows Application\" from the View menu to use a different viewing "
                           "program"));
    }
    if (!TextPanel->isHidden()) TextResize();
    QApplication::restoreOverrideCursor();
}

void TDataView::TextResize() {
    if (keep_size) return;
    int dx = 0, dy = 0;
    MemoResize(text, 50, 20, dx, dy, true);
    SetWindowSize(width() + dx, height() + dy);
}

void TDataView::SetWindowSize(int w, int h) {
    w = std::max(w, 350);
    h = std::max(h, 200);
    const int left = x() - (w - width()) / 2, top = y() - (h - height()) / 2;
    // A single-border window: free for the fit, then fixed at what it got.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FitToDesktop(this, left, top, w, h);
    SetClientSize(width(), height());
}

void TDataView::SetWordWrap(bool on) {
    if (on == word_wrap) return;
    WordWrapMenu->setChecked(on);
    word_wrap = on;
    ShowData2(type, data);
}

void TDataView::SetFixedWidth(bool on) {
    fixed_width = on;
    if (on) FontsFixRichEdit(text, GetFixedWidthFont());
    else FontsFixRichEdit(text);
}

void TDataView::FileMenuItems() {
    TMain::GetFileMenuItemsFull(File1, false, nullptr, QString(), [this] { SaveButtonClick(); }, data_shown);
}

void TDataView::FormActivate() {
    FileMenuItems();
    GetMenuItems(Edit1, Windows1, Help1);
}

void TDataView::View1Click() {
    updating_view_menu = true;
    FixedWidthFontMenu->setChecked(Prefs().data_fixed_font);
    updating_view_menu = false;
}

void TDataView::AsTextMenuClick() {
    // The action flipped its own check mark already.
    if (!data_shown) return;
    keep_size = true;
    ShowData2(type, data);
}

void TDataView::OpenusingdefaultWindowsApplication1Click() { TMain::OpenData(name, data, true, false); }

void TDataView::AsWindowsTextFile1Click() {
    if (!TMain::OpenDataAsText(name, data))
        TMain_Menu::AddOKMessageWrapped(LangAnsiStringf(
            "Failed to view data (%s).\nMaybe you don't have the necessary application installed on your computer to "
            "view it.",
            name.c_str()));
}

void TDataView::WordWrapMenuClick() { SetWordWrap(!word_wrap); }

void TDataView::FixedWidthFontMenuClick() {
    if (updating_view_menu) return;
    if (ui::TLoginForm* login = ui::Login()) login->FixedWidthFontMenuClick(text);
}

void TDataView::SaveButtonClick() {
    const std::string caption = StdStr(windowTitle());
    const std::size_t dot = caption.rfind('.');
    const std::string file = MySaveDialog(this, caption, dot == std::string::npos ? "" : caption.substr(dot + 1));
    if (!file.empty()) SaveFileWithErrorBox(file, data, true);
}

void TDataView::DoLang(bool flag) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    SetFixedWidth(fixed_width);
    menu_fix_font(MainMenu1);
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    const std::pair<QMenu*, const char*> menus[] = {
        {File1, "&File"}, {Edit1, "&Edit"}, {View1, "&View"}, {Windows1, "&Windows"}, {Help1, "&Help"}};
    for (auto [m, caption] : menus) m->setTitle(QStr(alang_get(caption)));
    const std::pair<QAction*, const char*> actions[] = {
        {AsTextMenu, "&As Text"},
        {OpenusingdefaultWindowsApplication1, "Using Default &Windows Application"},
        {AsWindowsTextFile1, "As Windows &Text File"},
        {WordWrapMenu, "Word W&rap"},
        {FixedWidthFontMenu, "Fixed Width Font"}};
    for (auto [a, caption] : actions) a->setText(QStr(alang_get(caption)));
    if (!flag) DoCaptions();
}

void TDataView::DoCaptions() {}

namespace TMain {

void DownloadAndView2(const std::string& name, int host_id, const std::string& args, bool as_text, bool encrypted,
                      const std::string& expected_signer) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    auto* v = new TDataView();
    main->AdoptWindow(v);
    v->DownloadData2(name, host_id, args, as_text, encrypted, expected_signer);
    const int opened = main->OpenWindow(v);
    if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowDataView;
}

void DataViewWindowWW(const std::string& caption, const std::string& type, const std::string& data, bool word_wrap,
                      bool fixed_width) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    TDataView* found = nullptr;
    for (const ui::window& w : main->windows)
        if (w.wind_type == ui::kWindowDataView)
            if (auto* v = qobject_cast<TDataView*>(w.form); v && v->Equals(caption, type, data)) found = v;
    if (found) {
        main->OpenWindow(found);
        return;
    }
    auto* v = new TDataView();
    main->AdoptWindow(v);
    if (!word_wrap) v->SetWordWrap(false);
    v->setWindowTitle(QStr(caption));
    v->name = caption;
    v->ShowData(type, data);
    if (fixed_width) v->SetFixedWidth(true);
    const int opened = main->OpenWindow(v);
    if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowDataView;
}

}  // namespace TMain

}  // namespace cl
