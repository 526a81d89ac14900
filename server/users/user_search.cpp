// User search over the user tables, and the text form of a search request.
#include "user_search.h"

#include "common.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "user_state.h"
#include "vars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WORDS_ROOM = 4995; // of the copy of the words that is split
constexpr const char* WORD_SEPARATORS = ";, \t\r\n";

// Order of the search now running; the comparison reads it from here.
int search_sort_by = 0;

// Brings a size into 1 to USER_SEARCH_MAX_PAGE: 0 becomes 1 and 20000 becomes 10000. The limit is
// tested on 64 bits before the cast, so a huge setting cannot wrap to a small or negative int.
int page_size_of(int64_t n) {
    if (n < 1) return 1;
    return n > USER_SEARCH_MAX_PAGE ? USER_SEARCH_MAX_PAGE : static_cast<int>(n);
}

// Must run after every change of page_size, because the array has one entry for each place on the
// page.
void new_scores(user_search* s) {
    if (s->scores) d_free(s->scores);
    s->scores = static_cast<int*>(d_malloc(static_cast<int64_t>(s->page_size) * sizeof(int)));
    memset(s->scores, 0, static_cast<size_t>(s->page_size) * sizeof(int));
}

void append_result(user_search* s, uinfo* u) {
    uinfo** at = &s->results;
    while (*at) at = &(*at)->next;
    // Results are linked through the same member as the hash buckets, so any link the record
    // carries is cut before it joins this list.
    u->next = nullptr;
    *at = u;
}

// One line of the text form: a line break inside would end the line early
// and shift every later field, and blanks separate words the same way.
void put_line(std::string& out, const char* text) {
    for (const char* p = text; *p; p++) out += (*p == '\r' || *p == '\n') ? ' ' : *p;
    out += '\n';
}

