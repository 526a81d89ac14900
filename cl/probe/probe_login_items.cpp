// Probe commands of the login reply's items: what a "ser_data" value leaves
// in the controller, and a friend line as the friend lists read it.
#include "core/controller.h"
#include "core/login_items.h"
#include "core/records.h"
#include "core/times.h"
#include "probe/probe.h"
#include "ui/main/FriendRows.h"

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

// friend LINE: the record's ids, state, online-ago and name, then the
// last-online text of its row.
int probe_friend(int argc, char** argv) {
    if (argc < 2) return 2;
    cl::user u = cl::FriendFromData(argv[1], cl::ClientNow());
    std::printf("%d:%d:%d:%d:%s\n", u.hid, u.uid, u.state, u.online_ago, u.display.c_str());
    int seconds = 0;
    std::printf("%s\n", cl::LastOnlineText(u, seconds).c_str());
    return 0;
}
PROBE_COMMAND("friend", "friend LINE", probe_friend);

}  // namespace
