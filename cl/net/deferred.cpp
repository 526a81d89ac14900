// The CallMe list and the MakeCallSoon queue (see deferred.h).
#include "net/deferred.h"

#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "net/loop.h"
#include "net/ticks.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cl {

namespace {

// One scheduled call, with either keyed or plain set. remaining counts timer ticks of half a
// second, not seconds. key is a borrowed pointer that is handed to the callback and may be read by
// CallMeCancel3, so the integer behind it has to outlive the entry.
struct call_me {
    std::int32_t remaining = 0;
    CallMeKeyed keyed = nullptr;
    void* keyed_data = nullptr;
    CallMePlain plain = nullptr;
    void* plain_data = nullptr;
    std::int32_t* key = nullptr;
};

// Kept sorted by remaining, soonest first; the countdown lowers every entry alike and so keeps the
// order.
std::vector<call_me> call_mes;
std::unique_ptr<net::LoopTimer> callme_timer;

void Schedule(const call_me& e) {
    // Passing equal entries keeps calls due on the same tick in the order they were scheduled: a
    // new 4 in 2, 4, 4, 6 goes in at index 3.
    std::size_t at = 0;
    while (at < call_mes.size() && call_mes[at].remaining <= e.remaining) at++;
    call_mes.insert(call_mes.begin() + static_cast<std::ptrdiff_t>(at), e);
}

// Removes every entry that matches; the count removed.
template <typename Match>
int Remove(Match match, const char* length_line) {
    int n = 0;
    // After an erase the index stays, because the next entry has moved into that place; stepping
    // on would skip it.
    for (std::size_t i = 0; i < call_mes.size();) {
        if (match(call_mes[i])) {
            LogDebug("Removing the CallMe %d\n", static_cast<int>(i));
            call_mes.erase(call_mes.begin() + static_cast<std::ptrdiff_t>(i));
            LogDebug(length_line, static_cast<int>(call_mes.size()));
            n++;
        } else {
            i++;
        }
    }
    return n;
}

// The MakeCallSoon queue with its busy flag and timer.
std::vector<CallMeSoonStruct> soon_queue;
std::atomic<bool> soon_busy{false};
std::unique_ptr<net::LoopTimer> soon_timer;
std::function<void()> send_queue_step;

// Takes the busy flag; finding it set is a re-entry fault: logged, never waited on.
bool TakeBusy(const char* where) {
    // The exchange tests and sets in one step. Whoever gets true must clear the flag again;
    // whoever gets false must leave it alone, as it belongs to the holder.
    if (!soon_busy.exchange(true)) return true;
    LogError("%s found the MakeCallSoon queue busy (re-entered)", where);
    return false;
}

void StartSoonTimer() {
    // The timer is made on first use, so calls may be queued before PendingCallsInit has been
    // called.
    if (!soon_timer) TLogin::PendingCallsInit();
    soon_timer->start();
}

}  // namespace

void CallMeIn(CallMeKeyed callback, void* data, int seconds, std::int32_t* key) {
    CL_FN("CallMeIn");
    call_me e;
    // The timer ticks every 500 ms, so 3 seconds become 6 ticks. The first tick may come at once,
    // which can make the wait up to half a second shorter; 0 seconds means the next tick.
    e.remaining = 2 * seconds;
    e.keyed = callback;
    e.keyed_data = data;
    e.key = key;
    Schedule(e);
}

void CallMeIn2(CallMePlain callback, void* data, int seconds) {
    CL_FN("CallMeIn2");
    call_me e;
    e.remaining = 2 * seconds;
    e.plain = callback;
    e.plain_data = data;
    Schedule(e);
}

// Keys are compared by address, not by value. Every matching entry goes, and true means at least
// one did.
bool CallMeCancel(CallMeKeyed callback, void* data, std::int32_t* key) {
    CL_FN("CallMeCancel");
    return Remove(
               [&](const call_me& e) {
                   return e.keyed && e.keyed == callback && e.keyed_data == data && e.key == key;
               },
               "x1call_mes.Length=%d") > 0;
}

void CallMeCancel2(CallMePlain callback, void* data) {
    CL_FN("CallMeCancel2");
    Remove([&](const call_me& e) { return e.plain && e.plain == callback && e.plain_data == data; },
           "x3call_mes.Length=%d");
}

void CallMeCancel3(CallMeKeyed callback, void* data, std::int32_t key_value) {
    CL_FN("CallMeCancel3");
    Remove(
        [&](const call_me& e) {
            // Compares the integer's present value, not the one it had when scheduled; entries
            // without a key never match.
            return e.keyed && e.keyed == callback && e.keyed_data == data && e.key && *e.key == key_value;
        },
        "x4call_mes.Length=%d");
}

// Exceptions end here, so one failing call neither stops the calls after it nor escapes into the
// event loop.
void RunReported(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        HandleException(nullptr, e, "deferred call", false);
    } catch (...) {
        HandleException(nullptr, std::runtime_error("unknown exception"), "deferred call", false);
    }
}

int CallMeCount() { return static_cast<int>(call_mes.size()); }

void SetSendQueueStep(std::function<void()> step) { send_queue_step = std::move(step); }

