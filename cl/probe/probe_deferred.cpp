// Probe command of the deferred calls, on the real loop.
#include "net/deferred.h"
#include "net/loop.h"
#include "net/ticks.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>

namespace {

bool soon_done = false;

// Prints each entry's name with the tick it ran on.
void Stamp(void* data) { std::printf("%s %d\n", static_cast<const char*>(data), cl::TLogin::TickCount()); }
void StampKeyed(void* data, std::int32_t*) { Stamp(data); }

struct Soon {
    void Say(int n) {
        std::printf("soon%d\n", n);
        if (n == 1) cl::TLogin::MakeCallSoonDo(&Soon::Say, this, 3, __FILE__, __LINE__);
        if (n == 3) soon_done = true;
    }
};
Soon soon;

// A, the last entry, hands over to the MakeCallSoon queue.
void Last(void* data) {
    Stamp(data);
    cl::TLogin::MakeCallSoonDo(&Soon::Say, &soon, 1, __FILE__, __LINE__);
    cl::TLogin::MakeCallSoonDo(&Soon::Say, &soon, 2, __FILE__, __LINE__);
}

// callme: entries A (3 s), B (0 s), C and D (1 s), E (2 s, cancelled), each
// printed with its tick; then soon1, soon2 and soon3 (queued by soon1).
int probe_callme(int, char**) {
    static int argc = 1;
    static char name[] = "mivra-probe";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    static char a[] = "A", b[] = "B", c[] = "C", d[] = "D", e[] = "E";
    static std::int32_t key = 1;
    cl::TLogin::CallMeInit();
    cl::TLogin::PendingCallsInit();
    cl::CallMeIn2(Last, a, 3);
    cl::CallMeIn(StampKeyed, b, 0, nullptr);
    cl::CallMeIn(StampKeyed, c, 1, &key);
    cl::CallMeIn2(Stamp, d, 1);
    cl::CallMeIn(StampKeyed, e, 2, &key);
    bool cancelled = cl::CallMeCancel(StampKeyed, e, &key);
    std::fflush(stdout);
    bool ok = cl::net::loop().run_until([] { return soon_done; }, 8000);
    std::fflush(stdout);
    cl::TLogin::PendingCallsDestroy();
    cl::TLogin::CallMeDestroy();
    return ok && cancelled ? 0 : 1;
}

}  // namespace

PROBE_COMMAND("callme", "callme", probe_callme);
