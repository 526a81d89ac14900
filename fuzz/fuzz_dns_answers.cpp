// Answer lines of the name-lookup helper as the server reads them: a few
// lookups are queued (a sink takes the request lines in place of the helper,
// so no process is started), then the input arrives as the helper's answer
// bytes in pieces, then the deadlines pass. Every lookup is called back
// exactly once, whatever the lines say.
#include "dns2.h"
#include "support.h"
#include "timer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

int64_t fake_secs = 1000000;
int64_t fake_clock() { return fake_secs; }

int calls[64];

void record(int requester, const char*, const char* address) {
    if (requester < 0 || requester >= 64 || !address) abort();
    calls[requester]++;
}

int take_line(const char*) { return 1; }

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz::data_dir();
    time_set_system_clock_hook(fake_clock);
    gethostbyname_set_sink(take_line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    if (size < 2) return 0;
    int lookups = data[0] % 41;
    int step = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    // At most 256 reads: every read is traced, and small inputs cut lines at every place anyway.
    step = std::max(step, static_cast<int>(size / 256) + 1);
    gethostbyname_cache_free_all();
    if (gethostbyname_init() != 1) abort();
    int queued = 0;
    for (int i = 0; i < lookups; i++) {
        calls[i] = 0;
        if (gethostbyname_non_blocking(i, "h" + std::to_string(i) + ".invalid", record)) queued++;
        else abort(); // nothing is pending yet beyond the 40 allowed
    }
    for (size_t at = 0; at < size; at += static_cast<size_t>(step)) {
        size_t n = size - at < static_cast<size_t>(step) ? size - at : static_cast<size_t>(step);
        gethostbyname_receive(reinterpret_cast<const char*>(data) + at, static_cast<int>(n));
    }
    fake_secs += 11; // past every deadline
    gethostbyname_poll(0);
    for (int i = 0; i < queued; i++)
        if (calls[i] != 1) abort(); // each lookup is answered once: by a line, or by its deadline
    for (int i = 0; i < queued; i++) gethostbyname_non_blocking_cache_lookup(("h" + std::to_string(i) + ".invalid").c_str());
    fake_secs += 3600;
    gethostbyname_cache_free_expired();
    return 0;
}