namespace TLogin {

void CallMeInit() {
    CL_FN("TLogin::CallMeInit");
    // Calls scheduled before this point are dropped, so it has to run before the first CallMeIn
    // that matters.
    call_mes.clear();
    callme_timer = net::loop().make_timer([]() { CallMeTime(); });
    callme_timer->set_interval(500);
    callme_timer->start();
}

void CallMeDestroy() {
    CL_FN("TLogin::CallMeDestroy");
    call_mes.clear();
    if (callme_timer) callme_timer->stop();
    callme_timer.reset();
}

void CallMeTime() {
    CL_FN("TLogin::CallMeTime");
    LogDebug("CallMeTime.1");
    // Runs before the countdown, so an entry scheduled by TickWork loses its first tick right
    // away.
    RunReported([]() { TickWork(); });
    for (call_me& e : call_mes) e.remaining--;
    for (std::size_t i = 0; i < call_mes.size();) {
        if (call_mes[i].remaining > 0) {
            i++;
            continue;
        }
        LogInfo("CallMe calling back %d", static_cast<int>(i));
        // Copied and erased before the call, because the callback may schedule or cancel entries
        // and so move the vector's contents. A callback that cancels itself finds nothing left to
        // remove.
        call_me e = call_mes[i];
        call_mes.erase(call_mes.begin() + static_cast<std::ptrdiff_t>(i));
        RunReported([&]() {
            if (e.keyed)
                e.keyed(e.keyed_data, e.key);
            else if (e.plain)
                e.plain(e.plain_data);
        });
        // The callback may have changed the list, so the index no longer means anything and the
        // search starts over. An entry it added with 0 seconds still runs in this pass.
        i = 0;
    }
    LogDebug("CallMeTime.done");
}

void PendingCallsInit() {
    CL_FN("TLogin::PendingCallsInit");
    soon_timer = net::loop().make_timer([]() { PendingCallsTimerCall(); });
    // The timer is only prepared here; queuing a call starts it.
    soon_timer->set_interval(1);
}

void PendingCallsDestroy() {
    CL_FN("TLogin::PendingCallsDestroy");
    if (soon_timer) soon_timer->stop();
    soon_timer.reset();
    // Calls still waiting are dropped without being run.
    soon_queue.clear();
}

void MakeCallSoonGeneral(CallMeSoonStruct entry, const char* source, int line) {
    CL_FN("TLogin::MakeCallSoonGeneral");
    LogDebug("MakeCallSoonGeneral(%s,%d)", source ? source : "", line);
    if (!TakeBusy("MakeCallSoonGeneral")) {
        // Not lost: queued from the loop once the holder is done.
        auto held = std::make_shared<CallMeSoonStruct>(std::move(entry));
        net::loop().post([held]() { MakeCallSoonGeneral(std::move(*held), "posted", 0); });
        return;
    }
    soon_queue.push_back(std::move(entry));
    StartSoonTimer();
    soon_busy.store(false);
}

void MakeCallbackSoonDo(SoonRequestCallback callback, void* context, const std::string& header,
                        const std::string& body, const char* source, int line) {
    CallMeSoonStruct e;
    e.callback = callback;
    e.context = context;
    e.header = header;
    e.body = body;
    MakeCallSoonGeneral(std::move(e), source, line);
}

void MakeCallSoonRun(std::function<void()> call, const char* source, int line) {
    CallMeSoonStruct e;
    e.run = std::move(call);
    MakeCallSoonGeneral(std::move(e), source, line);
}

// Removes the first matching method call only; entries queued with a callback or a function cannot
// be cancelled here. False means not found or queue busy, and calls already taken into a running
// batch are out of reach.
bool MakeCallSoonCancel(const SoonMethod& call) {
    CL_FN("TLogin::MakeCallSoonCancel");
    if (!TakeBusy("MakeCallSoonCancel")) return false;
    bool found = false;
    for (auto it = soon_queue.begin(); it != soon_queue.end(); ++it)
        if (it->method.invoke && it->method == call) {
            soon_queue.erase(it);
            found = true;
            break;
        }
    soon_busy.store(false);
    return found;
}

void PendingCallsTimerCall() {
    CL_FN("TLogin::PendingCallsTimerCall");
    LogDebug("PendingCallsTimerCall");
    // A busy queue stays for the next event (the timer keeps running).
    if (!TakeBusy("PendingCallsTimerCall")) return;
    std::vector<CallMeSoonStruct> batch;
    // The batch is taken out and the flag released before any call runs, so the calls may queue
    // more. Those land in the emptied queue, restart the timer stopped below and wait for its next
    // event.
    batch.swap(soon_queue);
    if (soon_timer) soon_timer->stop();
    soon_busy.store(false);
    // Goes ahead of the batch, and under RunReported, so that its failure does not keep the queued
    // calls from running.
    if (send_queue_step) RunReported(send_queue_step);
    for (const CallMeSoonStruct& e : batch)
        RunReported([&]() {
            if (e.method.invoke)
                e.method.invoke(e.method);
            else if (e.callback)
                e.callback(e.context, e.header, e.body);
            else if (e.run)
                e.run();
        });
}

// Counts waiting calls only; a batch being run has already left the queue.
int PendingCallsCount() { return static_cast<int>(soon_queue.size()); }

bool PendingCallsTimerRunning() { return soon_timer && soon_timer->running(); }

}  // namespace TLogin

}  // namespace cl
