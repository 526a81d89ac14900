#include "recipients.h"
#include "cgilib.h"
#include "common.h"
#include "cmd.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "dmalloc.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_list.h"
#include "user_rights.h"
#include "user_state.h"
#include "zmalloc.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int TEXT_MAX = 4999;

struct slot {
    int group, hid, uid;
    const char* display;
};

slot read_slot(int n) {
    slot s;
    if (n == 0) {
        s.hid = form_find_int("hid");
        s.uid = form_find_int("uid");
        s.display = form_find("to_display");
        s.group = form_value_specified("is_user_group") ? 1 : 0;
        return s;
    }
    s.hid = form_find_int(stringf("hid%d", n));
    s.uid = form_find_int(stringf("uid%d", n));
    s.display = form_find(stringf("to_display%d", n));
    s.group = form_value_specified(stringf("is_user_group%d", n)) ? 1 : 0;
    return s;
}

const uinfo* local_user_named(const char* name) {
    if (!*name) return nullptr;
    return uinfo_find_name(host_id(), name, 0);
}

// A typed name of a local sender: special user, friend, local user, "user-domain".
void resolve_address(slot* s, char* address, int nsp, const int* sg, const int* sh, const int* su,
                     const char* const* sd) {
    for (int i = 0; i < nsp; i++) {
        if (strcmp(sd[i], s->display) == 0) {
            s->group = sg[i];
            s->hid = sh[i];
            s->uid = su[i];
            return;
        }
    }
    int fh = 0, fid = 0;
    if (user_friend_lookup(cur_uid, s->display, &fh, &fid, address)) {
        s->group = 0;
        s->hid = fh;
        s->uid = fid;
        if (fid == USER_LIST_ADDRESS_ID && *address) s->display = address;
        return;
    }
    int gh = 0, gid = 0;
    if (user_ugroup_lookup(cur_uid, s->display, &gh, &gid)) {
        s->group = 1;
        s->hid = gh;
        s->uid = gid;
        return;
    }
    const uinfo* u = local_user_named(s->display);
    if (!u) {
        const char* dash = strchr(s->display, '-');
        if (dash && strcmp(dash + 1, ini_get(INI_domain)) == 0) {
            char name[5000];
            ncpy(name, s->display, static_cast<int>(dash - s->display));
            u = local_user_named(name);
        }
    }
    if (u) {
        s->group = 0;
        s->hid = u->hid;
        s->uid = u->uid;
    }
}

int in_tables(int n, const int* groups, const int* hids, const int* uids, const slot& s) {
    for (int i = 0; i < n; i++)
        if (hids[i] == s.hid && uids[i] == s.uid && groups[i] == s.group) return 1;
    return 0;
}

// The filter choice offered with a user-group recipient.
void set_filter_options(int selected) {
    tpl_set_raw("filter_options", ugroup_filter_options(is_halvex_client, selected));
}

} // namespace

int recip_split_extra(const char* text, char** out, int max, qmalloc_pool* pool) {
    char bf[5000];
    ncpy(bf, text, TEXT_MAX);
    int n = 0;
    const char* p = bf;
    while (*p && n < max) {
        const char* comma = strchr(p, ',');
        const char* q1 = strchr(p, '"');
        if (comma && q1 && q1 < comma) {
            const char* q2 = strchr(q1 + 1, '"');
            if (q2) comma = strchr(q2 + 1, ',');
        }
        int len = comma ? static_cast<int>(comma - p) : static_cast<int>(strlen(p));
        out[n++] = qnstrdup(pool, p, len);
        if (!comma) break;
        p = comma + 1;
        if (*p == ' ') p++;
    }
    return n;
}

