// The client's start and end outside its windows: the first steps of every
// start (start time, trace and log rings, crash handlers, the start-up files
// and the data folder, the settings of the command line) and the core's part
// of the fixed exit order. MivraClient (ui/MivraClient.cpp) runs the modes,
// the windows and the loop between them; the probes use both.
#pragma once

#include <functional>

namespace cl {

// False when the data folder cannot be made.
bool StartUp(int argc, char** argv);
// The steps of the exit order that belong to the layers above the core, run
// in their places: the socket layer's SSL state, and the login window, which
// goes after the logging rings.
struct ShutDownSteps {
    std::function<void()> ssl_free;
    std::function<void()> login_free;
};
// The core's resources, each freed with a debug-log line, then the exit hook.
void ShutDown(const ShutDownSteps& steps = {});

// The process-wide terminating flag: set once the forms are being destroyed
// at the program's close, never cleared (the transport drops socket events
// while it is set).
bool IsTerminatingNow();
void SetTerminatingNow();
void ClearTerminatingForTests();  // a test that closed the login window, for the next test

}  // namespace cl
