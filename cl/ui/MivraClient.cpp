// MivraClient: the desktop client.
#include "platform/system.h"
#include "ui/login/MivraStart.h"

int main(int argc, char** argv) {
    cl::platform::use_system();
    return cl::ui::RunClient(argc, argv);
}
