// The Help menu every window gets from the controller, built with the File
// and Windows menus' rebuild rule. The pages and the About box are the
// controller's, reached through the hooks.
#pragma once

#include <QMenu>
#include <functional>

namespace cl::TMain {

struct help_menu_hooks {
    std::function<void(int context)> show_help;
    std::function<void()> about, tips;
    // A user is logged in with instant messages in use.
    std::function<bool()> tips_offered;
};
help_menu_hooks& HelpMenuHooks();

// The help context the window's help opens: the form's, 100 when it has none
// (the form then keeps 100); 100 for a widget that is no client form.
int WindowHelpContext(QWidget* window);
void GetHelpMenuItems(QMenu* help);

}  // namespace cl::TMain
