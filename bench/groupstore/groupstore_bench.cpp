// Drives the group store in-process for bench/groups: creates G groups the
// way the creation form does, appends A articles (text and index record) to
// the first, reads them all back, and prints the rates and the file sizes.
//
// Usage: groupstore_bench <empty data folder> <groups> <articles>
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "lib_file.h"
#include "pair.h"
#include "vars.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One article the size of a short posting.
bool append_article(int gid, int n) {
    int num = group_additem2(gid, 0);
    if (num != n) return false;
    std::string text = "From: bench\nSubject: article " + std::to_string(n) + "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n\n";
    for (int i = 0; i < 8; i++) text += "A line of the body of a benchmark article, about fifty bytes.\n";
    std::vector<char> bf(text.begin(), text.end());
    bf.resize(text.size() + 2);
    int len = static_cast<int>(text.size()), offset = 0, bucket, slot;
    item_to_lf(bf.data(), &len);
    to_rel(num, &bucket, &slot);
    if (!item_write_data(gid, num, bucket, bf.data(), len, 1, &offset)) return false;
    idx r{};
    char from[5000], subject[5000];
    item_readhead(bf.data(), &r, from, subject);
    r.version = IDX_REC_VERSION;
    r.item = num;
    r.size = len + ITEM_ENTRY_EXTRA;
    r.offset = offset;
    r.orig = -1;
    r.thread_id = num;
    r.next_in_thread = r.prev_in_thread = -1;
    r.from_hid = 1;
    r.from_uid = 2;
    r.lines = item_num_lines(bf.data());
    return idx_write_item(gid, &r) == 1;
}

int64_t bucket_bytes(int gid, int articles, bool text) {
    int64_t total = 0;
    for (int b = 100; b <= articles / ITEM_BUCKET + 100; b++)
        total += lib_file_size(text ? file_item_itm(gid, b) : file_item_idx(gid, b));
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: groupstore_bench <empty data folder> <groups> <articles>\n");
        return 2;
    }
    int groups = atoi(argv[2]), articles = atoi(argv[3]);
    mkdir((std::string(argv[1]) + "/work").c_str(), 0700);
    ini_set_by_name("path", argv[1]);
    ini_set_by_name("domain", "localhost");
    ini_apply();
    imsg_set_enabled(0);
    vars_defaults();
    set_host_id(1);
    group_init();

    auto t0 = std::chrono::steady_clock::now();
    int first = -1;
    char err[5000];
    for (int i = 0; i < groups; i++) {
        pair* form = nullptr;
        pair_add(&form, "title", ("Bench group " + std::to_string(i)).c_str());
        int gid = group_add(form, -1, err);
        pair_free(form);
        if (gid < 1) {
            fprintf(stderr, "groupstore_bench: group %d not made: %s\n", i, err);
            return 1;
        }
        if (first < 0) first = gid;
    }
    double made = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    for (int n = 1; n <= articles; n++)
        if (!append_article(first, n)) {
            fprintf(stderr, "groupstore_bench: article %d not stored: %s\n", n, item_err());
            return 1;
        }
    double stored = seconds_since(t0);

    idx_cache_free_all(); // read back from the files, as after a start
    t0 = std::chrono::steady_clock::now();
    std::vector<char> bf(70000);
    for (int n = 1; n <= articles; n++)
        if (item_get(first, n, bf.data(), 69999) < 0) {
            fprintf(stderr, "groupstore_bench: article %d not read: %s\n", n, item_err());
            return 1;
        }
    double read = seconds_since(t0);

    printf("groups created        %d in %.3f s (%.0f/s)\n", groups, made, groups / (made > 0 ? made : 1e-9));
    printf("groups.dat            %lld bytes\n", static_cast<long long>(lib_file_size(file_root("groups.dat"))));
    printf("articles appended     %d in %.3f s (%.0f/s)\n", articles, stored, articles / (stored > 0 ? stored : 1e-9));
    printf("articles read back    %d in %.3f s (%.0f/s)\n", articles, read, articles / (read > 0 ? read : 1e-9));
    printf("item files            %lld bytes\n", static_cast<long long>(bucket_bytes(first, articles, true)));
    printf("index files           %lld bytes\n", static_cast<long long>(bucket_bytes(first, articles, false)));
    item_close();
    idx_close();
    idx_cache_free_all();
    gindex_free_all();
    return 0;
}
