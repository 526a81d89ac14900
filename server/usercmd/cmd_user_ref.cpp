#include "cmd_user_ref.h"

#include "cgilib.h"
#include "cmd.h"
#include "hosts.h"
#include "safe.h"

const char* cmd_user_ref(int hid, int uid, const char* display) {
    static char bf[5000];
    if (!display) display = "";
    if (is_halvex_client) {
        nsprintf(bf, sizeof bf - 1, "%d:%d:%s", hid, uid, display);
        return bf;
    }
    if (uid == 0) {
        bf[0] = 0;
        return bf;
    }
    char enc[5000];
    ncpy(enc, ref_encode(display), sizeof enc - 1);
    nsprintf(bf, sizeof bf - 1, "%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s", hosts_get(cur_hid), hid, uid,
             cur_token, enc);
    return bf;
}
