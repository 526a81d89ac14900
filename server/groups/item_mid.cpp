// The Message-ID and subject index of a group's articles, so that a
// duplicate check, a References lookup or subject threading finds its
// article without reading every record of the group.
//
// The file "mids.idx" of the group folder holds one line per stored article,
// "num TAB Message-ID TAB subject" as the record keeps them, appended as
// records are written. A line may name an article since deleted, cut back
// or rewritten: every hit is checked against the record, so the file only
// ever narrows the search. Articles above the highest number in the file
// (a stop before their line was written) are read from their records when
// the file is loaded; a missing or damaged file is rebuilt from all records.
#include "item.h"

#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "lang.h"
#include "lib.h"
#include "mfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* MIDS_FILE = "mids.idx";
constexpr size_t MOST_GROUPS = 64; // groups whose index is held in memory
constexpr int READ_CHUNK = 1000;   // records read at a time when catching up

struct group_mids {
    std::unordered_map<std::string, std::vector<int>> by_mid;     // lowercased Message-ID
    std::unordered_map<std::string, std::vector<int>> by_subject; // subject without its "Re:"
    int covered = 0;  // highest article number in the file
    long used = 0;
    FILE* f = nullptr; // open for appending; null when the file could not be written
};
std::unordered_map<int, group_mids> groups;
long use_count = 0;

std::string lower(const char* s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// Kept in rising order, so that the newest is found first from the back.
void put_in(std::vector<int>& nums, int num) {
    if (nums.empty() || nums.back() < num) {
        nums.push_back(num);
        return;
    }
    auto at = std::lower_bound(nums.begin(), nums.end(), num);
    if (at == nums.end() || *at != num) nums.insert(at, num);
}

void add(group_mids& g, int num, const char* mid, const char* subject) {
    if (mid[0]) put_in(g.by_mid[lower(mid)], num);
    const char* s = item_skip_re(subject);
    if (s[0]) put_in(g.by_subject[s], num);
    if (num > g.covered) g.covered = num;
}

std::string line_of(int num, const char* mid, const char* subject) {
    return std::to_string(num) + "\t" + mid + "\t" + subject + "\n";
}

void close_file(group_mids& g) {
    if (g.f) my_fclose(&g.f);
}

// A line that could not be written leaves the file short of an article
// below its highest number: the file goes, and the next load rebuilds it.
void append(int gid, group_mids& g, const std::string& line) {
    if (!g.f) return;
    if (my_fwrite(line.data(), 1, line.size(), g.f) == line.size() && fflush(g.f) == 0) return;
    emsg("Could not write the Message-ID index of group %d (%s); it is built again\n", gid, strerror(errno));
    close_file(g);
    my_remove(file_group(gid, MIDS_FILE));
}

// Reads the file's lines; false when it is missing or damaged. A last line
// cut short by a stop is dropped. Lines of expired articles (below min) are
// left out, and the file is written again without them once they are the
// greater part of it.
bool read_file(const char* path, group_mids& g, int min) {
    FILE* f = my_fopen(path, "rb");
    if (!f) return false;
    std::string data;
    char bf[65536];
    size_t n;
    while ((n = fread(bf, 1, sizeof bf, f)) > 0) data.append(bf, n);
    const bool ok = !ferror(f);
    my_fclose(&f);
    if (!ok) return false;
    size_t whole = data.rfind('\n');
    whole = whole == std::string::npos ? 0 : whole + 1;
    if (whole < data.size() && truncate(path, static_cast<off_t>(whole)) != 0) return false;
    std::string kept;
    size_t dropped = 0;
    for (size_t at = 0; at < whole;) {
        const size_t end = data.find('\n', at);
        std::string line = data.substr(at, end - at);
        at = end + 1;
        const size_t t1 = line.find('\t');
        const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        const int num = atoi(line.c_str());
        if (t2 == std::string::npos || num < 1) return false;
        if (num < min) {
            dropped++;
            if (num > g.covered) g.covered = num;
            continue;
        }
        kept += line + "\n";
        line[t1] = line[t2] = 0;
        add(g, num, line.c_str() + t1 + 1, line.c_str() + t2 + 1);
    }
    if (dropped > 0 && dropped * 2 > static_cast<size_t>(std::count(data.begin(), data.end(), '\n'))) {
        const std::string fresh = std::string(path) + ".new";
        FILE* out = my_fopen(fresh.c_str(), "wb");
        bool ok = out && my_fwrite(kept.data(), 1, kept.size(), out) == kept.size();
        if (out) ok = my_fclose(&out) == 0 && ok;
        // Not put in place, the longer file serves as well.
        if (!ok || my_rename(fresh.c_str(), path) != 0) my_remove(fresh.c_str());
    }
    return true;
}

// The records from first to last, added and written to the file.
void catch_up(int gid, group_mids& g, int first, int last) {
    std::string lines;
    char from[ITEM_FROMSUBJ], subject[ITEM_FROMSUBJ], mid[ITEM_FROMSUBJ];
    for (int at = first; at <= last; at += READ_CHUNK) {
        const int to = at + READ_CHUNK - 1 < last ? at + READ_CHUNK - 1 : last;
        idx* rs = idx_read_items(nullptr, gid, at, to);
        if (!rs) return;
        for (int i = 0; i <= to - at; i++) {
            const idx& r = rs[i];
            if (r.version != IDX_REC_VERSION || r.size < 1 || r.item != at + i) continue;
            item_split_fromsubmid(r.fromsubj, from, subject, mid);
            add(g, r.item, mid, subject);
            lines += line_of(r.item, mid, subject);
        }
        d_free(rs);
    }
    if (!lines.empty()) append(gid, g, lines);
}

void evict_one() {
    auto oldest = groups.begin();
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
    close_file(oldest->second);
    groups.erase(oldest);
}

// The group's index, loaded (and brought up to the group's newest article) when needed.
group_mids* load(int gid) {
    auto it = groups.find(gid);
    if (it != groups.end()) {
        it->second.used = ++use_count;
        return &it->second;
    }
    int min = 0, max = 0, tot = 0;
    if (!group_getrange(host_id(), gid, &min, &max, &tot)) return nullptr;
    if (groups.size() >= MOST_GROUPS) evict_one();
    group_mids& g = groups[gid];
    g.used = ++use_count;
    char path[5000];
    ncpy(path, file_group(gid, MIDS_FILE), sizeof path - 1);
    if (!read_file(path, g, min)) {
        if (lib_exists(path)) wmsg("The Message-ID index %s is damaged; it is built again\n", file_shown(path));
        g = group_mids{};
        g.used = use_count;
        my_remove(path);
    }
    lib_mkdir(path); // a group without articles has no folder yet
    g.f = my_fopen(path, "ab");
    if (!g.f) emsg("Could not open the Message-ID index %s (%s)\n", file_shown(path), strerror(errno));
    const int first = g.covered + 1 > min ? g.covered + 1 : min;
    if (first <= max) catch_up(gid, g, first < 1 ? 1 : first, max);
    return &g;
}

// The newest live article among nums whose record still matches; stale
// numbers above it are dropped from the list.
template <typename match_fn>
int newest_match(int gid, std::vector<int>& nums, match_fn match) {
    char from[ITEM_FROMSUBJ], subject[ITEM_FROMSUBJ], mid[ITEM_FROMSUBJ];
    while (!nums.empty()) {
        const int n = nums.back();
        if (const idx* r = idx_read_item(gid, n)) {
            item_split_fromsubmid(r->fromsubj, from, subject, mid);
            if (match(mid, subject)) return n;
        }
        nums.pop_back();
    }
    return -1;
}

} // namespace

