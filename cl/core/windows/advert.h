// The advert banner's state and its cycle: the advert items of a login or
// "cmd_new_ad" reply, the image from the cache or the main server, the
// change and retry timers, the "ad_show" report. The windows show the image
// through the hooks (ui/main/MivraMainAdvert.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cl::TMain_Menu {

struct AdvertInfo {
    std::string image, reference, address, message;
    int id = 0, width = 0, height = 0, checksum = 0;
};

struct advert_state {
    AdvertInfo NextAd, CurrentAd;
    int AdRefreshSeconds = 600, AdRetrySeconds = 10;
    std::string AdImageData, AdImageType;
    bool AdImageReady = false, AdSeen = true, AdHeightsSet = false;
    int AdPageHeight = 0;
    bool AdPageDirect = true, AdPageShown = false;
    std::string AdPageBrowserVersion, AdPageAddress;
    // The two timers, by when they fire next on the client clock; 0: off.
    std::int64_t retry_due = 0, change_due = 0;
    // An image_height item came: the fetch starts when the reply's items are read.
    bool fetch_pending = false;
    // The download in flight: only the latest one's answer is taken.
    int fetch_serial = 0;
    AdvertInfo fetch_ad;
    // The advert last clicked, kept until the next click: a confirmation
    // answered after the advert changed still visits the one clicked.
    int clicked_ad_id = 0;
    std::string clicked_ad_url;
};
advert_state& AdvertState();
// Back to the state after the window is made (timers off).
void AdvertReset();

using AdReplyFn = void (*)(void* context, const std::string& header, const std::string& body);
struct advert_hooks {
    // The main window's animator takes the picture: false when it cannot.
    std::function<bool(const std::string& type, const std::string& data)> load_main;
    std::function<void()> show_main;  // DoOneImage for the main window
    std::function<void()> set_in_all; // every open chat-room window
    std::function<void(int height)> set_heights;
    std::function<void(const std::string& caption)> image_text;  // the main window's ImageText
    std::function<void(const std::string& args, AdReplyFn, void*)> get;
    std::function<void(const std::string& path, AdReplyFn, void*)> get_data;
    std::function<std::string()> host_port;
};
advert_hooks& AdvertHooks();

// One advert item; false for any other name.
bool CheckImageValues(const std::string& name, const std::string& value);
// The reply's items are all read: an image_height among them starts the fetch.
void AdItemsEnd();
void GetImage();
void GotImage(void* context, const std::string& header, const std::string& data);
bool SetImage(const AdvertInfo& ad, const std::string& type, const std::string& data);
void SetAllAdImageHeights(int height);
// Without a web-browser control no page is put up: always false.
bool DoWebBrowserPage();
void ImageChangeTime();
void NewAdCallback(void* context, const std::string& header, const std::string& body);
// The timers: the main window's one-second tick runs those that are due.
void AdvertTick();
void SetAdRetrySeconds(int seconds);
// A click on the advert (the main window's or a chat room's): nothing
// without a current advert link or for an address that is not a web one
// (logged); otherwise the visit, after the user's yes when
// confirm_advert_click asks for one.
void AdImageClick();
// The visit: the server counts it ("ad_ref2" and "ad_ref", both the advert
// id), then the page opens in the web browser.
void AdImageYes(void* context);
// The application became active: the advert counts as seen when the main
// window is the active one and shows adverts, or chat rooms show them and
// one is open.
void AdSeenOnActivation(bool main_window_active, bool chat_room_open);
// A chat-room window was made, shown or activated.
void AdSeenByChatRoom();
// The image's path on the server as the request line carries it.
std::string AdImagePath(const std::string& image);

}  // namespace cl::TMain_Menu
