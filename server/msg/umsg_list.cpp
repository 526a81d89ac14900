// Message lists, search and the client's status ranges over the bucket files.
#include "umsg_list.h"

#include "dir.h"
#include "emsg.h"
#include "mfile.h"
#include "mime64.h"
#include "umsg.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The slot's status over a decoded record; the broadcast store keeps each
// broadcast's type in is_read, which the slot holds only as a bit.
int fix_head(int uid, umsg* m, const char* slot) {
    const int type = m->is_read;
    const int ok = umsg_fix_head(m, slot);
    if (uid == UMSG_BROADCAST_UID) m->is_read = type;
    return ok;
}

constexpr int SLOTS_SIZE = UMSG_SLOT_SIZE * UMSG_PER_BUCKET; // 17,000

int bucket_of(int mid) { return (mid / UMSG_PER_BUCKET) * UMSG_PER_BUCKET; }

const char* slot_of(const char* slots, int mid) { return slots + UMSG_SLOT_SIZE * (mid % UMSG_PER_BUCKET); }

// The header and the 500 slots of a bucket; null when missing, short or of version 0.
FILE* open_bucket(int uid, int first_id, char* slots) {
    char path[5000];
    file_msg_dat(uid, first_id, path);
    FILE* f = umsg_open_bucket(path, "rb");
    if (!f) return nullptr;
    char head[UMSG_HEAD_SIZE + 1] = {0};
    if (fread(head, 1, UMSG_HEAD_SIZE, f) != UMSG_HEAD_SIZE || atoi(head) < 1 ||
        fread(slots, 1, SLOTS_SIZE, f) != static_cast<size_t>(SLOTS_SIZE)) {
        my_fclose(&f);
        return nullptr;
    }
    return f;
}

bool search_hit(const umsg* m, char** words, int num_words, int match_all) {
    for (int i = 0; i < num_words; i++) {
        const char* w = words[i];
        bool found = (m->from_display && strcasestr(m->from_display, w)) ||
                     (m->to_display && strcasestr(m->to_display, w)) || (m->message && strcasestr(m->message, w)) ||
                     search_match_att_names(m, w);
        if (match_all && !found) return false;
        if (!match_all && found) return true;
    }
    return match_all;
}

struct lister {
    qmalloc_pool* pool;
    umsg** list;
    int* ids;
    int count = 0;
    bool own_records() const { return list && !pool; } // separate blocks this lister frees when dropped

    umsg* decode(const char* line) const {
        if (pool) return umsg_decode_q(line, pool);
        if (list) return umsg_decode(line);
        return umsg_decode_static(line);
    }
    void drop(umsg* m) const {
        if (m && own_records()) umsg_free(m);
    }
    void add(int mid, umsg* m) {
        if (ids) ids[count] = mid;
        if (list) list[count] = m;
        count++;
    }
    void reverse(int from) {
        for (int a = from, b = count - 1; a < b; a++, b--) {
            if (ids) std::swap(ids[a], ids[b]);
            if (list) std::swap(list[a], list[b]);
        }
    }
    // Entries from one bucket in id order: a record written again lies after later ones.
    void sort_from(int from, const std::vector<int>& mids) {
        const int n = count - from;
        if (n < 2) return;
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) order[static_cast<size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return mids[static_cast<size_t>(a)] < mids[static_cast<size_t>(b)];
        });
        std::vector<umsg*> l(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            const int k = order[static_cast<size_t>(i)];
            if (ids) ids[from + i] = mids[static_cast<size_t>(k)];
            if (list) l[static_cast<size_t>(i)] = list[from + k];
        }
        if (list) std::copy(l.begin(), l.end(), list + from);
    }
    void cut(int max) {
        if (count <= max) return;
        if (own_records())
            for (int i = max; i < count; i++) umsg_free(list[i]);
        dmsg("truncating message list from %d to %d elements\n", count, max);
        count = max;
    }
};