// An empty text is no number, so "5:" is refused, and so are signs and a second colon.
int digits_only(const char* p) {
    if (!*p) return 0;
    for (; *p; p++)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

// A word "hid:uid" or "uid" (of this host) with both numbers above 0.
int word_names_user(const char* word, int* hid, int* uid) {
    const char* colon = strchr(word, ':');
    char head[32];
    if (colon) {
        int len = static_cast<int>(colon - word);
        // Nine digits at most keep both numbers within an int. "12:345" gives host 12 and user
        // 345, while ":5" fails because len is 0.
        if (len < 1 || len > 9 || !digits_only(colon + 1) || strlen(colon + 1) > 9) return 0;
        ncpy(head, word, len);
        if (!digits_only(head)) return 0;
        *hid = atoi(head);
        *uid = atoi(colon + 1);
    } else {
        if (!digits_only(word) || strlen(word) > 9) return 0;
        *hid = host_id();
        *uid = atoi(word);
    }
    // A 0 passes the digit tests but names nobody; user_search_local then treats the text as an
    // ordinary word.
    return *hid > 0 && *uid > 0;
}

int compare_text(const char* a, const char* b) { return stricmp(a, b); }

// Compares instead of subtracting, so no pair of ids can overflow.
int compare_ids(const uinfo* a, const uinfo* b) {
    if (a->hid != b->hid) return a->hid < b->hid ? -1 : 1;
    if (a->uid != b->uid) return a->uid < b->uid ? -1 : 1;
    return 0;
}

// Online users first by display name, then the others latest online first.
int compare_online(const uinfo* a, const uinfo* b) {
    // Idle users are sorted among the others here, although the is_online_only filter lets them
    // through.
    const int ona = user_state_get(a->hid, a->uid) == USER_STATE_ONLINE;
    const int onb = user_state_get(b->hid, b->uid) == USER_STATE_ONLINE;
    if (ona != onb) return ona ? -1 : 1;
    if (ona) return compare_text(uinfo_display(a), uinfo_display(b));
    const int la = uinfo_geti(a, field_last_online), lb = uinfo_geti(b, field_last_online);
    if (la != lb) return la > lb ? -1 : 1;
    return 0;
}

// What one collection pass over candidates keeps.
struct collector {
    user_search* s;
    char** words;
    int nwords;
    // Words a candidate must hold to be kept. It starts at 1, or at the number of words when all
    // must match, and only rises.
    int lowest;
    int cap;
    int looked;
    // Set when even full matches reach the cap; the loops in collect_matches test it to end the
    // search.
    int stop;
    // In falling score order, which search_results_cutoff relies on; user_search_local takes it
    // over and frees it.
    search_result* list;
};

// Scores one candidate and keeps the list within the cap by asking more words of a match.
int collect(uinfo* u, void* arg) {
    collector* c = static_cast<collector*>(arg);
    c->looked++;
    const int score = match_count2(u, c->words, c->s);
    // Users who fail the filters score 0 and fall out here, as lowest is at least 1. One user can
    // turn up in several name buckets; the second add is refused, so tot_results counts the user
    // once.
    if (score < c->lowest || !search_result_add(&c->list, u->hid, u->uid, score)) return 0;
    dmsg("match %d %d:%d\n", score, u->hid, u->uid);
    c->s->tot_results++;
    // With a cap of 3, two words and scores 2, 1, 1, the third match raises lowest to 2 and the
    // cutoff leaves one entry. Each turn raises lowest or stops the search, so the loop ends.
    while (c->s->tot_results >= c->cap) {
        if (c->lowest >= c->nwords) {
            c->s->tomany = 1;
            imsg("Search overload\n");
            c->stop = 1;
            return 1;
        }
        c->lowest++;
        c->s->tot_results = search_results_cutoff(&c->list, c->lowest);
    }
    return 0;
}

void collect_matches(collector* c) {
    user_search* s = c->s;
    stopwatch w;
    lib_timer_start(&w);
    const int last_uid = vars[VAR_LAST_UID];
    // Without full text, only the name bucket of each word is scanned. Others sharing the bucket
    // are scored too, and those holding none of the words drop out in collect.
    if (!user_search_full_text_enabled()) {
        for (int i = 0; i < c->nwords && !c->stop; i++) {
            const int bucket = user_hash_name(c->words[i]);
            imsg("Searching table %d\n", bucket);
            uinfo_hash_name_bucket_each(bucket, collect, c);
        }
        return;
    }
    dmsg("doing full text search from %d to %d\n", 1, last_uid);
    // Trying each uid costs one lookup per uid, the walk one step per bucket, so this way is taken
    // only when uids are fewer than buckets. It cannot serve a wider search, since it asks for
    // this host's uids alone.
    if (s->islocal && last_uid < user_hash_num()) {
        tmsg("doing fast local search\n");
        for (int uid = 1; uid <= last_uid && !c->stop; uid++)
            if (uinfo* u = uinfo_find(host_id(), uid, 0)) collect(u, c);
    } else {
        tmsg("doing slow local=%d search\n", s->islocal);
        for (int b = 0, n = user_hash_num(); b < n && !c->stop; b++)
            for (uinfo* u = uinfo_hash_bucket(b); u && !c->stop; u = u->next)
                if (!s->islocal || u->hid == host_id()) collect(u, c);
    }
    const int64_t took = lib_timer_end(&w);
    tmsg("search (%d) took %s micro-seconds\n", c->looked, lib_comma(took));
}

// Every user that passes the filters, up to the cap, with score 0.
void list_all(user_search* s, search_result** list, int cap) {
    s->tot_results = 0;
    // The walk goes on when the list is exactly full, to learn whether one more user would pass.
    // With a cap of 2, two users leave tomany at 0 and a third sets it.
    for (int b = 0, n = user_hash_num(); b < n && s->tot_results <= cap; b++) {
        for (uinfo* u = uinfo_hash_bucket(b); u; u = u->next) {
            if (!user_search_show_user(s, u)) continue;
            if (s->tot_results == cap) {
                s->tomany = 1;
                return;
            }
            s->tot_results++;
            // The order does not matter yet, because user_search_sort runs afterwards; adding at
            // the head avoids a walk for each user.
            search_result_add_no_order(list, u->hid, u->uid);
        }
    }
}

// The page from the sorted list.
void take_page(user_search* s, search_result* list, int nwords) {
    search_result* e = list;
    // A from beyond the end leaves e null, which gives an empty page and ismore 0.
    for (int i = 0; i < s->from && e; i++) e = e->next;
    for (int taken = 0; e && taken < s->page_size; e = e->next, taken++) {
        const uinfo* u = uinfo_find(e->hid, e->uid, 0);
        if (!u) continue; // gone since: its place on the page stays used
        // Two of three words give 66 percent. The index is num_results and not taken, so scores
        // and results stay in step when an entry is skipped.
        s->scores[s->num_results++] = nwords ? (e->score * 100) / nwords : 100;
        append_result(s, uinfo_search_dup(u, s->searcher_hid, s->searcher_uid));
    }
    if (e) s->ismore = 1;
}

} // namespace

