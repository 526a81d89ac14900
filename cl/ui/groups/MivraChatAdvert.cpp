// The advert banner at the top of a chat room: the main window's current
// picture, played by the room's own animator.
#include "ui/groups/MivraChatExample.h"

#include "core/advert.h"
#include "core/log.h"
#include "core/login_items.h"

namespace cl {

ui::advert_panel ChatAdvertPanel(TChatExample& w) {
    return {&w, w.AdPanel, nullptr, w.ImageText, w.ad_image, true};
}

void SetImageInOneChatRoom(TChatExample* w) {
    const auto& s = TMain_Menu::AdvertState();
    LogStep("SetImageInChatRoom()");
    if (!w || !TMain_Menu::LoginItemsState().ads_in_chat_rooms || !s.AdImageReady) return;
    if (!w->AdAnimator->SetImageData(s.AdImageData, s.AdImageType)) return;
    LogStep("SetImageInChatRoom().1");
    ui::DoOneImage(ChatAdvertPanel(*w));
}

void ChatRoomAdInit(TChatExample* w) {
    if (!TMain_Menu::LoginItemsState().ads_in_chat_rooms) return;
    // Without a web-browser control no advert page is put up: the picture serves.
    if (!TMain_Menu::AdvertState().AdPageAddress.empty() && TMain_Menu::DoWebBrowserPage()) return;
    SetImageInOneChatRoom(w);
}

}  // namespace cl
