// Adding articles to the full-text index: the server's queue and its
// hand-over, and in the writer the indexing of each queued article through a
// per-article word table and a cache of points per word.
#include "ftslib.h"

#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "parsedate.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Opened on the first queued article and closed by fts_add_queue_do before the rename; null means
// the next article opens add.tmp again.
FILE* fts_queue; // add.tmp while it is being filled

constexpr int MAX_HEAD = 40;
char* head[MAX_HEAD];
int head_len[MAX_HEAD];
int nhead = -1; // -1 until the header list is read

// Points for the token being taken: set by fts_add_line and fts_add2, read by fts_uni_add2 through
// fts_uni_add.
int weight;
int accepted; // tokens taken for the article being indexed
int64_t last_line_done;

// The distinct words of the article being indexed: each entry knows the
// article that last met it (its number here) and its weight there.
uint32_t article_now = 1;
// Holds pointers into the word pool, so it must be emptied before fts_free_words releases the
// entries.
std::vector<fts_word_entry*> uniq;

// Points waiting, in the order they came, written out grouped by word (each
// word's in that order). Many points per word make few, long writes.
constexpr int CACHE_POINTS = 1000000;
// The entry pointer has to stay valid until fts_cache_write has run, so cached points must be
// written out before the word pool is freed.
struct cached_point {
    fts_word_entry* e;
    int32_t group, num;
    int32_t score, day;
};
std::vector<cached_point> cache;
int ncached;

// Stays set until a full write-out has succeeded in running, so a check that comes too early loses
// nothing.
int need_index_write;
int64_t check_time, lastdone;
int lasti;
int processing_now;

// Raising article_now makes the mark in every word entry stale at once, so the table need not be
// walked between articles.
void uni_clear() {
    uniq.clear();
    if (++article_now == 0) article_now = 1; // 0 is a new entry's
}

// The token separators as a table, made from fts_white_space once.
struct separators {
    bool is[256] = {};
    separators() {
        for (const char* p = fts_white_space(); *p; p++) is[static_cast<unsigned char>(*p)] = true;
    }
};
// Built during static initialisation, which works because fts_white_space only returns a literal
// and depends on no other global.
const separators sep_table;

// Splits option 0 at commas and white space. Names beyond MAX_HEAD are dropped.
void read_head() {
    fts_free_head();
    nhead = 0;
    char buf[2000];
    ncpy(buf, fts_ini(0), sizeof buf - 1);
    for (char* p = strtok(buf, ", \t\n"); p; p = strtok(nullptr, ", \t\n")) {
        if (nhead >= MAX_HEAD) break;
        head[nhead] = d_strdup(p);
        head_len[nhead] = static_cast<int>(strlen(p));
        nhead++;
    }
}

// Calls fn for every non-empty token of text[0..len) cut at the separators;
// fn returns 0 to stop.
template <class F>
void for_tokens(const char* text, size_t len, F fn) {
    // A NUL ends the text even before len. The token handed to fn is a copy, so fn may change it
    // in place, as fts_fix_word does.
    const bool* sep = sep_table.is;
    size_t i = 0;
    while (i < len) {
        while (i < len && text[i] && sep[static_cast<unsigned char>(text[i])]) i++;
        if (i >= len || !text[i]) break;
        size_t j = i;
        while (j < len && text[j] && !sep[static_cast<unsigned char>(text[j])]) j++;
        char token[600];
        // A longer token is no word either way: cutting it changes nothing.
        ncpy(token, text + i, static_cast<int>(j - i < sizeof token - 1 ? j - i : sizeof token - 1));
        if (!fn(token)) break;
        i = j;
    }
}

} // namespace

// ---- Server side ----

int fts_add_queue(int group, int num, const char* text) {
    // Appends one record: group, number and length as three 32-bit values, then the text without a
    // NUL. "hello" takes 12 + 5 = 17 bytes. Text above FTS_MAX_TEXT is cut, the same limit the
    // reader applies.
    dmsg("fts_add_queue(%d,%d)\n", group, num);
    if (!fts.active) return 0;
    if (!text) text = "";
    if (!fts_queue) fts_queue = my_fopen(fts_dir("add.tmp"), "ab");
    if (!fts_queue) return 0;
    size_t len = strlen(text);
    if (len > FTS_MAX_TEXT) len = FTS_MAX_TEXT;
    auto* block = static_cast<char*>(d_malloc_nozero(static_cast<int64_t>(len) + 12));
    if (!block) return 0;
    int32_t head3[3] = {group, num, static_cast<int32_t>(len)};
    memcpy(block, head3, 12);
    memcpy(block + 12, text, len);
    // Header and text go out in one block and are flushed, so the record doesn't linger in the
    // stream's buffer.
    int ok = fwrite(block, len + 12, 1, fts_queue) == 1 && fflush(fts_queue) == 0;
    d_free(block);
    dmsg("fts_add_queue(%d,%d,%d)=%d\n", group, num, static_cast<int>(len), ok);
    return ok;
}