user_search* user_search_new() {
    auto* s = static_cast<user_search*>(d_malloc(sizeof(user_search)));
    // The zeroing must come before new_scores, which frees whatever scores points to.
    memset(s, 0, sizeof *s);
    s->page_size = page_size_of(ini_get_int(INI_search_page_size));
    s->islocal = 1;
    s->age_from = 0;
    // The range 0 to 999 means no age filter in user_search_show_user, so users without a birthday
    // are found by default.
    s->age_to = 999;
    s->gender = 0;
    new_scores(s);
    return s;
}

void user_search_free(user_search* s) {
    if (!s) return;
    if (s->scores) d_free(s->scores);
    uinfo_free_list(s->results);
    d_free(s);
}

char* user_search_tobf(const user_search* s, int ago) {
    if (!s) return nullptr;
    std::string out;
    put_line(out, s->search_for);
    char bf[300];
    // The order must match the sscanf calls in user_search_parse. The fields is_first_search,
    // is_admin_only and the searcher's ids are not written, so they are 0 after parsing. Seventeen
    // numbers of up to 11 characters with their separators take at most 204 bytes.
    nsprintf(bf, sizeof bf - 1, "%d %d %d %d %d %d\n%d %d %d %d %d %d\n%d %d %d %d %d\n", s->reserved, s->islocal,
             s->from, s->page_size, s->requester_chan, s->is_online_only, s->age_from, s->age_to, s->gender,
             s->tomany, s->ismatchall, s->sort_by, s->gid, s->num_results, s->tot_results, s->isless, s->ismore);
    out += bf;
    put_line(out, s->message);
    int i = 0;
    for (uinfo* u = s->results; u; u = u->next, i++) {
        // The array holds page_size entries, so results beyond that are written with score 0.
        nsprintf(bf, sizeof bf - 1, "%d ", i < s->page_size && s->scores ? s->scores[i] : 0);
        out += bf;
        out += uinfo_to_file2(u, 1, 0, 1, 0, ago, 0);
        out += '\n';
    }
    return d_strdup(out.c_str());
}

user_search* user_search_parse(const char* text, int ago) {
    imsg("user_search_parse {%s}\n", text ? text : "");
    if (!text) return nullptr;
    // From here on an error must leave through fail, which frees the request and the results
    // appended so far.
    user_search* s = user_search_new();
    std::vector<std::string> lines;
    for (const char* p = text;;) {
        const char* nl = strchr(p, '\n');
        if (!nl) {
            if (*p) lines.emplace_back(p);
            break;
        }
        lines.emplace_back(p, nl - p);
        p = nl + 1;
    }
    // A missing line reads as "", so a text that is too short fails at the counts of sscanf and
    // not by reading past the vector.
    auto line = [&](size_t n) { return n < lines.size() ? lines[n].c_str() : ""; };
    auto fail = [&](const char* why) {
        imsg("%s", why);
        user_search_free(s);
        return static_cast<user_search*>(nullptr);
    };
    ncpy(s->search_for, line(0), USER_SEARCH_TEXT - 1);
    // The sixth number of this line may be absent, as may sort_by on the next one: five are
    // enough, and the 0 set beforehand then stands.
    s->is_online_only = 0;
    int got = sscanf(line(1), "%d %d %d %d %d %d", &s->reserved, &s->islocal, &s->from, &s->page_size,
                     &s->requester_chan, &s->is_online_only);
    // The page size sizes the scores array: one from a peer is held to the page limit.
    if (got < 5 || s->page_size < 1 || s->page_size > USER_SEARCH_MAX_PAGE) return fail("Failed to parse line 2\n");
    s->sort_by = 0;
    got = sscanf(line(2), "%d %d %d %d %d %d", &s->age_from, &s->age_to, &s->gender, &s->tomany, &s->ismatchall,
                 &s->sort_by);
    if (got < 5) return fail("Failed to parse line 3\n");
    got = sscanf(line(3), "%d %d %d %d %d", &s->gid, &s->num_results, &s->tot_results, &s->isless, &s->ismore);
    if (got < 5) return fail("Failed to parse line 3\n");
    ncpy(s->message, line(4), USER_SEARCH_TEXT - 1);
    // The array made by user_search_new fits the default page size, not the one just read.
    new_scores(s);
    int count = 0;
    for (size_t i = 5; i < lines.size(); i++) {
        const char* l = lines[i].c_str();
        if (!*l) {
            imsg("blank line - ignoring\n");
            continue;
        }
        // Surplus lines fail at once; too few are noticed by the count after the loop.
        if (count >= s->num_results) return fail("To many results\n");
        const char* blank = strchr(l, ' ');
        if (!blank) return fail("failed to parse results\n");
        uinfo* u = uinfo_parse(blank + 1);
        if (!u) return fail("failed to parse results line\n");
        if (ago) uinfo_online_ago_restore(u);
        // The announced number of results is not tied to page_size, so a result past the page is
        // kept without a score instead of writing beyond the array.
        if (count < s->page_size) s->scores[count] = atoi(l);
        append_result(s, u);
        count++;
    }
    imsg("There are %d results\n", s->num_results);
    imsg("count=%d\n", count);
    user_search_show(s);
    if (count != s->num_results) return fail("Wrong number of results in user_search_parse\n");
    return s;
}

