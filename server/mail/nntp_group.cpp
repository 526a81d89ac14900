// News commands that select a group, list groups and article numbers, and
// move the current article.
#include "nntp_int.h"

#include "chan.h"
#include "common.h"
#include "dir.h"
#include "dlib.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "member.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int user_hid(const nntp_client* n) { return n->u ? n->uhid : -1; }
int user_uid(const nntp_client* n) { return n->u ? n->uid : -1; }

// The checks of a selection: 0 when it may go ahead, else the refusal line.
std::string refusal(const nntp_client* n, const gdat* g) {
    if (!g) return stringf("411 %s", lang_get("no such news group"));
    if (!group_isnntp(g)) return stringf("411 %s", lang_get("not accessible via nntp"));
    if (group_isprivate(g) && !n->u) return stringf("480 %s", lang_get("must be authenticated to access that group"));
    if (!member_can_read(g->gid, user_hid(n), user_uid(n)))
        return stringf("411 %s", lang_get("you are not allowed to read that group"));
    return "";
}

// Selects g when the reader may read it; with reply the outcome is sent. 1 when selected.
int group_select(nntp_client* n, const gdat* g, int reply) {
    const std::string why = refusal(n, g);
    if (!why.empty()) {
        if (reply) e_printf(n->c, "%s\r\n", why.c_str());
        return 0;
    }
    nntp_set_gdat_fake(g);
    n->g = *g;
    if (reply) {
        const int high = nntp_max(g);
        e_printf(n->c, "211 %d %d %d %s %s\r\n", high - g->min + 1, nntp_real_to_fake(g->min),
                 nntp_real_to_fake(high), nntp_title(g).c_str(), lang_get("group selected"));
    }
    return 1;
}

const gdat* find_local(const char* name) {
    const gdat* g = group_find_nntp_title(name, 1, 0);
    return g && g->hid == host_id() ? g : nullptr;
}

void send_223(nntp_client* n, int num) {
    nntp_set_gdat_fake(&n->g);
    e_printf(n->c, "223 %d %s article retrieved - request text separately\r\n", nntp_real_to_fake(num),
             item_get_mid(n->g.gid, num));
}

// The two digits at p clamped to lo..hi; 0 when either is missing, a non-digit counts 0.
int parse_num(const char* p, int lo, int hi) {
    if (!p[0] || !p[1]) return 0;
    auto digit = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : 0; };
    int v = digit(p[0]) * 10 + digit(p[1]);
    return v < lo ? lo : v > hi ? hi : v;
}

int64_t newgroups_since = 0;
nntp_client* newgroups_reader = nullptr;

} // namespace

int nntp_max(const gdat* g) {
    if (gdat_is_moderated(g) && g->first_not_accepted > 0 && g->first_not_accepted <= g->max)
        return g->first_not_accepted - 1;
    return g->max;
}

std::string nntp_title(const gdat* g) {
    std::string t(g->title, strnlen(g->title, sizeof g->title));
    t = t.substr(0, t.find_first_of(" \t"));
    if (t.size() > 99) t.resize(99);
    return t;
}

void nntp_group(nntp_client* n, const char* name) {
    gdat copy;
    const gdat* g = find_local(name);
    if (g) copy = *g;
    if (group_select(n, g ? &copy : nullptr, 1)) n->cur = n->g.min;
}

