// The login window's state record (see login_state.h).
#include "core/login_state.h"

namespace cl::TLogin {

namespace {
Members own;
Members* current = &own;
WindowHooks the_window_hooks;
}  // namespace

Members& self() { return *current; }

void Attach(Members* window) {
    if (window) {
        *window = *current;
        current = window;
    } else {
        current = &own;
    }
}

WindowHooks& window_hooks() { return the_window_hooks; }

}  // namespace cl::TLogin