// With close_only the queue stays in add.tmp, and later articles are appended to it. Otherwise
// returns 1 once the file has become add.fts.
int fts_add_queue_do(int close_only) {
    dmsg("fts_add_queue_do(%d)\n", close_only);
    // Must come before the rename: a stream left open would go on appending to the file the writer
    // now owns.
    if (fts_queue) my_fclose(&fts_queue);
    if (close_only || !fts.active || !fts_file_exists("add.tmp")) return 0;
    dmsg("fts_add_queue_do2(%d)\n", close_only);
    // fts_dir returns one static buffer, so both paths are copied before use.
    char from[600], to[600];
    ncpy(from, fts_dir("add.tmp"), sizeof from - 1);
    ncpy(to, fts_dir("add.fts"), sizeof to - 1);
    // Never replaces an existing add.fts, since safe_rename links the new name first and that
    // fails when it exists. The articles then wait in add.tmp for the next try.
    if (safe_rename(from, to) == 0) {
        dmsg("fts_rename(%s,%s) ok\n", from, to);
        return 1;
    }
    dmsg("fts_rename(%s,%s) failed (%s)\n", from, to, strerror(errno));
    return 0;
}

// Looks for add.fts first, so the queue isn't closed for nothing while the writer is still busy
// with the last one.
int fts_add_queue_hand_over() {
    if (!fts.active || fts_file_exists("add.fts")) return 0;
    return fts_add_queue_do(0);
}

// Queues a marker instead of an article: group -1, number -2 and a one-byte text, which
// fts_add_queue_process recognises.
int fts_add_queue_tell_index_write() {
    fts_add_queue(-1, -2, "x");
    return 1;
}

int fts_add_queue_tell_expire() {
    fts_add_queue(-1, -3, "x");
    return 1;
}

// ---- Writer side ----

int fts_set_queue_upto(int64_t offset) {
    if (offset == 0) {
        if (fts_file_exists("upto.fts")) my_remove(fts_dir("upto.fts"));
        return 1;
    }
    char num[32];
    nsprintf(num, sizeof num - 1, "%lld", static_cast<long long>(offset));
    return fts_write_text("upto.fts", num);
}

int64_t fts_get_queue_upto() {
    FILE* f = my_fopen(fts_dir("upto.fts"), "r");
    if (!f) return 0;
    char buf[40] = "";
    if (!fgets(buf, sizeof buf, f)) buf[0] = 0;
    my_fclose(&f);
    return atoll(buf);
}

// Returns 0 when there is no queue or a run is already under way, else 1, also when it stops early
// for an exit. add.fts is removed only after the loop has ended by itself, and its disappearance
// lets the server hand over the next one.
int fts_add_queue_process() {
    if (processing_now) return 0;
    char name[600];
    ncpy(name, fts_dir("add.fts"), sizeof name - 1);
    FILE* f = my_fopen(name, "rb");
    if (!f) return 0;
    int64_t upto = fts_get_queue_upto();
    if (upto > 0) {
        dmsg("continuing from %d\n", static_cast<int>(upto));
        fseek(f, static_cast<long>(upto), SEEK_SET);
    }
    processing_now = 1;
    auto* text = static_cast<char*>(r_malloc(FTS_MAX_TEXT + 2));
    int flush_wanted = 0;
    for (;;) {
        // Checked between records only, so the stored offset is the start of a record and the next
        // run resumes there without splitting one.
        if (fts.main_is_exit && fts.main_is_exit()) {
            dmsg("aborting now\n");
            fts_set_queue_upto(ftell(f));
            my_fclose(&f);
            d_free(text);
            processing_now = 0;
            return 1;
        }
        int32_t rec[3];
        if (fread(rec, sizeof rec, 1, f) != 1) break;
        int len = rec[2] < 0 ? 0 : rec[2] > FTS_MAX_TEXT ? FTS_MAX_TEXT : rec[2];
        if (len == 0) break;
        if (fread(text, static_cast<size_t>(len), 1, f) != 1) break;
        text[len] = 0;
        if (len == 1 && rec[0] == -1 && rec[1] == -3) {
            dmsg("Start Forced Expire Now\n");
            fts_expire(1);
            dmsg("Forced Expire Done\n");
        } else if (len == 1 && rec[0] == -1 && rec[1] == -2) {
            // Put off to the end, so that articles queued behind the marker are in the same
            // write-out.
            flush_wanted = 1;
        } else {
            fts_add3(rec[0], rec[1], text);
        }
    }
    d_free(text);
    my_fclose(&f);
    my_remove(name);
    fts_set_queue_upto(0);
    if (flush_wanted) fts_add_check_flush(0, 1);
    processing_now = 0;
    return 1;
}

