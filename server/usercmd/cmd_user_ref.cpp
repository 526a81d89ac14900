#include "cmd_user_ref.h"

#include "cgilib.h"
#include "cmd.h"
#include "dlib.h"
#include "lib_encode.h"
#include "user_list.h"
#include "hosts.h"
#include "safe.h"

#include <string>

char* cmd_user_page_link(char* bf, int size, int hid, int uid, const char* display) {
    char enc[5000];
    ncpy(enc, ref_encode(display), sizeof enc - 1);
    nsprintf(bf, size - 1, "%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s", hosts_get(cur_hid), hid, uid,
             cur_token, enc);
    return bf;
}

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
    cmd_user_page_link(bf, sizeof bf, hid, uid, display);
    return bf;
}

char* cmd_friend_display(const user_list* e, char* bf) {
    bf[0] = 0;
    if (!e) return bf;
    const char* display = e->display ? e->display : "";
    if (e->id == USER_LIST_ADDRESS_ID && e->address && *e->address)
        nsprintf(bf, 4999, "\"%s\" <%s>", lib_remove_quotes(display), e->address);
    else ncpy(bf, display, 4999);
    return bf;
}

const char* cmd_friend_ref(const user_list* e) {
    char bf[5000];
    return cmd_user_ref(e ? e->hid : 0, e ? e->id : 0, cmd_friend_display(e, bf));
}

const char* cmd_user_html_ref(int hid, int uid, const char* display) {
    static char bf[5000];
    if (!display) display = "";
    char link[5000];
    cmd_user_page_link(link, sizeof link, hid, uid, display);
    std::string attr = lib_html_encode(link);
    nsprintf(bf, sizeof bf - 1, "<a target=\"mivra\" href=\"%s\">%s</a>", attr.c_str(), lib_html_encode(display));
    return bf;
}
