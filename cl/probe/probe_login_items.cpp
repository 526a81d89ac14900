// Probe command of the login items: what a "ser_data" value leaves in the
// controller.
#include "core/controller.h"
#include "core/login_items.h"
#include "probe/probe.h"

#include <cstdio>

namespace {

int probe_serdata(int argc, char** argv) {
    if (argc < 2) return 2;
    cl::TMain_Menu::LoginItemsCheck("ser_data", argv[1]);
    const cl::server_values& s = cl::Controller().ser;
    std::printf("attachments %lld length %d count %d local_only %d group_search %d label %s\n", s.max_attachment,
                s.max_message, s.max_attachments, s.local_only ? 1 : 0, s.group_search ? 1 : 0,
                s.local_label.c_str());
    return 0;
}
PROBE_COMMAND("serdata", "serdata VALUE", probe_serdata);

}  // namespace
