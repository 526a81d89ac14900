// MivraClient: the desktop client.
#include "platform/system.h"
#include "ui/login/MivraStart.h"

#include <csignal>

int main(int argc, char** argv) {
    // A write to a socket whose other end is gone (the X server, a TLS peer)
    // fails with EPIPE and is handled as a lost connection, not a kill.
    std::signal(SIGPIPE, SIG_IGN);
    cl::platform::use_system();
    return cl::ui::RunClient(argc, argv);
}
