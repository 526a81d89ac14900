// Posts articles for bench/forum into a group of a server's data folder
// while that server is stopped, through the same store call as a posting
// command (item_put_tof), one reply in every five to an earlier article.
// Prints "posted N in S s".
//
// Usage: forumstore_bench <data folder> <group> <articles> <poster uid>
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "user.h"
#include "vars.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: forumstore_bench <data folder> <group> <articles> <poster uid>\n");
        return 2;
    }
    const int gid = atoi(argv[2]), articles = atoi(argv[3]), uid = atoi(argv[4]);
    ini_set_by_name("path", argv[1]);
    ini_set_by_name("domain", "localhost");
    ini_apply();
    imsg_set_enabled(0);
    set_host_id(1);
    uinfo_hash_load();
    group_init();
    item_ini_loaded();
    expire_ini_reloaded();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= articles; i++) {
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = 1;
        p.from_uid = uid;
        p.reply = i % 5 == 0 ? i - 3 : 0;
        p.is_discussion = 1;
        p.moderate = 1;
        const std::string text = "From: bench\nSubject: article " + std::to_string(i) +
                                 "\n\nA line of the body of a benchmark article, about fifty bytes.\n";
        int num = group_additem(gid), retry = 0;
        if (num < 1 || !item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry)) {
            fprintf(stderr, "forumstore_bench: article %d not stored: %s\n", i, item_err());
            return 1;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("posted %d in %.3f s\n", articles, secs);
    item_close();
    idx_close();
    idx_cache_free_all();
    member_cache_free();
    gindex_free_all();
    return 0;
}
