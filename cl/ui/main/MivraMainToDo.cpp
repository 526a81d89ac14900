// The controller's to-do and tips services.
#include "core/standins.h"
#include "ui/main/MivraMain.h"

#include <string>

namespace cl::TMain {

// Stand-ins until the to-do and tips windows land.
void ShowToDo() { TMain_Menu::Record("ShowToDo"); }
void ShowTips() { TMain_Menu::Record("ShowTips"); }
void ViewToDo(StatusBar*, int hid, int uid) {
    TMain_Menu::Record("ViewToDo(" + std::to_string(hid) + "," + std::to_string(uid) + ")");
}

}  // namespace cl::TMain