void count_hit(const umsg* m, int* unread, int* sent, int* received, int* hits) {
    if (hits) (*hits)++;
    if (m->folder_id == 1 && sent) (*sent)++;
    if (m->folder_id == 0) {
        if (received) (*received)++;
        if (!m->is_read && unread) (*unread)++;
    }
}

} // namespace

int umsg_do_this_one(int folder_id, int folder_num, int is_read, int is_marked, int is_trash, int is_sent_reminder,
                     int want_folder, int want_user_folder, int want_trash, int unread_only, int marked_only,
                     int slot_only) {
    bool both = unread_only && marked_only;
    if (both && is_other_folder_id(folder_id)) {
        // Drafts and waiting messages count as things to act on in this view.
    } else {
        bool folder_ok;
        if (want_folder == -1) folder_ok = true;
        else if (want_folder == -2) folder_ok = folder_id == 0 || folder_id == 1;
        else if (folder_id == want_folder) folder_ok = true;
        else if (folder_id == 4 && want_folder == 0) folder_ok = slot_only || !is_sent_reminder;
        else if (folder_id == 4 && want_folder == 1) folder_ok = slot_only || is_sent_reminder;
        else folder_ok = false;
        if (!folder_ok) return 0;
        if (both) {
            if (is_read && !is_marked) return 0;
        } else {
            if (unread_only && is_read) return 0;
            if (marked_only && !is_marked) return 0;
        }
    }
    if (want_trash == 0 && is_trash) return 0;
    if (want_trash == 1 && !is_trash) return 0;
    if (want_user_folder >= 0 && folder_num != want_user_folder) return 0;
    return 1;
}

int umsg_get_search_msg_list(int* offsets, int first_id, int* ids, int list, const char* slots, int want_folder,
                             int want_user_folder, int want_trash, int unread_only, int marked_only) {
    int n = 0;
    for (int i = 0; i < UMSG_PER_BUCKET; i++) {
        const char* s = slots + UMSG_SLOT_SIZE * i;
        if (s[0] != '1') continue;
        int folder_num = (s[7] - '0') * 10 + (s[8] - '0');
        if (!umsg_do_this_one(s[9] - '0', folder_num, s[2] == '1', s[3] == '1', s[4] == '1', 0, want_folder,
                              want_user_folder, want_trash, unread_only, marked_only, 1))
            continue;
        if (!list) return 1;
        if (ids) ids[n] = first_id + i;
        if (offsets) offsets[n] = atoi(s + 22);
        n++;
    }
    return n;
}

int search_match_att_names(const umsg* m, const char* word) {
    for (int i = 0; i < m->num_attachments && i < UMSG_MAX_ATT; i++)
        if (m->att_name[i] && strcasestr(m->att_name[i], word)) return 1;
    return 0;
}

