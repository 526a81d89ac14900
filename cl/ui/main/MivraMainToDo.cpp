// The controller's to-do and tips services.
#include "core/standins.h"
#include "ui/main/MivraMain.h"

#include <string>

namespace cl::TMain {

// Stand-in until the to-do window lands (the to-do and tips windows' own
// stand-ins are with the other core ones).
void ViewToDo(StatusBar*, int hid, int uid) {
    TMain_Menu::Record("ViewToDo(" + std::to_string(hid) + "," + std::to_string(uid) + ")");
}

}  // namespace cl::TMain
