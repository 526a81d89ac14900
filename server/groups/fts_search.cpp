// Full-text search in the server: terms to hit lists, the group mask and the
// date range, merging and scoring per article, sorting and one page of
// results that the article store lets be shown. Single-threaded and not
// reentrant: the hit arrays, the term buffer and the mask are shared.
#include "ftslib.h"

#include "dmalloc.h"
#include "emsg.h"
#include "safe.h"
#include "wild.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int TERM_BUF = 600;
constexpr int SCORE_CAP = 200; // of one term's points for one article
constexpr const char* TERM_SEPARATORS = ",. \t\r\n";
constexpr int DAY = 86400;

fts_hit* hit_array[FTS_MAX_HITS];
fts_hit* merge_array[FTS_MAX_HITS];

struct mask_state {
    char* mask = nullptr;
    const char* pattern = "";
};
mask_state M;

// The search's own mask, kept from one search to the next, and the groups
// marked in it, which are all a search has to clear after it.
std::vector<char> kept_mask;
std::vector<int> kept_marks;

void mark(char* mask, int group) {
    if (mask == kept_mask.data() && !mask[group]) kept_marks.push_back(group);
    mask[group] = 1;
}

int is_separator(char c) { return c && strchr(TERM_SEPARATORS, c) != nullptr; }

// Splits buf in place into at most max terms.
int split_in_place(char* buf, char** out, int max) {
    int n = 0;
    char* p = buf;
    while (*p && n < max) {
        while (is_separator(*p)) p++;
        if (!*p) break;
        if (*p == '"') {
            char* start = ++p;
            while (*p && *p != '"') p++;
            if (*p) *p++ = 0;
            if (*start) out[n++] = start;
            continue;
        }
        out[n++] = p;
        while (*p && !is_separator(*p) && *p != '"') p++;
        if (*p == '"') continue; // the quote opens the next term
        if (*p) *p++ = 0;
    }
    return n;
}

// A full match only: the matcher's giving up counts as no match.
int pattern_matches(const char* name, const char* pattern) { return domatch(name, pattern) == 1; }

int same_article(const fts_hit* a, const fts_hit* b) { return a->group == b->group && a->num == b->num; }

int cmp_int(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

const fts_hit* hit_at(const void* p) { return *static_cast<fts_hit* const*>(p); }

int shown(const fts_hit* h) { return !fts.item_is_valid || fts.item_is_valid(h->group, h->num); }

// Hits in the order of cmp, equal ones as they came: the order qsort's merge
// sort gives, with the comparison put in place of a call through a pointer.
template <int (*cmp)(const void*, const void*)>
void sort_hits(fts_hit** hits, int n) {
    std::stable_sort(hits, hits + n, [](const fts_hit* a, const fts_hit* b) { return cmp(&a, &b) < 0; });
}

} // namespace

int sort_point(const void* a, const void* b) {
    const fts_hit* x = hit_at(a);
    const fts_hit* y = hit_at(b);
    if (int c = cmp_int(x->group, y->group)) return c;
    return cmp_int(x->num, y->num);
}

int sort_score(const void* a, const void* b) {
    const fts_hit* x = hit_at(a);
    const fts_hit* y = hit_at(b);
    if (int c = cmp_int(y->score, x->score)) return c;
    if (int c = cmp_int(y->day, x->day)) return c;
    return cmp_int(x->group, y->group);
}

int sort_date_score(const void* a, const void* b) {
    const fts_hit* x = hit_at(a);
    const fts_hit* y = hit_at(b);
    if (int c = cmp_int(y->day, x->day)) return c;
    if (int c = cmp_int(y->score, x->score)) return c;
    return cmp_int(x->group, y->group);
}

int sort_gid_score(const void* a, const void* b) {
    const fts_hit* x = hit_at(a);
    const fts_hit* y = hit_at(b);
    if (int c = cmp_int(x->group, y->group)) return c;
    if (int c = cmp_int(y->score, x->score)) return c;
    return cmp_int(y->day, x->day);
}

int fts_split_terms(const char* text, char** out, int max) {
    static char buf[TERM_BUF];
    ncpy(buf, text ? text : "", TERM_BUF - 1);
    return split_in_place(buf, out, max);
}

