#include "core/advert.h"

#include "core/args.h"
#include "core/image_cache.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/links.h"
#include "core/login_items.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/shell_pages.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/reply.h"
#include "core/times.h"
#include "core/trace.h"

#include <cstdio>
#include <cstdlib>

namespace cl::TMain_Menu {

namespace {

int number_or(const std::string& text, int fallback) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : static_cast<int>(v);
}

std::string cache_key(const AdvertInfo& ad) {
    auto& h = AdvertHooks();
    return (h.host_port ? h.host_port() : std::string()) + ad.image;
}

void change_timer_on() { AdvertState().change_due = ClientNow() + AdvertState().AdRefreshSeconds; }

// The colon fields of web_page_info, each unescaped alone.
void read_web_page_info(const std::string& value) {
    auto& s = AdvertState();
    std::string rest = value;
    s.AdPageHeight = NextIntValueFrom(rest);
    s.AdPageDirect = NextIntValueFrom(rest) != 0;
    s.AdPageBrowserVersion = NextValueFrom(rest);
    s.AdPageAddress = NextValueFrom(rest);
    if (LoginItemsState().ads_in_main_window) DoWebBrowserPage();
}

}  // namespace

advert_state& AdvertState() {
    static advert_state s;
    return s;
}

advert_hooks& AdvertHooks() {
    static advert_hooks h;
    return h;
}

void AdvertReset() {
    int serial = AdvertState().fetch_serial;
    AdvertState() = advert_state{};
    // An answer still on its way belongs to no advert now.
    AdvertState().fetch_serial = serial + 1;
}

std::string AdImagePath(const std::string& image) { return TMain::PercentEncodeBlanks(image, false); }

bool CheckImageValues(const std::string& name, const std::string& value) {
    auto& s = AdvertState();
    AdvertInfo& n = s.NextAd;
    // The server's page names the image "image_name".
    if (name == "image" || name == "image_name") n.image = value;
    else if (name == "web_page_info") read_web_page_info(value);
    else if (name == "image_height") {
        n.height = number_or(value, 0);
        s.fetch_pending = true;
    } else if (name == "image_ref") n.reference = value;
    else if (name == "image_width") n.width = number_or(value, 0);
    else if (name == "image_url") n.address = value;
    else if (name == "image_checksum") n.checksum = number_or(value, 0);
    else if (name == "image_id") n.id = number_or(value, 0);
    else if (name == "image_message") n.message = value;
    else if (name == "image_refresh") {
        s.AdRefreshSeconds = number_or(value, 300);
        if (s.change_due) change_timer_on();
    } else if (name == "image_update") SetAdRetrySeconds(number_or(value, 10));
    else return false;
    return true;
}

void SetAdRetrySeconds(int seconds) {
    auto& s = AdvertState();
    s.AdRetrySeconds = seconds;
    if (s.retry_due) s.retry_due = ClientNow() + seconds;
}

void AdItemsEnd() {
    auto& s = AdvertState();
    if (!s.fetch_pending) return;
    s.fetch_pending = false;
    if (!s.AdHeightsSet) SetAllAdImageHeights(s.NextAd.height);
    GetImage();
    s.AdHeightsSet = true;
}

void SetAllAdImageHeights(int height) {
    if (AdvertState().AdPageShown) return;
    if (AdvertHooks().set_heights) AdvertHooks().set_heights(height);
}

bool DoWebBrowserPage() {
    auto& s = AdvertState();
    LogInfo("Got [%d][%s][%s]", s.AdPageHeight, s.AdPageBrowserVersion.c_str(), s.AdPageAddress.c_str());
    return false;
}

void GetImage() {
    CL_FN_HERE();
    auto& s = AdvertState();
    auto& h = AdvertHooks();
    s.retry_due = 0;
    if (s.AdPageShown || s.NextAd.image.empty()) return;
    // Whatever answer is still on its way belongs to an older advert.
    int serial = ++s.fetch_serial;
    std::string type, data;
    AdvertInfo ad = s.NextAd;
    if (TMain::ImageCacheLookup(cache_key(ad), ad.checksum, type, data) && SetImage(ad, type, data)) {
        s.AdImageReady = true;
        change_timer_on();
        std::string args;
        AddArgs(args, "ad_show", static_cast<long long>(s.CurrentAd.id));
        if (h.get) h.get(args, nullptr, nullptr);
        return;
    }
    s.fetch_ad = ad;
    if (h.get_data)
        h.get_data(AdImagePath(ad.image), GotImage, reinterpret_cast<void*>(static_cast<std::intptr_t>(serial)));
}