int fts_add3(int group, int num, const char* text) {
    dmsg("fts_add(%d,%d)\n", group, num);
    return fts_add2(fts_group_name(group), num, text, group);
}

// Walks the header line by line up to the blank line, indexing the wanted lines and picking up the
// date, then takes the body's words. Words only gather in uniq until the date is known, as each
// point carries its day. A skipped article also returns 1.
int fts_add2(const char* name, int num, const char* text, int group) {
    // The writer knows no group names, and a point's group field cannot hold more.
    if (group <= 0 || group >= fts.max_groups || group >= 65500) {
        dmsg("fts_add: skipping article %d of group %d\n", num, group);
        return 1;
    }
    // Opened once and kept open until the next write-out closes them.
    if (!fts.fpoint) fts_open();
    if (!fts.fwords) fts_word_open();
    int limit = atoi(fts_ini(1));
    accepted = 0;
    int64_t date = 0;
    size_t pos = 0;
    int has_body = 0;
    for (;;) {
        // Lets a blank line of CR LF end the header just as a lone LF does.
        if (text[pos] == '\r') pos++;
        if (text[pos] == '\n') {
            pos++;
            has_body = 1;
            break;
        }
        if (!text[pos]) break;
        const char* line = text + pos;
        if (fts_find_head(line)) fts_add_line(line);
        if (strncmp(line, "Date: ", 6) == 0) {
            char d[600];
            size_t n = strcspn(line + 6, "\r\n");
            ncpy(d, line + 6, static_cast<int>(n < sizeof d - 1 ? n : sizeof d - 1));
            date = parsedate(d);
            if (!date) dmsg("Date invalid? (%s)\n", d);
        }
        const char* nl = strchr(line, '\n');
        if (!nl) break;
        pos = static_cast<size_t>(nl - text) + 1;
    }
    if (!date) {
        if (has_body) dmsg("Invalid date, using todays date\n");
        date = time_now();
    }
    if (!has_body) {
        // Its header words belong to this article, never to the next one.
        dmsg("No body in article %d(%s) %d \n", group, name, num);
    } else {
        // Early words count more. The weight changes after a token is taken, so tokens 1 to 21 get
        // 5, 22 to 201 get 3 and later ones 1. Tokens that are no words are counted too.
        weight = 5;
        int count = 0;
        const char* body = text + pos;
        for_tokens(body, strlen(body), [&](char* token) {
            if (fts_fix_word(token)) {
                fts_count_word();
                accepted++;
                fts_uni_add(token);
            }
            count++;
            if (count > limit) {
                dmsg("Got %d %d words\n", count, limit);
                return false;
            }
            if (count == 21) weight = 3;
            if (count == 201) weight = 1;
            return true;
        });
    }
    // Runs without a body as well: it empties uniq, and without that this article's header words
    // would be credited to the next one.
    fts_uni_cache2(group, num, date);
    if (accepted) fts.total_items++;
    fts_add_check_flush(1, 0);
    return 1;
}

// Compares only the start of the line, ignoring case, and reads the header list on first use.
int fts_find_head(const char* line) {
    if (nhead < 0) read_head();
    for (int i = 0; i < nhead; i++)
        if (strncasecmp(line, head[i], static_cast<size_t>(head_len[i])) == 0) return 1;
    return 0;
}

// Takes at most the first 200 bytes of the line, each word with weight 15. The colon is a
// separator, so "Subject: red car" gives Subject, which is passed over, then red and car.
int fts_add_line(const char* line) {
    char buf[201];
    size_t n = strcspn(line, "\n");
    ncpy(buf, line, static_cast<int>(n < 200 ? n : 200));
    dmsg("fts_add_line(%s)\n", buf);
    weight = 15;
    int first = 1;
    for_tokens(buf, strlen(buf), [&](char* token) {
        if (first) {
            first = 0; // the header's own name
            return true;
        }
        if (fts_fix_word(token)) {
            fts_count_word();
            accepted++;
            fts_uni_add(token);
        }
        return true;
    });
    last_line_done = time_now();
    return 1;
}

// Back to -1, so the next fts_find_head reads the option afresh.
void fts_free_head() {
    for (int i = 0; i < nhead; i++) d_free(head[i]);
    nhead = -1;
}

// Adds the word and its pieces of each configured length, so parts of words can be found. With
// length 5 and step 2, "abcdefg" also adds "abcde" and "cdefg". Lengths above the word's own give
// nothing.
void fts_uni_add(const char* word) {
    fts_uni_add2(word);
    int len = static_cast<int>(strlen(word));
    int step = fts.lengths_add > 0 ? fts.lengths_add : 2;
    for (int s = 0; s < fts.nsub; s++) {
        int l = fts.sub_lengths[s];
        if (l == len) continue;
        for (int start = 0; start + l <= len; start += step) {
            char sub[FTS_WORD_LEN + 1];
            ncpy(sub, word + start, l);
            fts_uni_add2(sub);
        }
    }
}