void fts_make_mask_cb(int group, const char* name) {
    if (!M.mask || group < 1 || group >= fts.max_groups || !name) return;
    if (pattern_matches(name, M.pattern)) {
        mark(M.mask, group);
        return;
    }
    char buf[TERM_BUF];
    ncpy(buf, name, TERM_BUF - 1);
    char* parts[TERM_BUF / 2];
    int n = split_in_place(buf, parts, TERM_BUF / 2);
    for (int i = 0; i < n; i++) {
        if (pattern_matches(parts[i], M.pattern)) {
            mark(M.mask, group);
            return;
        }
    }
}

int fts_make_mask(char* mask, const char* patterns, int group) {
    if (group > 0 && group < fts.max_groups) {
        mark(mask, group);
        return 1;
    }
    // Its own copy: the caller's terms may still lie in the shared term buffer.
    char buf[TERM_BUF];
    ncpy(buf, patterns && patterns[0] ? patterns : "*", TERM_BUF - 1);
    char* terms[FTS_MAX_TERMS];
    int n = split_in_place(buf, terms, FTS_MAX_TERMS);
    M.mask = mask;
    for (int i = 0; i < n; i++) {
        M.pattern = terms[i];
        if (fts.group_for_each_local) fts.group_for_each_local(fts_make_mask_cb);
    }
    M.mask = nullptr;
    M.pattern = "";
    return 1;
}

int fts_vlist_times(fts_hit* hits, int factor) {
    int n = 0;
    for (fts_hit* h = hits; h; h = h->next, n++) h->score *= factor;
    return n;
}

fts_hit* fts_read_substring_do(const char* term, int max) {
    dmsg("fts_read_substring_do(%s,%d)\n", term, max);
    fts_hit* list = nullptr;
    int counter = 0, found = 0;
    // The words file read straight through, a block of records at a time.
    constexpr int BLOCK = 2048;
    std::vector<char> block(static_cast<size_t>(BLOCK) * FTS_WORD_REC);
    for (int32_t off = 0; counter <= max;) {
        if (!fts.fwords) break;
        const int64_t bytes = fts_read_at(fts.fwords, off, block.data(), block.size());
        const size_t got = bytes > 0 ? static_cast<size_t>(bytes) / FTS_WORD_REC : 0;
        if (got == 0) break;
        for (size_t k = 0; k < got && counter <= max; k++) {
            int32_t head; // a record: head, tail, free, count, then the word
            memcpy(&head, &block[k * FTS_WORD_REC], sizeof head);
            char word[FTS_WORD_LEN + 1];
            memcpy(word, &block[k * FTS_WORD_REC + FTS_WORD_REC - FTS_WORD_LEN], FTS_WORD_LEN);
            word[FTS_WORD_LEN] = 0;
            if (!strstr(word, term)) continue;
            dmsg("sub-find(%s)\n", word);
            found++;
            list = fts_read2(head, &counter, list, max);
        }
        off += static_cast<int32_t>(got * FTS_WORD_REC);
    }
    dmsg("sub_find(%d)=%d\n", found, counter);
    return list;
}