void user_search_show(const user_search* s) {
    if (!s) {
        imsg("User Search NULL\n");
        return;
    }
    char* text = user_search_tobf(s, 0);
    imsg("User Search:\n%s[End User Search\n", text);
    d_free(text);
}

int user_search_full_text_enabled() { return ini_true(INI_user_partial_search); }

int user_search_show_user(const user_search* s, const uinfo* u) {
    if (!s || !u) return 0;
    if (s->islocal && u->hid != host_id()) return 0;
    // Online here includes idle.
    if (s->is_online_only) {
        const int state = user_state_get(u->hid, u->uid);
        if (state != USER_STATE_ONLINE && state != USER_STATE_IDLE) return 0;
    }
    if (s->is_admin_only && !uinfo_isroot(u)) return 0;
    if (uinfo_deleted(u)) return 0;
    // Any range other than the default one that starts at 0 or above also drops users without a
    // birthday, whose age is -1.
    if (s->age_from != 0 || s->age_to != 999) {
        const int age = uinfo_age(u);
        if (age < s->age_from || age > s->age_to) return 0;
    }
    if (s->gender > 0 && uinfo_geti(u, field_gender) != s->gender) return 0;
    // The check takes two uids without hosts, so it is asked only when searcher and user are both
    // local. Searcher ids below 1 skip it.
    if (s->searcher_hid >= 1 && s->searcher_uid >= 1 && s->searcher_hid == host_id() && u->hid == host_id() &&
        !user_can_communicate_with(s->searcher_uid, u->uid))
        return 0;
    return 1;
}

// A word found in all three names counts once, but a word typed twice counts twice, as it does in
// the number of words the percentage is taken from.
int match_count(const uinfo* u, char** words) {
    int n = 0;
    for (int i = 0; words && words[i]; i++) {
        const char* w = words[i];
        if (strstri(uinfo_gets(u, field_user), w) || strstri(uinfo_gets(u, field_display), w) ||
            strstri(uinfo_gets(u, field_name), w))
            n++;
    }
    return n;
}

// The 0 for a filtered user looks like no match, which is enough for collect.
int match_count2(const uinfo* u, char** words, const user_search* s) {
    if (!u || !user_search_show_user(s, u)) return 0;
    return match_count(u, words);
}

// The walk passes entries of equal score, and a duplicate is noticed only among those passed. That
// suffices because the same record and words give the same score again.
int search_result_add(search_result** list, int hid, int uid, int score) {
    search_result** at = list;
    for (; *at && (*at)->score >= score; at = &(*at)->next)
        if ((*at)->hid == hid && (*at)->uid == uid) return 0;
    auto* e = static_cast<search_result*>(d_malloc(sizeof(search_result)));
    *e = search_result{hid, uid, score, *at};
    *at = e;
    return 1;
}

// Does not look for duplicates, so the caller must offer each user once.
int search_result_add_no_order(search_result** list, int hid, int uid) {
    auto* e = static_cast<search_result*>(d_malloc(sizeof(search_result)));
    *e = search_result{hid, uid, 0, *list};
    *list = e;
    return 1;
}

// Needs the falling order: after the first entry below lowest all others are lower or equal, so
// the tail goes as one piece. Scores 3, 2, 1 with lowest 2 keep two.
int search_results_cutoff(search_result** list, int lowest) {
    int kept = 0;
    search_result** at = list;
    while (*at && (*at)->score >= lowest) {
        kept++;
        at = &(*at)->next;
    }
    search_results_free(*at);
    *at = nullptr;
    return kept;
}

void search_results_free(search_result* list) {
    while (list) {
        // Read before the entry is freed, since its link is gone afterwards.
        search_result* next = list->next;
        d_free(list);
        list = next;
    }
}

void user_search_set_sort_by(int sort_by) { search_sort_by = sort_by; }