// Sums a word's weights within one article: once in a chosen header line and once early in the
// body makes 15 + 5 = 20. The cap of 200 keeps the sum within the single byte a point has for its
// score.
void fts_uni_add2(const char* word) {
    fts_word_entry* e = fts_word_find_add(word);
    if (!e) return;
    if (e->article == article_now) {
        e->weight += weight;
        if (e->weight > 200) e->weight = 200;
        return;
    }
    e->article = article_now;
    e->weight = weight > 200 ? 200 : weight;
    uniq.push_back(e);
    fts_count_unique();
}

void fts_uni_cache2(int group, int num, int64_t date) {
    for (fts_word_entry* e : uniq) fts_cache_add(e, e->weight, group, num, date);
    uni_clear();
}

// The day is counted from 1970 and cut to the 16 bits of the point record. The entry's cached
// count must match its points here, as fts_cache_write sizes its groups by it.
void fts_cache_add(fts_word_entry* e, int w, int group, int num, int64_t date) {
    if (ncached >= CACHE_POINTS) fts_cache_write();
    if (cache.empty()) cache.reserve(4096);
    cache.push_back({e, group, num, w, static_cast<int32_t>((date / 86400) & 0xffff)});
    e->cached++;
    ncached++;
}

// A counting sort by word. For points A, B, A the first pass gives A places 0 and 1 and B place 2,
// with cached turned into -1 and -2; the second pass drops each point into its word's next place.
void fts_cache_write() {
    dmsg("FTS: Writing cache...%d \n", ncached);
    if (!ncached) return;
    if (!fts.fpoint) fts_open();
    if (!fts.fwords) fts_word_open();
    // Grouped by word, in the order the words first came, each word's points in order.
    std::vector<fts_word_entry*> order;
    std::vector<int> first;
    int total = 0;
    for (const cached_point& p : cache) {
        fts_word_entry* e = p.e;
        // Already negative: this word got its place at an earlier point.
        if (e->cached <= 0) continue;
        order.push_back(e);
        first.push_back(total);
        total += e->cached;
        e->cached = -static_cast<int32_t>(order.size()); // its place, from -1
    }
    std::vector<fts_hit> points(static_cast<size_t>(total));
    std::vector<int> fill(first);
    for (const cached_point& p : cache)
        points[static_cast<size_t>(fill[static_cast<size_t>(-p.e->cached - 1)]++)] = {p.group, p.num, p.score, p.day,
                                                                                       nullptr};
    // The outer batch holds back the writes of the calls below, which open and close batches of
    // their own, until fts_write_batch_end sends them out in file order.
    fts_write_batch_begin(fts.fpoint, fts.fwords);
    for (size_t i = 0; i < order.size(); i++) {
        const int n = (i + 1 < order.size() ? first[i + 1] : total) - first[i];
        fts_cache_write_points(fts.fpoint, fts.fwords, order[i], &points[static_cast<size_t>(first[i])], n);
        // Back to zero, or the next cache would count up from a negative number and miss the
        // word's points.
        order[i]->cached = 0;
    }
    fts_write_batch_end();
    cache.clear();
    if (cache.capacity() > 65536) std::vector<cached_point>().swap(cache);
    dmsg("FTS: cache write done\n");
    ncached = 0;
}

int fts_cache_points() { return ncached; }

// Unforced, does nothing within 120 seconds of the last check. The full write-out then needs the
// items to have more than doubled (from 1000 to over 2000) or 600 seconds to have passed, so a
// young index is written often and a large one less so.
int fts_add_check_flush(int mark, int force) {
    if (mark) need_index_write = 1;
    if (!need_index_write) return 0;
    int64_t now = time_now();
    if (!force && now - check_time <= 120) return 0;
    fts_append_total();
    if (force || fts.total_items - lasti > lasti || now - lastdone > 600) {
        lastdone = now;
        // The order matters: points and words reach their files first, then the hash index that
        // refers to them, and switch.fts announces the result last.
        fts_cache_write();
        fts_flush_files();
        fts_index_write();
        need_index_write = 0;
        fts_write_text("switch.fts", stringf("Time to switch to pickup new items %d new of %d \n",
                                             fts.total_items - lasti, fts.total_items));
        dmsg("FTS: Switch scheduled\n");
        lasti = fts.total_items;
    }
    check_time = now;
    fts_background();
    return 1;
}

// With both times at 0, the next marked check goes straight to a full write-out.
void fts_add_reset() {
    uni_clear();
    need_index_write = 0;
    check_time = lastdone = 0;
    lasti = 0;
}