void nntp_listgroup(nntp_client* n, const char* name) {
    if (name[0]) {
        const gdat* found = find_local(name);
        if (!found || !group_isnntp(found)) {
            e_printf(n->c, "412 %s (%s)\r\n", lang_get("no such news group"), name);
            return;
        }
        gdat g = *found;
        if (group_isprivate(&g) && !n->u) {
            e_printf(n->c, "480 %s\r\n", lang_get("must be authenticated to access that group"));
            return;
        }
        if (group_isprivate(&g) && !member_can_read(g.gid, user_hid(n), user_uid(n))) {
            e_printf(n->c, "412 %s\r\n", lang_get("not accessible by you"));
            return;
        }
        n->g = g;
        n->cur = g.min;
    }
    e_printf(n->c, "211 %s\r\n", lang_get("list of article numbers follow"));
    nntp_flush(n);
    if (n->g.gid) {
        nntp_set_gdat_fake(&n->g);
        const int high = nntp_max(&n->g);
        for (int i = n->g.min; i <= high; i++)
            if (idx_read_item(n->g.gid, i)) e_printf(n->c, "%d\r\n", nntp_real_to_fake(i));
    }
    nntp_flush(n);
    e_printf(n->c, ".\r\n");
}

void nntp_list(nntp_client* n, const char* what, const char* pattern) {
    const bool active = !what[0] || !stricmp(what, "active");
    const bool groups = !stricmp(what, "newsgroups");
    if (!stricmp(what, "overview.fmt")) {
        e_printf(n->c, "215 %s\r\n", lang_get("Information follows"));
        for (const char* l : {"Subject:", "From:", "Date:", "Message-ID:", "References:", "Bytes:", "Lines:",
                              "Xref:full", "."})
            e_printf(n->c, "%s\r\n", l);
        return;
    }
    if (!stricmp(what, "active.times") || !stricmp(what, "subscriptions")) {
        e_printf(n->c, "503 %s\r\n", lang_get("Not implemented at this time"));
        return;
    }
    if (!active && !groups) {
        e_printf(n->c, "501 %s\r\n", lang_get("Command syntax not supported"));
        return;
    }
    const char* pat = what[0] && pattern[0] ? pattern : "*";
    e_printf(n->c, "215 %s\r\n", lang_get("Information follows"));
    nntp_flush(n);
    for (gindex* e = gindex_get(1); e; e = e->next_local) {
        const gdat* g = e->g;
        if (!g || g->hid != host_id() || group_ischat(g) || gdat_flag(g, GF_DELETED) || !group_isnntp(g)) continue;
        dmsg("title=[%s]\n", g->title);
        if (active) {
            const std::string name = nntp_title(g);
            if (!lib_match(pat, name.c_str()) || !member_can_read2(g, user_hid(n), user_uid(n))) continue;
            nntp_set_gdat_fake(g);
            if (!e_printf(n->c, "%s %d %d y\r\n", name.c_str(), nntp_real_to_fake(nntp_max(g)),
                          nntp_real_to_fake(g->min)))
                break;
        } else {
            std::string t(g->title, strnlen(g->title, sizeof g->title));
            const size_t blank = t.find(' ');
            if (blank == std::string::npos) continue;
            t[blank] = '\t';
            if (!lib_match(pat, t.c_str()) || !member_can_read2(g, user_hid(n), user_uid(n))) continue;
            if (!e_printf(n->c, "%s\r\n", t.c_str())) break;
        }
    }
    nntp_flush(n);
    e_printf(n->c, ".\r\n");
}

int64_t nntp_parse_time(const char* date, const char* time_word, const char* zone) {
    struct tm t{};
    if (strlen(date) == 6) {
        time_t now = time(nullptr);
        struct tm nowtm{};
        localtime_r(&now, &nowtm);
        const int this_year = nowtm.tm_year + 1900;
        int year = parse_num(date, 0, 99) + 1900;
        while (year < this_year - 50) year += 100;
        t.tm_year = year - 1900;
        t.tm_mon = parse_num(date + 2, 1, 12) - 1;
        t.tm_mday = parse_num(date + 4, 1, 31);
    }
    if (strlen(time_word) == 6) {
        t.tm_hour = parse_num(time_word, 0, 23);
        t.tm_min = parse_num(time_word + 2, 0, 59);
        t.tm_sec = parse_num(time_word + 4, 0, 59);
    }
    t.tm_isdst = -1;
    int64_t v = mktime(&t);
    if (!stricmp(zone, "GMT")) {
        time_t at = static_cast<time_t>(v);
        struct tm local{};
        localtime_r(&at, &local);
        v += local.tm_gmtoff; // the local zone's offset from GMT at that time
    }
    return v;
}