int user_search_compare(const uinfo* a, const uinfo* b) {
    // Missing records go last in every order, because this returns before the sign is turned.
    if (!a || !b) return a ? -1 : (b ? 1 : 0);
    const int order = search_sort_by >= 0 && search_sort_by <= 9 ? search_sort_by : 0;
    int r = 0;
    // Half the order picks the key and the odd bit the direction: 5 gives key 2, the person's
    // name, reversed.
    switch (order / 2) {
    case 0: r = compare_text(uinfo_display(a), uinfo_display(b)); break;
    case 1: r = compare_text(uinfo_user(a), uinfo_user(b)); break;
    case 2: r = compare_text(uinfo_name(a), uinfo_name(b)); break;
    case 3: r = compare_online(a, b); break;
    default: r = compare_ids(a, b); break;
    }
    return order % 2 ? -r : r;
}

search_result* user_search_sort(search_result* list) {
    std::vector<std::pair<search_result*, const uinfo*>> v;
    // Each record is looked up once here and not in every comparison.
    for (search_result* e = list; e; e = e->next) v.emplace_back(e, uinfo_find(e->hid, e->uid, 0));
    // Stability lets entries that compare equal keep their list order, so after a word search the
    // better score stays first among them.
    std::stable_sort(v.begin(), v.end(),
                     [](const auto& x, const auto& y) { return user_search_compare(x.second, y.second) < 0; });
    search_result* head = nullptr;
    // Relinking from the back puts each entry in front of the one that follows it, with no tail to
    // track.
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
        it->first->next = head;
        head = it->first;
    }
    return head;
}

uinfo* uinfo_search_dup(const uinfo* u, int viewer_hid, int viewer_uid) {
    if (!u) return nullptr;
    // Details follow the user's own choice of who may see them, for this searcher.
    uinfo* d = uinfo_dup2(u, uinfo_can_view_details(u, viewer_hid, viewer_uid));
    d->state = user_state_get(u->hid, u->uid);
    return d;
}

// Without words every user passing the filters is listed; a single word that names a user by id is
// answered directly; otherwise candidates are scored. The resulting list is then sorted, cut to
// one page and freed.
int user_search_local(user_search* s) {
    imsg("user_search_local\n");
    user_search_show(s);
    if (!s) return 0;
    search_sort_by = s->sort_by;
    s->message[0] = 0;
    s->num_results = 0;
    // Results of an earlier run are freed, so the same request can be run again, for instance with
    // another from.
    uinfo_free_list(s->results);
    s->results = nullptr;
    s->isless = s->ismore = s->tomany = 0;
    // The caller may have changed the page size since the array was made.
    s->page_size = page_size_of(s->page_size);
    new_scores(s);
    const int cap = static_cast<int>(ini_get_int(INI_max_search_size));

    char copy[WORDS_ROOM + 1];
    // strtok_r writes into the text it splits, and search_for must stay whole for the log and the
    // text form.
    ncpy(copy, s->search_for, WORDS_ROOM);
    // One place more than the limit, for the null that match_count needs at the end. Words past
    // the limit are ignored.
    char* words[USER_SEARCH_MAX_WORDS + 1];
    int nwords = 0;
    char* save = nullptr;
    for (char* w = strtok_r(copy, WORD_SEPARATORS, &save); w && nwords < USER_SEARCH_MAX_WORDS;
         w = strtok_r(nullptr, WORD_SEPARATORS, &save))
        words[nwords++] = w;
    words[nwords] = nullptr;
    if (s->from > 0) s->isless = 1;
    imsg("Searching for {%s} age:%d to %d gender:%d match_all_words:%d\n", s->search_for, s->age_from, s->age_to,
         s->gender, s->ismatchall);

    search_result* list = nullptr;
    if (!nwords) {
        list_all(s, &list, cap);
    } else {
        int hid = 0, uid = 0;
        // With "345" or "2:345" the named user is the whole answer, whatever from says. If that
        // user is unknown or filtered out, the digits are searched for as a normal word.
        if (nwords == 1 && word_names_user(words[0], &hid, &uid)) {
            const uinfo* u = uinfo_find(hid, uid, 0);
            if (u && user_search_show_user(s, u)) {
                s->num_results = 1;
                // The place exists because page_size_of gives at least 1.
                s->scores[0] = 100;
                s->tot_results = 1;
                append_result(s, uinfo_search_dup(u, s->searcher_hid, s->searcher_uid));
                user_search_show(s);
                return 1;
            }
        }
        s->tot_results = 0;
        collector c{s, words, nwords, s->ismatchall ? nwords : 1, cap, 0, 0, nullptr};
        collect_matches(&c);
        list = c.list;
    }
    // From here the chosen order replaces the score order, so all cutting by score has to be done
    // before.
    list = user_search_sort(list);
    take_page(s, list, nwords);
    search_results_free(list);
    imsg("User_search_local done:\n");
    user_search_show(s);
    return 1;
}