void GotImage(void* context, const std::string& header, const std::string& data) {
    CL_FN_HERE();
    auto& s = AdvertState();
    LogDebug("Got %d bytes of image data", static_cast<int>(data.size()));
    if (static_cast<int>(reinterpret_cast<std::intptr_t>(context)) != s.fetch_serial) {
        LogInfo("image of a replaced advert dropped");
        return;
    }
    if (header.empty()) {
        LogInfoText("Error in getting image :" + data);
        s.retry_due = ClientNow() + s.AdRetrySeconds;
        return;
    }
    std::string type = GetHeaderItem(header, "content-type");
    const AdvertInfo ad = s.fetch_ad;
    if (SetImage(ad, type, data))
        TMain::ImageCacheAdd(cache_key(ad), ad.checksum, type, data);
    else if (AdvertHooks().image_text)
        AdvertHooks().image_text(alang_get("Failed to Load Image"));
    s.AdImageReady = true;
    change_timer_on();
}

bool SetImage(const AdvertInfo& ad, const std::string& type, const std::string& data) {
    CL_FN_HERE();
    auto& s = AdvertState();
    auto& h = AdvertHooks();
    LogDebug("SetImage()");
    if (s.AdPageShown) return false;
    if (ad.image != s.CurrentAd.image || ad.checksum != s.CurrentAd.checksum || !s.AdImageReady) {
        if (!h.load_main || !h.load_main(type, data)) return false;
    }
    s.AdImageReady = true;
    s.CurrentAd = ad;
    s.AdImageData = data;
    s.AdImageType = type;
    s.AdSeen = false;
    if (LoginItemsState().ads_in_main_window && h.show_main) h.show_main();
    if (h.set_in_all) h.set_in_all();
    return true;
}

void AdSeenOnActivation(bool main_window_active, bool chat_room_open) {
    const auto& login = LoginItemsState();
    if ((main_window_active && login.ads_in_main_window) || (login.ads_in_chat_rooms && chat_room_open))
        AdvertState().AdSeen = true;
}

void AdSeenByChatRoom() {
    if (LoginItemsState().ads_in_chat_rooms) AdvertState().AdSeen = true;
}

void ImageChangeTime() {
    CL_FN_HERE();
    auto& s = AdvertState();
    LogDebug("image change time");
    if (!s.AdSeen) {
        LogInfo("haven't seen ad - not changing");
        return;
    }
    s.change_due = 0;
    std::string args;
    AddArgs(args, "cmd", "cmd_new_ad");
    if (AdvertHooks().get) AdvertHooks().get(args, NewAdCallback, nullptr);
}

void NewAdCallback(void*, const std::string& header, const std::string& body) {
    CL_FN_HERE();
    LogInfo("NewAd Callback()");
    auto& s = AdvertState();
    if (header.empty() || !IsSuccess(body)) {
        change_timer_on();
        return;
    }
    LogInfo("NewAd Callback success()");
    s.change_due = 0;
    std::string text = body, name, value;
    while (NextLine(text, name, value)) CheckImageValues(name, value);
    AdItemsEnd();
}

void AdvertTick() {
    auto& s = AdvertState();
    std::int64_t now = ClientNow();
    // A timer fires again one interval later unless its handler stops it.
    if (s.retry_due && now >= s.retry_due) {
        s.retry_due = now + s.AdRetrySeconds;
        GetImage();
    }
    if (s.change_due && now >= s.change_due) {
        s.change_due = now + s.AdRefreshSeconds;
        ImageChangeTime();
    }
}

void AdImageClick() {
    CL_FN("TMain_Menu::ad_imageClick");
    advert_state& s = AdvertState();
    const AdvertInfo& ad = s.CurrentAd;
    if (ad.image.empty() || ad.address.empty() || ad.reference.empty()) return;
    if (!LinkHasScheme(ad.address, {"http:", "https:"})) {
        LogInfo("Advert %d refused: its address is not a web page (%s)", ad.id, ad.address.c_str());
        return;
    }
    s.clicked_ad_id = ad.id;
    s.clicked_ad_url = ad.address;
    if (!Prefs().confirm_advert_click) {
        AdImageYes(nullptr);
        return;
    }
    const std::string text = LangAnsiStringf("You have selected a %s advertisement.", CProgramName()) + "\n" +
                             alang_get("Do you want to go to the associated web site?") + "\n \n" + s.clicked_ad_url;
    AddModalMessage(ProgramName() + " " + alang_get("Advertisement"), text, alang_get("Yes"), AdImageYes, nullptr,
                    alang_get("No"), nullptr, nullptr, true, false, false, false, 0, -1, -1, "", true, false, 2);
}

void AdImageYes(void*) {
    CL_FN("TMain_Menu::ad_image_yes");
    const advert_state& s = AdvertState();
    // Checked again: the visit is only ever to a web page.
    if (!LinkHasScheme(s.clicked_ad_url, {"http:", "https:"})) return;
    // The server reads "ad_ref"; "ad_ref2" names the same advert.
    std::string args;
    AddArgs(args, "ad_ref2", static_cast<long long>(s.clicked_ad_id));
    AddArgs(args, "ad_ref", static_cast<long long>(s.clicked_ad_id));
    if (AdvertHooks().get) AdvertHooks().get(args, nullptr, nullptr);
    TMain::ShowWebPage(s.clicked_ad_url);
}

}  // namespace cl::TMain_Menu