const char* item_skip_re(const char* s) {
    const char* re = lang_get("Re:");
    int n = static_cast<int>(strlen(re));
    if (n && strnicmp(s, re, n) == 0) {
        s += n;
        if (*s == ' ') s++;
    }
    return s;
}

int item_mid_find(int gid, const char* mid) {
    group_mids* g = load(gid);
    if (!g) return -1;
    auto it = g->by_mid.find(lower(mid));
    if (it == g->by_mid.end()) return -1;
    const int n = newest_match(gid, it->second, [&](const char* m, const char*) { return m[0] && !stricmp(m, mid); });
    if (it->second.empty()) g->by_mid.erase(it);
    return n;
}

int item_subject_find(int gid, const char* subject) {
    group_mids* g = load(gid);
    if (!g) return -1;
    auto it = g->by_subject.find(subject);
    if (it == g->by_subject.end()) return -1;
    const int n = newest_match(gid, it->second, [&](const char*, const char* s) {
        s = item_skip_re(s);
        return s[0] && !strcmp(s, subject);
    });
    if (it->second.empty()) g->by_subject.erase(it);
    return n;
}

void item_mid_note(int gid, const idx* was, const idx* r) {
    if (r->version != IDX_REC_VERSION || r->size < 1 || r->item < 1) return;
    char from[ITEM_FROMSUBJ], subject[ITEM_FROMSUBJ], mid[ITEM_FROMSUBJ];
    item_split_fromsubmid(r->fromsubj, from, subject, mid);
    // A record written again with the same header values (a vote, a thread link) adds nothing.
    if (was && was->version == IDX_REC_VERSION && was->size >= 1 && !strcmp(was->fromsubj, r->fromsubj)) return;
    auto it = groups.find(gid);
    if (it != groups.end()) {
        add(it->second, r->item, mid, subject);
        append(gid, it->second, line_of(r->item, mid, subject));
        return;
    }
    // Not held: the line goes to the file when there is one; a group without
    // one builds it from the records when it is first asked.
    const char* path = file_group(gid, MIDS_FILE);
    struct stat st;
    if (stat(path, &st) != 0) return;
    FILE* f = my_fopen(path, "ab");
    const std::string line = line_of(r->item, mid, subject);
    bool ok = f && my_fwrite(line.data(), 1, line.size(), f) == line.size();
    if (f) ok = my_fclose(&f) == 0 && ok;
    if (!ok) {
        emsg("Could not write the Message-ID index of group %d (%s); it is built again\n", gid, strerror(errno));
        my_remove(path);
    }
}

void item_mid_forget(int gid) {
    auto it = groups.find(gid);
    if (it != groups.end()) {
        close_file(it->second);
        groups.erase(it);
    }
    my_remove(file_group(gid, MIDS_FILE));
}

void item_mid_free_all() {
    for (auto& [gid, g] : groups) close_file(g);
    groups.clear();
}
