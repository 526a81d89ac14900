// The article store's side of the full-text index: the full re-index, which
// queues every stored discussion article a few at a time from the background
// step, and the filter that drops search hits that may not be shown.
#include "item.h"

#include "dlib.h"
#include "emsg.h"
#include "ftslib.h"
#include "group.h"
#include "ini.h"
#include "lib.h"
#include "safe.h"

#include <cstring>

namespace {

constexpr int FILTER_WORDS = 20;
constexpr int STEP_ARTICLES = 5; // per loop turn, so the server keeps serving
constexpr int TEXT_SIZE = 69999;
constexpr int ENTRY_MAX = 69899; // larger entries are not queued

struct fts_all_state {
    int doing_all = 0;
    int gid = 0;
    int n = 0;
    int n_max = -1;
    int num_done = 0;
};
fts_all_state A;

struct filter_state {
    char words[FILTER_WORDS][ITEM_FROMSUBJ + 1];
    int num_words = 0;
    int match_all = 0;
    int match_type = 0;
};
filter_state F;

char text_bf[TEXT_SIZE + 1];

// The records the filter accepted since the search began, for its result
// rows: the same request shows them, so they need not be read again. The
// page's rows are the last ones accepted, at most 501 of them, asked for in
// the order they were accepted: each look begins after the last one found.
constexpr int ACCEPTED = 512;
struct accepted_rec {
    int gid = 0, num = 0;
    idx rec = {};
};
accepted_rec accepted[ACCEPTED];
int accepted_next = 0;  // the slot the next one takes
int accepted_count = 0; // slots in use: 0 .. accepted_count - 1
int accepted_look = 0;  // where the next look begins

int field_has(const char* field, const char* word) { return strstri(field, word) != nullptr; }

// Match type 1 looks in the subject, 2 in the sender, 0 nowhere.
int field_matches(const idx* r) {
    if (F.match_type == 0) return 1;
    if (!strchr(r->fromsubj, '\t')) return 0;
    char from[5000], subject[5000];
    item_split_fromsub(r->fromsubj, from, subject);
    const char* field;
    if (F.match_type == 1) field = subject;
    else if (F.match_type == 2) field = from;
    else return 0;
    for (int i = 0; i < F.num_words; i++) {
        int found = field_has(field, F.words[i]);
        if (F.match_all && !found) return 0;
        if (!F.match_all && found) return 1;
    }
    return F.match_all ? 1 : 0;
}

void accepted_clear() {
    accepted_next = accepted_count = accepted_look = 0;
}

void accepted_keep(int gid, int num, const idx* r) {
    accepted_rec& a = accepted[accepted_next];
    a.gid = gid;
    a.num = num;
    a.rec = *r;
    accepted_next = (accepted_next + 1) % ACCEPTED;
    if (accepted_count < ACCEPTED) accepted_count++;
}

} // namespace

int item_fts_all_begin() {
    if (A.doing_all || !ini_true(INI_fts_enabled)) return 0;
    wmsg("Begining full text search indexing\n");
    A.num_done = 0;
    A.gid = 0;
    A.n = 0;
    A.n_max = -1;
    A.doing_all = 1;
    return 1;
}

int item_fts_all_next_group() {
    int last = group_last_gid();
    while (A.gid < last) {
        A.gid++;
        const gdat* g = group_getrec(host_id(), A.gid);
        if (!g || gdat_flag(g, GF_DELETED) || group_ischat(g)) continue;
        A.n = g->min;
        A.n_max = g->max;
        tmsg("FTS Indexing Group %d (%s)\n", A.gid, g->title);
        return 1;
    }
    return 0;
}

int item_fts_all_continue() {
    if (!A.doing_all) return 0;
    if (A.n > A.n_max && !item_fts_all_next_group()) {
        A.doing_all = 0;
        fts_add_queue_tell_index_write();
        wmsg("Finished Full Text Search Indexing Queueing\n");
        return 1;
    }
    for (int done = 0; done < STEP_ARTICLES && A.n <= A.n_max; done++) {
        A.num_done++;
        item_fts_do(A.gid, A.n);
        A.n++;
    }
    return 1;
}

int item_fts_all_cancel() {
    A.doing_all = 0;
    return 1;
}

int item_fts_all_will_queue(int gid) { return A.doing_all && gid > A.gid; }

int item_fts_do(int gid, int num) {
    const idx* r = idx_read_item(gid, num);
    if (!r || r->size <= 0 || r->size > ENTRY_MAX) return 0;
    if (item_get_item(gid, r, text_bf, TEXT_SIZE) < 0) return 0;
    text_bf[TEXT_SIZE] = 0;
    return fts_add_queue(gid, num, text_bf);
}

void item_fts_set(const char* const* words, int count, int match_all, int match_type) {
    if (count > FILTER_WORDS) count = FILTER_WORDS;
    if (count < 0) count = 0;
    F.num_words = 0;
    for (int i = 0; i < count; i++)
        if (words[i]) ncpy(F.words[F.num_words++], words[i], ITEM_FROMSUBJ);
    F.match_all = match_all;
    F.match_type = match_type;
    accepted_clear();
}

int item_fts_is_valid(int gid, int num) {
    // Read in place: accepted_keep makes the only copy.
    const idx* r = idx_read_item_kept(gid, num);
    if (!r || r->size <= 0) return 0;
    if (!item_is_accepted(r)) return 0;
    if (!field_matches(r)) return 0;
    accepted_keep(gid, num, r);
    return 1;
}

const idx* item_fts_accepted(int gid, int num) {
    for (int k = 0; k < accepted_count; k++) {
        const int i = (accepted_look + k) % accepted_count;
        if (accepted[i].gid != gid || accepted[i].num != num) continue;
        accepted_look = (i + 1) % accepted_count;
        return &accepted[i].rec;
    }
    return nullptr;
}
