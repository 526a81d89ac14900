/*
 * Both figures start from quota_used in the user's summary; the second also opens the bucket files
 * and takes off 17009 bytes for each whose header shows version 1 or higher.
 */
#include "umsg.h"

#include "mfile.h"

#include <cstdlib>

int64_t user_get_quota_used(int uid) { return umsg_get_summary(uid)->quota_used; }

int64_t user_get_messages_bytes(int uid) {
    const umsg_summary* s = umsg_get_summary(uid);
    int64_t bytes = s->quota_used;
    // Steps through the first id of each bucket: a last_mid of 1200 gives 0, 500 and 1000.
    for (int first = 0; first <= s->last_mid; first += UMSG_PER_BUCKET) {
        char path[5000];
        file_msg_dat(uid, first, path);
        FILE* f = umsg_open_bucket(path, "rb");
        if (!f) continue;
        // A bucket made ahead (version 0) is charged only with its first message.
        char head[UMSG_HEAD_SIZE + 1] = {0};
        if (fread(head, 1, UMSG_HEAD_SIZE, f) == UMSG_HEAD_SIZE && atoi(head) >= 1) bytes -= UMSG_RECORDS_AT;
        my_fclose(&f);
    }
    return bytes < 0 ? 0 : bytes;
}
