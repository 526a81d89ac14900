#include "ui/main/MivraMainNotices.h"

#include "core/friend_notices.h"
#include "forms/popup.h"
#include "forms/standins_users.h"

namespace cl::TMain_Menu {

void InstallNoticeHandlers() {
    TellOnlineClick() = [](MMenuItem* sender) {
        if (GetSelectedUser(sender)) TellStateDo(PopupUser(), true);
    };
    TellOfflineClick() = [](MMenuItem* sender) {
        if (GetSelectedUser(sender)) TellStateDo(PopupUser(), false);
    };
}

}  // namespace cl::TMain_Menu
