// The main window's advert banner: the panel at the top with its label and
// image control; the cycle itself is core/advert.
#include "ui/main/AdvertPanel.h"

#include "core/advert.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace cl::ui {

namespace {
// Starting height of the image control only; SetAdPanelHeight and AdImagePlace later give it the
// advert's own.
constexpr int kDesignHeight = 10;
}

void TMain_MenuForm::AdvertInit() {
    // Collapsed, with its splitter, until an advert's first height opens it:
    // a server without adverts leaves no strip at the top.
    AdPanel->setFixedHeight(0);
    auto* fill = new QVBoxLayout(AdPanel);
    fill->setContentsMargins(0, 0, 0, 0);
    ImageText = new QLabel(QStr(alang_get("Loading Image ...")), AdPanel);
    ImageText->setObjectName("ImageText");
    ImageText->setAlignment(Qt::AlignCenter);
    fill->addWidget(ImageText);
    // Placed by DoOneImage, outside the layout.
    ad_image = new QLabel(AdPanel);
    ad_image->setObjectName("ad_image");
    ad_image->setGeometry(0, 0, 261, kDesignHeight);
    ad_image->setAlignment(Qt::AlignCenter);
    ad_image->setCursor(Qt::PointingHandCursor);
    AdAnimator = std::make_unique<ImageAnimator>(ad_image, false);
    AdSplitter = new QFrame(this);
    AdSplitter->setObjectName("AdSplitter");
    AdSplitter->setFixedHeight(0);
    // Index 1 puts the splitter directly below the column's first item.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertWidget(1, AdSplitter);

    TMain_Menu::AdvertReset();
    // The hooks are the way core/advert reaches this window. Several capture this, so AdvertFree
    // has to empty them before the form goes.
    auto& h = TMain_Menu::AdvertHooks();
    h.load_main = [this](const std::string& type, const std::string& data) {
        return AdAnimator->SetImageData(data, type);
    };
    h.show_main = [this] { DoOneImage(); };
    h.set_in_all = [] {
        if (!TMain_Menu::LoginItemsState().ads_in_chat_rooms) return;
        for (TChatExample* chat : ChatWindows()) SetImageInOneChatRoom(chat);
    };
    h.set_heights = [this](int height) {
        // The login settings are read at each call, so a change in them takes effect with the next
        // height.
        const auto& login = TMain_Menu::LoginItemsState();
        if (login.ads_in_main_window) SetAdPanelHeight(AdvertPanel(), height);
        if (login.ads_in_chat_rooms)
            for (TChatExample* chat : ChatWindows()) SetAdPanelHeight(ChatAdvertPanel(*chat), height);
    };
    h.image_text = [this](const std::string& caption) { ImageText->setText(QStr(caption)); };
    h.get = [](const std::string& args, TMain_Menu::AdReplyFn fn, void* context) {
        TMain::Get(args, nullptr, fn, context);
    };
    // Only the main server, over its own connection, serves the picture.
    h.get_data = [](const std::string& path, TMain_Menu::AdReplyFn fn, void* context) {
        TMain::GetData(path, nullptr, fn, context);
    };
    h.host_port = [] { return TMain::GetMainHostPort(); };
    auto* tick = new QTimer(this);
    tick->setObjectName("AdTick");
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, [] { TMain_Menu::AdvertTick(); });
    tick->start();
}

// load_main uses AdAnimator, so the hooks are emptied before the animator is destroyed.
void TMain_MenuForm::AdvertFree() {
    TMain_Menu::AdvertHooks() = TMain_Menu::advert_hooks{};
    TMain_Menu::AdvertReset();
    AdAnimator.reset();
}

namespace {

// Panels placed by the form's own alignment (a chat room's) follow a new height at once.
void Realign(const advert_panel& p) {
    // A window with a Qt layout rearranges itself when a fixed height changes, so it needs no help
    // here.
    if (!p.window->layout()) AlignChildren(p.window);
}

}  // namespace

void DoOneImage(const advert_panel& p) {
    CL_FN("TMain_Menu::DoOneImage");
    auto& s = TMain_Menu::AdvertState();
    const TMain_Menu::AdvertInfo& ad = s.CurrentAd;
    // The label has to be hidden first: AdImagePlace returns without placing anything while it
    // still shows.
    p.text->hide();
    p.panel->setFixedHeight(ad.height);
    if (p.splitter) p.splitter->setFixedHeight(3);
    Realign(p);
    AdImagePlace(p);
    p.image->setToolTip(QStr(ad.message));
    p.image->show();
    const auto& login = TMain_Menu::LoginItemsState();
    // Once set, AdSeen is not cleared here. It takes an active application, an active window and
    // adverts switched on for this kind of window, so a banner drawn in the background does not
    // count.
    if (!s.AdSeen)
        s.AdSeen = QGuiApplication::applicationState() == Qt::ApplicationActive && p.window->isActiveWindow() &&
                   (p.chat_room ? login.ads_in_chat_rooms : login.ads_in_main_window);
    p.panel->update();
}

void AdImagePlace(const advert_panel& p) {
    if (!p.image || !p.text->isHidden()) return;
    const TMain_Menu::AdvertInfo& ad = TMain_Menu::AdvertState().CurrentAd;
    // Centred across the panel and set against its top: a panel 800 wide with an advert of 300
    // gives x = 400 - 150 = 250. In a panel 200 wide x is 100 - 150 = -50, so both sides are cut
    // equally.
    p.image->setGeometry(p.panel->width() / 2 - ad.width / 2, 0, ad.width, ad.height);
}

// Changes heights alone. The image keeps its width and position until AdImagePlace sets them from
// the current advert.
void SetAdPanelHeight(const advert_panel& p, int height) {
    p.panel->setFixedHeight(height);
    if (p.splitter) p.splitter->setFixedHeight(3);
    p.image->resize(p.image->width(), height);
    Realign(p);
}

// The last value marks this as no chat room, which makes DoOneImage test ads_in_main_window.
advert_panel TMain_MenuForm::AdvertPanel() { return {this, AdPanel, AdSplitter, ImageText, ad_image, false}; }

void TMain_MenuForm::DoOneImage() { ui::DoOneImage(AdvertPanel()); }

void TMain_MenuForm::AdImagePlace() {
    // Guards a call that comes before AdvertInit has made the image.
    if (ad_image) ui::AdImagePlace(AdvertPanel());
}

// Unlike DoOneImage, this does not look at whether the window is active; that is left to the
// caller.
void TMain_MenuForm::AdSeenCheck() {
    if (TMain_Menu::LoginItemsState().ads_in_main_window) TMain_Menu::AdvertState().AdSeen = true;
}

}  // namespace cl::ui
