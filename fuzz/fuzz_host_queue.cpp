// The queue file of commands waiting for another host: the input as
// work/host_tell_<hid>.dat (or, by the first byte, as the copy an interrupted
// save leaves), loaded at start-up, one command queued on top, saved and
// loaded again. What came back must be what was queued: every entry, in
// order, with its command, data and time.
#include "host_queue.h"
#include "hosts.h"
#include "lib_file.h"
#include "support.h"

#include <cstdlib>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int HID = 7;

using entry = std::tuple<std::string, std::string, int64_t>;

// The queue's entries that cannot expire between two loads of one input.
std::vector<entry> entries(int64_t bound) {
    std::vector<entry> out;
    const host_tell_queue* q = host_must_tell_get_index(HID, 0);
    int n = 0;
    for (const host_tell_entry* e = q ? q->head : nullptr; e; e = e->next, n++) {
        if (e->request_id) abort(); // nothing is in flight after a load
        if (e->time >= bound) out.emplace_back(e->cmd, e->data, e->time);
    }
    if (q && n != q->count) abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memory_data_dir();
    static const bool known = hosts_set(HID, "peer.example", "192.0.2.7", 8132, "/kestrum", "", 0);
    if (!known) abort();
    lib_file_new::set_sync(false); // the files live for one input: syncing them only slows the run
    if (!size) return 0;
    const std::string dat = hosts_must_tell_file(HID), old = hosts_must_tell_file_old(HID);
    unlink(dat.c_str());
    unlink(old.c_str());
    fuzz::write_bytes(data[0] & 1 ? old : dat, data + 1, size - 1);

    hosts_must_tell_init();
    const int64_t bound = hosts_must_tell_expire_time() + 60;
    std::vector<entry> want = entries(bound);
    const host_tell_queue* q = host_must_tell_get_index(HID, 0);
    const bool room = !q || q->count < hosts_must_tell_max_entries;
    // Any characters in the data; never sent, as no send pass runs.
    hosts_must_tell(HID, "remote_subscribe2", "gid=1&uid=2:\r\n\\c|x", 0);
    q = host_must_tell_get_index(HID, 0);
    if (room) {
        if (!q || !q->tail) abort();
        want.emplace_back(q->tail->cmd, q->tail->data, q->tail->time);
    }
    hosts_must_tell_free(); // saves
    hosts_must_tell_init();
    if (entries(bound) != want) abort();
    hosts_must_tell_free();
    unlink(dat.c_str());
    unlink(old.c_str());
    return 0;
}