int cmd_parse_special_users(int* groups, int* hids, int* uids, const char** displays, int limit) {
    int n = 0;
    for (; n < limit; n++) {
        const char* v = form_find(stringf("special_user_%d", n));
        if (!*v) break;
        const char* a = strchr(v, '_');
        const char* b = a ? strchr(a + 1, '_') : nullptr;
        const char* c = b ? strchr(b + 1, '_') : nullptr;
        if (!c || !c[1]) break;
        groups[n] = atoi(v);
        hids[n] = atoi(a + 1);
        uids[n] = atoi(b + 1);
        displays[n] = c + 1;
    }
    return n;
}

int cmd_parse_incoming_form_recipients(int* groups, int* hids, int* uids, char** displays, int to_filter,
                                       qmalloc_pool* pool, int limit) {
    int sg[RECIP_STORED_MAX], sh[RECIP_STORED_MAX], su[RECIP_STORED_MAX];
    const char* sd[RECIP_STORED_MAX];
    int nsp = cmd_parse_special_users(sg, sh, su, sd, RECIP_STORED_MAX);

    slot s = read_slot(0);
    if (*form_find("display")) s.display = form_find("display");
    // A local group shows its stored name, so it needs no display text.
    bool named_group = s.group > 0 && s.hid == host_id() && *ugroup_display(s.uid);
    if (!*s.display && s.uid != -2 && !named_group) s.hid = s.uid = 0;
    if (s.hid == 0) s = read_slot(1);

    char* extra[RECIP_EXTRA_MAX];
    int nextra = recip_split_extra(form_find("extra_display"), extra, RECIP_EXTRA_MAX, pool);
    int next_extra = 0;
    int slot_no = 1;
    int n = 0;
    int local_sender = cur_hid == host_id() && cur_uid > 0;
    // The friend picked from the compose page's list is one more typed name,
    // found among the sender's own friends.
    const char* picked = form_find("add_friend");
    if (local_sender && *picked && nextra < RECIP_EXTRA_MAX) extra[nextra++] = qstrdup(pool, picked);
    static char address[5000];

    while ((s.hid && s.uid) || next_extra < nextra) {
        if (!s.hid || !s.uid) {
            s.group = 0;
            s.hid = host_id();
            s.uid = USER_LIST_ADDRESS_ID;
            s.display = extra[next_extra++];
        }
        if (local_sender && s.hid == host_id() && s.uid == USER_LIST_ADDRESS_ID)
            resolve_address(&s, address, nsp, sg, sh, su, sd);
        int skip = s.uid == USER_LIST_ADDRESS_ID ? !*s.display : in_tables(n, groups, hids, uids, s);
        if (!skip) {
            // The limit counts numbered slots; typed names come on top of them.
            if ((next_extra == 0 && slot_no > limit) || n >= RECIP_TABLE_MAX) return -1;
            groups[n] = s.group;
            hids[n] = s.hid;
            uids[n] = s.uid;
            char bf[5000];
            const char* text = s.display;
            if (s.group > 0) {
                // A local group shows its stored name; one that is gone keeps the given text.
                const char* name = s.display;
                if (s.hid == host_id() && *ugroup_display(s.uid)) name = ugroup_display(s.uid);
                text = ncpy(bf, ugroup_display3(name, to_filter), TEXT_MAX);
            } else {
                if (!*text && s.uid != -2 && s.uid != USER_LIST_ADDRESS_ID) text = user_display(s.hid, s.uid);
                if (to_filter == 1) {
                    nsprintf(bf, TEXT_MAX, "%s (%s)", text, lang_get("Only if online"));
                    text = bf;
                }
            }
            displays[n++] = qstrdup(pool, text);
        }
        if (next_extra == 0) {
            slot_no++;
            s = read_slot(slot_no);
        } else {
            s = slot{0, 0, 0, ""};
        }
    }
    return n;
}

int ugroup_send_check(int n, const int* groups, const int* hids, const int* uids, char* const* displays, char* err) {
    for (int i = 0; i < n; i++) {
        if (groups[i] <= 0 || hids[i] != host_id()) continue;
        if (ugroup_can_send_to(uids[i], cur_hid, cur_uid)) continue;
        nsprintf(err, TEXT_MAX, lang_getf("You aren't allowed to send to the user group %s"), displays[i]);
        return 0;
    }
    return 1;
}

