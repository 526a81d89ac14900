// "Respond to Message" on the Messages tab, and the "Select Group" action.
#include "core/message_list.h"
#include "core/message_view.h"
#include "ui/main/MivraMainMenu.h"

namespace cl::TMain_Menu {

void ResondUserExecute() {
    // The row must be focused and selected too.
    const int index = PreviewIndex();
    if (index < 0) return;
    MainMenuLog("Responding to message " + std::to_string(index));
    TMain::ReplyMessage(messagesi(index), false);
}

void SelectGroupExecute() { MainMenuLog("Select group not implemted"); }

}  // namespace cl::TMain_Menu
