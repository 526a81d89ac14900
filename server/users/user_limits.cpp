#include "user_limits.h"

#include "chan.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "uinfo.h"
#include "user.h"

#include <climits>
#include <cstring>

namespace {

struct {
    user_post_count* posts[USER_POST_BUCKETS];
    user_del_count* dels;
} L;

// Counts never wrap, however many refused posts or deletions come in a day.
int add_capped(int count, int64_t n) {
    int64_t v = static_cast<int64_t>(count) + n;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

} // namespace

int user_post_hash(const char* name) { return str_hash_old(name ? name : "", USER_POST_BUCKETS); }

user_post_count* user_post_list_find_add(const char* name, int hid, int kind) {
    if (!name) name = "";
    int b = user_post_hash(name);
    for (user_post_count* c = L.posts[b]; c; c = c->next)
        if (c->kind == kind && c->hid == hid && !strcmp(c->name, name)) return c;
    auto* c = static_cast<user_post_count*>(d_malloc(sizeof(user_post_count)));
    c->name = d_strdup(name);
    c->kind = kind;
    c->hid = hid;
    c->count = 0;
    c->next = L.posts[b];
    L.posts[b] = c;
    return c;
}

int user_can_post_article(const uinfo* u, const char* ip, int flag, char* msg) {
    if (!ip) ip = "";
    const char* name = u ? uinfo_gets(u, field_user) : ip;
    int hid = u ? uinfo_hid(u) : 0;
    int kind = (flag ? 2 : 0) + (u ? 0 : 1);
    int64_t limit;
    if (u) {
        limit = ini_get_int(INI_max_daily_posts_per_user);
        if (msg) lang_nsprintf(msg, 4999, "You can only post %d articles per day", static_cast<int>(limit));
    } else {
        limit = ini_get_int(flag ? INI_max_daily_anonymous_nntp_posts_per_ip : INI_max_daily_smtp_posts_per_ip);
        if (msg)
            lang_nsprintf(msg, 4999, "Only %d articles can be posted from your ip address (%s) per day",
                          static_cast<int>(limit), ip);
    }
    if (limit < 0) return 1;
    if (limit == 0) return 0;
    user_post_count* c = user_post_list_find_add(name, hid, kind);
    c->count = add_capped(c->count, 1);
    return c->count <= limit;
}

void user_post_list_free() {
    for (auto& head : L.posts) {
        while (head) {
            user_post_count* n = head->next;
            tmsg("freeing %d:%d:%s=%d\n", head->kind, head->hid, head->name, head->count);
            d_free(head->name);
            d_free(head);
            head = n;
        }
    }
}

user_del_count* user_del_list_find_add(int uid) {
    for (user_del_count* c = L.dels; c; c = c->next)
        if (c->uid == uid) return c;
    auto* c = static_cast<user_del_count*>(d_malloc(sizeof(user_del_count)));
    c->uid = uid;
    c->count = 0;
    c->next = L.dels;
    L.dels = c;
    return c;
}

int user_can_del_articles(int hid, int uid, int n) {
    if (hid != host_id()) return 0;
    const uinfo* u = uinfo_find(hid, uid, 0);
    if (!u) return 0;
    if (!uinfo_isroot(u) && !uinfo_getf_num(user_get_pgroup(u), f_delete_articles)) return 0;
    user_del_count* c = user_del_list_find_add(uid);
    int64_t allowed = ini_get_int(INI_max_daily_article_delete) - c->count;
    if (allowed < 1) return 0;
    // A negative count would hand out deletions beyond the day's limit.
    if (n > 0) c->count = add_capped(c->count, n);
    return allowed > INT_MAX ? INT_MAX : static_cast<int>(allowed);
}

void user_del_list_free() {
    while (L.dels) {
        user_del_count* n = L.dels->next;
        tmsg("freeing %d=%d\n", L.dels->uid, L.dels->count);
        d_free(L.dels);
        L.dels = n;
    }
}

int user_make_admin(const char* name) {
    tmsg("user_make_admin(%s)\n", name ? name : "");
    if (!name) return 0;
    uinfo* u = uinfo_find_name_dup(host_id(), name, 0);
    if (!u) return 0;
    uinfo_setf(u, f_root, 1);
    // No permission group, so that the account's own flags count.
    uinfo_seti(u, field_permissions, 0);
    uinfo_setf(u, f_banned, 0);
    int ok = uinfo_save(u, 1);
    if (!ok) emsg("Could not save user %d (%s) as an administrator\n", uinfo_uid(u), uinfo_gets(u, field_user));
    uinfo_free(u);
    return ok;
}

void user_clear_chan_inf(const uinfo* u) {
    if (!u) return;
    for (chan* c = chan_getlist(); c; c = c->next) {
        if (c->uinfo == u) c->uinfo = nullptr;
        if (c->user == u) c->user = nullptr;
    }
}