int fts_search(const char* const* terms, int nterms, int all, const char* groups, int group, int64_t since,
               int64_t before, int sort, int partial, int* counts, int first, int last, const char** names,
               int* groups_out, int* nums, int* scores, int* days) {
    if (nterms > FTS_MAX_TERMS) nterms = FTS_MAX_TERMS;
    if (nterms < 0) nterms = 0;
    int min_sub = atoi(fts_ini(10));
    if (min_sub < 1) min_sub = 1;
    if (!fts.active || !fts_open()) {
        for (int i = 0; i <= nterms; i++) {
            counts[i] = 0;
            names[i] = nullptr;
            groups_out[i] = 0;
        }
        return 0;
    }
    fts_word_open();
    // The mask is as large as group numbers go: kept, and cleared where marked.
    const size_t mask_size = static_cast<size_t>(fts.max_groups > 0 ? fts.max_groups : 1);
    if (kept_mask.size() != mask_size) {
        fts_mem_add(static_cast<int64_t>(mask_size) - static_cast<int64_t>(kept_mask.size()));
        kept_mask.assign(mask_size, 0);
        kept_marks.clear();
    }
    char* mask = kept_mask.data();
    fts_make_mask(mask, groups, group);
    dmsg("ismask=%d, isand=%d, wild=(%s), xsince=%d, xbefore=%d stype=%d\n", 1, all, groups ? groups : "",
         static_cast<int>(since), static_cast<int>(before), sort);
    int per_term = nterms ? fts.wtotal / nterms : 0;

    // Each term's points, weighted by its place.
    fts_hit* lists[FTS_MAX_TERMS] = {};
    int total = 0;
    for (int i = 0; i < nterms; i++) {
        char term[TERM_BUF];
        ncpy(term, terms[i] ? terms[i] : "", TERM_BUF - 1);
        fts_fix_word(term); // its bytes count even when it is no index word
        if (partial && static_cast<int>(strlen(term)) >= min_sub) {
            lists[i] = fts_read_substring_do(term, per_term);
        } else if (const fts_word_entry* e = fts_index_find(term)) {
            lists[i] = fts_read_do(e, per_term);
        } else {
            dmsg("Word %.80s not in index\n", term);
        }
        counts[i] = fts_vlist_times(lists[i], nterms - i);
        total += counts[i];
    }

    // Gathering, and merging each term's points per article.
    int n = 0, visited = 0, nbefore = 0, nsince = 0, nmask = 0;
    int64_t before_day = before / DAY, since_day = since / DAY;
    bool full = false;
    for (int i = 0; i < nterms && !full; i++) {
        int start = n, k = 0;
        for (fts_hit* h = lists[i]; h && k < per_term; h = h->next, k++) {
            visited++;
            if (fts_validgid(h->group) && !mask[h->group]) {
                nmask++;
                continue;
            }
            if (fts.istime) {
                if (before && h->day > before_day) {
                    nbefore++;
                    continue;
                }
                if (since && h->day < since_day) {
                    nsince++;
                    continue;
                }
            }
            hit_array[n++] = h;
            if (n > fts.wtotal || n >= FTS_MAX_HITS) {
                dmsg("Too many matches to sort all %d\n", n);
                full = true;
                break;
            }
        }
        if (full) break;
        sort_hits<sort_point>(hit_array + start, n - start);
        int out = start;
        for (int j = start; j < n; j++) {
            fts_hit* h = hit_array[j];
            if (out > start && same_article(hit_array[out - 1], h)) {
                int s = hit_array[out - 1]->score + h->score;
                hit_array[out - 1]->score = s > SCORE_CAP ? SCORE_CAP : s;
            } else {
                hit_array[out++] = h;
            }
        }
        n = out;
    }
    dmsg("nbefore %d nsince %d nmask %d\n", nbefore, nsince, nmask);
    dmsg("Search, found total of %d/%d %d %d words\n", n, visited, nterms, total);

    // Across terms: one result per article, a bonus for every further term.
    sort_hits<sort_point>(hit_array, n);
    int nu = 0, ndup = 0, held = 0;
    for (int j = 0; j < n; j++) {
        fts_hit* h = hit_array[j];
        if (nu > 0 && same_article(merge_array[nu - 1], h)) {
            merge_array[nu - 1]->score += SCORE_CAP * nterms + h->score;
            held++;
            ndup++;
            continue;
        }
        if (nu > 0 && all && held < nterms) nu--;
        merge_array[nu++] = h;
        held = 1;
    }
    if (nu > 0 && all && held < nterms) nu--;
    dmsg("nu=%d, np=%d, ndup=%d, isand=%d\n", nu, n, ndup, all);

    if (sort == 2) sort_hits<sort_date_score>(merge_array, nu);
    else if (sort == 3) sort_hits<sort_gid_score>(merge_array, nu);
    else sort_hits<sort_score>(merge_array, nu);

    // Paging over the results that may be shown.
    int num_shown = nu, at = 0, passed = 0;
    while (passed < first && at < nu) {
        if (shown(merge_array[at++])) passed++;
        else num_shown--;
    }
    for (int r = first; r <= last; r++) {
        const fts_hit* h = nullptr;
        while (at < nu) {
            const fts_hit* c = merge_array[at++];
            if (shown(c)) {
                h = c;
                break;
            }
            num_shown--;
        }
        int o = r - first;
        if (!h) {
            names[o] = nullptr;
            groups_out[o] = 0;
            continue;
        }
        names[o] = fts_group_name(h->group);
        groups_out[o] = h->group;
        nums[o] = h->num;
        scores[o] = h->score;
        days[o] = h->day;
    }
    counts[nterms] = num_shown;

    for (int i = 0; i < nterms; i++) {
        dmsg("free %d %p\n", i, static_cast<void*>(lists[i]));
        fts_read_free(lists[i]);
    }
    // The server keeps the files open for its next search, which finds
    // whether they are still the index's (fts_open).
    if (!fts.isread) fts_flush_files();
    for (int g : kept_marks) mask[g] = 0;
    kept_marks.clear();
    log_mcount();
    return total;
}