void nntp_newgroups(nntp_client* n, const char* date, const char* time_word, const char* zone) {
    imsg("new_groups(%s,%s,%s)\n", date, time_word, zone);
    e_printf(n->c, "231 %s\r\n", lang_get("list of new newsgroups follows"));
    const int64_t since = nntp_parse_time(date, time_word, zone);
    imsg("nntp_time=[%lld]\n", static_cast<long long>(since));
    newgroups_since = since;
    newgroups_reader = n;
    group_for_each_local_set_user(user_hid(n), user_uid(n), 1);
    gindex_for_each_local_nntp_accessable([](gindex* e) {
        if (e->g && e->g->created >= newgroups_since)
            e_printf(newgroups_reader->c, "%s\r\n", nntp_title(e->g).c_str());
    });
    newgroups_reader = nullptr;
    nntp_flush(n);
    e_printf(n->c, ".\r\n");
}

void nntp_newnews(nntp_client* n) { e_printf(n->c, "500 %s\r\n", lang_get("sorry newnews is not implemented")); }

int nntp_find_art(nntp_client* n, const char* arg, int* hid, int* gid, int* num) {
    if (arg[0] == '<') {
        if (n->g.gid) {
            const int found = item_find_mid2(n->g.gid, arg, 0);
            if (found > 0) {
                *hid = host_id();
                *gid = n->g.gid;
                *num = found;
                return 1;
            }
        }
        const char* under = strchr(arg, '_');
        if (atoi(arg + 1) == host_id() && under && atoi(under + 1) > 0) {
            const gdat* other = group_getrec(host_id(), atoi(under + 1));
            gdat copy;
            if (other) copy = *other;
            if (other && group_select(n, &copy, 0)) {
                const int found = item_find_mid2(n->g.gid, arg, 0);
                if (found > 0) {
                    *hid = host_id();
                    *gid = n->g.gid;
                    *num = found;
                    return 1;
                }
            }
        }
        e_printf(n->c, "430 %s\r\n", lang_get("That article has been deleted"));
        return 0;
    }
    if (!n->g.gid) {
        e_printf(n->c, "412 %s\r\n", lang_get("no newsgroup has been selected"));
        return 0;
    }
    nntp_set_gdat_fake(&n->g);
    if (arg[0]) n->cur = nntp_fake_to_real(atoi(arg));
    *hid = n->g.hid;
    *gid = n->g.gid;
    *num = n->cur;
    return 1;
}

void nntp_stat(nntp_client* n, const char* arg) {
    int hid, gid, num;
    if (!nntp_find_art(n, arg, &hid, &gid, &num)) return;
    if (!idx_read_item(gid, num)) {
        e_printf(n->c, "423 %s\r\n", lang_get("no such article number in this group"));
        return;
    }
    nntp_set_group_fake(gid);
    e_printf(n->c, "223 %d %s article retrieved - request text separately\r\n", nntp_real_to_fake(num),
             item_get_mid(gid, num));
}

void nntp_next(nntp_client* n) {
    const int high = nntp_max(&n->g);
    if (n->g.gid)
        for (int i = n->cur + 1; i <= high; i++)
            if (idx_read_item(n->g.gid, i)) {
                n->cur = i;
                send_223(n, i);
                return;
            }
    n->cur = high;
    e_printf(n->c, "422 %s\r\n", lang_get("no next article in this group"));
}

void nntp_last(nntp_client* n) {
    if (n->g.gid)
        for (int i = n->cur - 1; i >= n->g.min; i--)
            if (idx_read_item(n->g.gid, i)) {
                n->cur = i;
                send_223(n, i);
                return;
            }
    n->cur = n->g.min;
    e_printf(n->c, "422 %s\r\n", lang_get("no previous article in this group"));
}