void cmd_set_special_users(const int* groups, const int* hids, const int* uids, const char* const* displays, int n) {
    char out[5000];
    out[0] = 0;
    int used = 0;
    for (int i = 0; i < n; i++) {
        char line[5000];
        int len = nsprintf(line, TEXT_MAX, "<input type=hidden name=\"special_user_%d\" value=\"%d_%d_%d_%s\">\r\n", i,
                           groups[i], hids[i], uids[i], lib_html_encode(displays[i]));
        if (len < 0 || used + len > TEXT_MAX) continue;
        memcpy(out + used, line, static_cast<size_t>(len) + 1);
        used += len;
    }
    tpl_set_raw("special_user_values", out);
}

void cmd_set_special_user(int group, int hid, int uid, const char* display) {
    cmd_set_special_users(&group, &hid, &uid, &display, 1);
}

void cmd_reset_special_users() {
    int g[RECIP_STORED_MAX], h[RECIP_STORED_MAX], u[RECIP_STORED_MAX];
    const char* d[RECIP_STORED_MAX];
    int n = cmd_parse_special_users(g, h, u, d, RECIP_STORED_MAX);
    cmd_set_special_users(g, h, u, d, n);
    if (n > 0 && g[0] > 0) set_filter_options(form_find_int("to_filter"));
}

int cmd_parse_msg_recipients(const char* hid_list, const char* uid_list, const char* group_list, char* display_list,
                             int* groups, int* hids, int* uids, char** displays, int limit) {
    const char* h = hid_list;
    const char* u = uid_list;
    const char* g = group_list;
    char* d = display_list;
    int n = 0;
    while (n < limit && h && u && g && d) {
        hids[n] = atoi(h);
        uids[n] = atoi(u);
        groups[n] = atoi(g);
        displays[n] = d;
        n++;
        h = strchr(h, ',');
        u = strchr(u, ',');
        g = strchr(g, ',');
        char* end = strchr(d, ',');
        if (end) *end = 0;
        d = end ? end + 1 : nullptr;
        if (h) h++;
        if (u) u++;
        if (g) g++;
    }
    return n;
}

char* cmd_full_username(char* bf, int hid, int uid) {
    const uinfo* u = uinfo_find(hid, uid, 1);
    if (u) return cmd_full_username2(bf, u);
    nsprintf(bf, TEXT_MAX, "%d-%s", uid, hosts_getname(hid));
    return bf;
}

char* cmd_full_username2(char* bf, const uinfo* u) { return uinfo_full_user_name(bf, u); }

int cmd_msg_get_recipients(const umsg* m, int* groups, int* hids, int* uids, char** displays, int limit) {
    char h[5000], u[5000], g[5000], d[5000];
    ncpy(h, m->real_to_hid, TEXT_MAX);
    ncpy(u, m->real_to_uid, TEXT_MAX);
    ncpy(g, m->real_to_group, TEXT_MAX);
    ncpy(d, m->to_display, TEXT_MAX);
    int n = cmd_parse_msg_recipients(h, u, g, d, groups, hids, uids, displays, limit);
    for (int i = 0; i < n; i++) displays[i] = d_strdup(displays[i]);
    return n;
}

void cmd_free_msg_recipients(char** displays, int n) {
    for (int i = 0; i < n; i++) d_free(displays[i]);
}

void cmd_msg_set_special_values(const umsg* m) {
    int g[RECIP_STORED_MAX], h[RECIP_STORED_MAX], u[RECIP_STORED_MAX];
    char* d[RECIP_STORED_MAX];
    int n = cmd_msg_get_recipients(m, g, h, u, d, RECIP_STORED_MAX);
    cmd_set_special_users(g, h, u, d, n);
    if (n > 0 && g[0] > 0) set_filter_options(g[0] - 1);
    cmd_free_msg_recipients(d, n);
}