int umsg_get_list(qmalloc_pool* pool, int uid, int want_folder, int want_user_folder, int want_trash,
                  int unread_only, int marked_only, int start_id, umsg** list, int* ids, int max, int* num_unread,
                  int* num_sent, int* num_received, int* num_hits, int* num_with_att, char** words, int num_words,
                  int match_all, const char* search_text, int one_bucket, int page_start, int page_size) {
    auto began = std::chrono::steady_clock::now();
    for (int* c : {num_unread, num_sent, num_received, num_hits, num_with_att})
        if (c) *c = 0;
    const umsg_summary* s = umsg_get_summary(uid);
    const int last_mid = s->last_mid;
    const int first = umsg_summary_first_mid(s);
    if (last_mid <= 0 || max <= 0) return 0;
    const bool newest = start_id == -1;
    if (!search_text) search_text = "";
    if (!words) num_words = 0;
    const bool quick = page_start >= 0 && !num_words && !*search_text;
    const int start = newest ? last_mid : (start_id > first ? start_id : first);
    const int limit = newest ? max + UMSG_PER_BUCKET : max; // entries read from one bucket at most

    lister out{pool, list, ids};
    std::vector<char> slots(SLOTS_SIZE);
    std::vector<int> q_ids(UMSG_PER_BUCKET), q_offsets(UMSG_PER_BUCKET);
    std::string line;
    std::vector<int> bucket_mids; // ids of this bucket's entries, in file order
    int position = 0; // quick paging: entries counted so far
    for (int id = start; id <= last_mid && id >= first - UMSG_PER_BUCKET && id >= 0 && out.count < max;
         id = newest ? bucket_of(id) - 1 : bucket_of(id) + UMSG_PER_BUCKET) {
        const int b = bucket_of(id);
        FILE* f = open_bucket(uid, b, slots.data());
        if (!f) {
            if (one_bucket) break;
            continue;
        }
        int n = umsg_get_search_msg_list(q_offsets.data(), b, q_ids.data(), quick, slots.data(), want_folder,
                                         want_user_folder, want_trash, unread_only, marked_only);
        if (!n) {
            my_fclose(&f);
            if (one_bucket) break;
            continue;
        }
        const int bucket_from = out.count;
        if (quick) {
            for (int j = 0; j < n && out.count < limit; j++) {
                const int mid = q_ids[j];
                if (!newest && mid < start) continue;
                const char* slot = slot_of(slots.data(), mid);
                // Newest first, the page counts back from the newest message.
                int pos = newest ? position + (n - 1 - j) : position++;
                umsg* m = nullptr;
                if (pos >= page_start && pos < page_start + page_size && fseek(f, q_offsets[j], SEEK_SET) == 0 &&
                    umsg_read_line(f, line))
                    m = out.decode(line.c_str());
                if (m && m->mid != mid) {
                    out.drop(m);
                    m = nullptr;
                }
                umsg head{};
                umsg* st = m ? m : &head;
                fix_head(uid, st, slot);
                st->num_attachments = m ? m->num_attachments : slot[1] - '0';
                count_hit(st, num_unread, num_sent, num_received, num_hits);
                if (m && !umsg_do_this_one(m->folder_id, m->folder_num, m->is_read, m->is_marked, m->is_trash,
                                           m->is_sent_reminder, want_folder, want_user_folder, want_trash,
                                           unread_only, marked_only, 0)) {
                    out.drop(m);
                    continue;
                }
                if (st->num_attachments > 0 && num_with_att) (*num_with_att)++;
                out.add(mid, m);
            }
            if (newest) position += n;
        } else {
            bucket_mids.clear();
            long at = UMSG_RECORDS_AT;
            if (!newest && bucket_of(start) == b) {
                // The lowest record offset of the ids from the start on: a
                // record written again lies after the ones that followed it.
                long lowest = -1;
                for (int mid = start; mid < b + UMSG_PER_BUCKET; mid++) {
                    const char* slot = slot_of(slots.data(), mid);
                    long o = slot[0] == '1' ? atol(slot + 22) : -1;
                    if (o >= UMSG_RECORDS_AT && (lowest < 0 || o < lowest)) lowest = o;
                }
                if (lowest > 0) at = lowest;
            }
            if (fseek(f, at, SEEK_SET) != 0) at = -1;
            while (at >= 0 && out.count < limit) {
                const long line_at = ftell(f);
                if (!umsg_read_line(f, line)) break;
                umsg* m = out.decode(line.c_str());
                if (!m) continue;
                const int mid = m->mid;
                const char* slot = slot_of(slots.data(), mid);
                // A removed message, one of another bucket, or a line a later one replaced.
                if (bucket_of(mid) != b || (!newest && mid < start) || !fix_head(uid, m, slot) ||
                    atol(slot + 22) != line_at) {
                    out.drop(m);
                    continue;
                }
                const char* names = m->folder_id == 0 ? m->from_display : m->to_display;
                if (*search_text && !strcasestr(names ? names : "", search_text)) {
                    out.drop(m);
                    continue;
                }
                if (num_words && !search_hit(m, words, num_words, match_all)) {
                    out.drop(m);
                    continue;
                }
                count_hit(m, num_unread, num_sent, num_received, num_hits);
                if (!umsg_do_this_one(m->folder_id, m->folder_num, m->is_read, m->is_marked, m->is_trash,
                                      m->is_sent_reminder, want_folder, want_user_folder, want_trash, unread_only,
                                      marked_only, 0)) {
                    out.drop(m);
                    continue;
                }
                if (m->num_attachments > 0 && num_with_att) (*num_with_att)++;
                out.add(mid, list ? m : nullptr);
                bucket_mids.push_back(mid);
            }
            out.sort_from(bucket_from, bucket_mids);
        }
        my_fclose(&f);
        if (newest) {
            out.reverse(bucket_from);
            out.cut(max);
        }
        if (one_bucket) break;
    }
    if (newest) out.reverse(0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    dmsg("umsg_get_list(%d) %d entries in %d ms\n", uid, out.count, static_cast<int>(ms));
    return out.count;
}

umsg* umsg_read_next(int uid, int* mid, int unread_only) {
    umsg* list[1 + UMSG_PER_BUCKET];
    int n = umsg_get_list(nullptr, uid, -1, -1, 0, unread_only, 0, *mid > 0 ? *mid : 0, list, nullptr, 1, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, "", 0, -1, 0);
    if (n < 1) return nullptr;
    *mid = list[0]->mid;
    return list[0];
}

umsg* umsg_read_last(int uid) {
    umsg* list[1 + UMSG_PER_BUCKET];
    int n = umsg_get_list(nullptr, uid, -1, -1, -1, 0, 0, -1, list, nullptr, 1, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, 0, 0, "", 0, -1, 0);
    return n > 0 ? list[n - 1] : nullptr;
}

int umsg_give_message_status(int uid, const char* status_word, const char* removed_word, print_fn out, printf_fn pr,
                             int first, int last, int modified_after) {
    const umsg_summary* s = umsg_get_summary(uid);
    if (s->last_modified <= modified_after) return 1;
    // Copied: reading buckets must not depend on the shared summary staying put.
    std::vector<int> times(s->mod_times, s->mod_times + (s->mod_times ? s->num_buckets : 0));
    if (first < 0) first = 0;
    std::vector<char> slots(SLOTS_SIZE);
    std::vector<unsigned char> entries;
    char line[4491];
    for (int b = bucket_of(first); b <= last && b >= 0; b += UMSG_PER_BUCKET) {
        const int lo = first > b ? first : b;
        const int hi = last < b + UMSG_PER_BUCKET - 1 ? last : b + UMSG_PER_BUCKET - 1;
        const size_t index = static_cast<size_t>(b / UMSG_PER_BUCKET);
        if (index >= times.size() || times[index] <= modified_after) continue;
        char path[5000];
        file_msg_dat(uid, b, path);
        if (!lib_exists(path) || umsg_bucket_unwritten(path)) {
            pr("%s %d %d\r\n", removed_word, lo, hi);
            continue;
        }
        FILE* f = open_bucket(uid, b, slots.data());
        if (!f) continue;
        my_fclose(&f);
        entries.clear();
        for (int mid = lo; mid <= hi; mid++) {
            const char* slot = slot_of(slots.data(), mid);
            unsigned flags = (slot[0] == '1' ? 1u : 0u) | (slot[2] == '1' ? 2u : 0u) | (slot[3] == '1' ? 4u : 0u) |
                             (slot[4] == '1' ? 8u : 0u) | (slot[5] == '1' ? 16u : 0u);
            uint32_t t = static_cast<uint32_t>(strtoul(slot + 11, nullptr, 10));
            entries.push_back(static_cast<unsigned char>(flags));
            for (int k = 0; k < 4; k++) entries.push_back(static_cast<unsigned char>(t >> (8 * k)));
        }
        pr("%s %d %d ", status_word, lo, hi);
        base64_encode4(entries.data(), static_cast<int>(entries.size()), out, line, 4490);
    }
    return 1;
}
