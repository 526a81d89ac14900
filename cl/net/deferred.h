// The client's two schedulers of deferred work, owned by the login window
// and run on the loop port (net/loop.h), so that the fake loop drives them in
// tests:
//
// - the CallMe list: calls due after whole seconds, tested by the 500 ms
//   heartbeat TLogin::CallMeTime, which first does the tick work
//   (net/ticks.h) and then runs every due entry in list order;
// - the MakeCallSoon queue: calls made from the next 1 ms timer event,
//   outside the caller's own event; every event also gives the connection
//   manager's send queue a turn.
//
// Everything here is for the loop thread only. Another thread that needs a
// call posts it through the loop:
//     net::loop().post([=] { TLogin::MakeCallSoonDo(&T::Method, obj, arg, __FILE__, __LINE__); });
// A deferred call that throws is reported (HandleException, the process goes
// on) and the rest of the batch or of the tick's walk still runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace cl {

// ---- The CallMe list.
using CallMeKeyed = void (*)(void* data, std::int32_t* key);
using CallMePlain = void (*)(void* data);

// Schedules callback(data, key) after the given seconds; the key (may be null)
// and the data stay the caller's and must live until the call ran or was cancelled.
void CallMeIn(CallMeKeyed callback, void* data, int seconds, std::int32_t* key);
// Schedules callback(data) after the given seconds.
void CallMeIn2(CallMePlain callback, void* data, int seconds);
// Removes every keyed entry with this callback, data and key pointer; true when one went.
bool CallMeCancel(CallMeKeyed callback, void* data, std::int32_t* key);
// Removes every plain entry with this callback and data.
void CallMeCancel2(CallMePlain callback, void* data);
// Removes every keyed entry with this callback and data whose key is not
// null and holds key_value.
void CallMeCancel3(CallMeKeyed callback, void* data, std::int32_t key_value);
// Entries pending (tests and logs).
int CallMeCount();

// ---- The MakeCallSoon queue.
// A request callback of the shape the connection manager calls.
using SoonRequestCallback = void (*)(void* context, const std::string& header, const std::string& body);

// A kind-1 entry's bound call: method, target and argument, comparable as
// the three words they are.
struct SoonMethod {
    using Invoke = void (*)(const SoonMethod& m);
    Invoke invoke = nullptr;           // one per target class and method type: also compares the type
    alignas(void*) unsigned char method[2 * sizeof(void*)] = {};
    void* target = nullptr;
    std::int32_t argument = 0;

    bool operator==(const SoonMethod& o) const {
        return invoke == o.invoke && target == o.target && argument == o.argument &&
               std::memcmp(method, o.method, sizeof method) == 0;
    }

    template <typename T>
    static SoonMethod Bind(void (T::*fn)(int), T* target, std::int32_t argument) {
        static_assert(sizeof fn <= sizeof(SoonMethod::method));
        SoonMethod m;
        m.invoke = [](const SoonMethod& self) {
            void (T::*f)(int);
            std::memcpy(&f, self.method, sizeof f);
            (static_cast<T*>(self.target)->*f)(self.argument);
        };
        std::memcpy(m.method, &fn, sizeof fn);
        m.target = target;
        m.argument = argument;
        return m;
    }
};

// One queue entry: kind 1 when the method is set, else kind 2 when the
// request callback is, else the closure; one with none does nothing. The
// closure owns what it holds, so a queue dropped unrun frees it.
struct CallMeSoonStruct {
    SoonMethod method;
    SoonRequestCallback callback = nullptr;
    void* context = nullptr;
    std::string header, body;  // copies
    std::function<void()> run;
};

namespace TLogin {

// The 500 ms heartbeat: CallMeInit empties the list and starts its timer on
// the loop in use; CallMeDestroy drops what is pending and frees the timer.
void CallMeInit();
void CallMeDestroy();
// The heartbeat's handler: the tick work, one count off every entry, then
// every due entry (each out of the list before it runs).
void CallMeTime();

// The queue's 1 ms timer, made stopped (the login window's creation) and
// freed with every call still queued dropped unrun (its destruction).
void PendingCallsInit();
void PendingCallsDestroy();

// source and line only feed the debug log.
void MakeCallSoonGeneral(CallMeSoonStruct entry, const char* source, int line);
template <typename T>
void MakeCallSoonDo(void (T::*method)(int), T* target, std::int32_t argument, const char* source, int line) {
    CallMeSoonStruct e;
    e.method = SoonMethod::Bind(method, target, argument);
    MakeCallSoonGeneral(std::move(e), source, line);
}
void MakeCallbackSoonDo(SoonRequestCallback callback, void* context, const std::string& header,
                        const std::string& body, const char* source, int line);
void MakeCallSoonRun(std::function<void()> call, const char* source, int line);
// Removes the first queued kind-1 entry with this method, target and argument.
bool MakeCallSoonCancel(const SoonMethod& call);
template <typename T>
bool MakeCallSoonCancel(void (T::*method)(int), T* target, std::int32_t argument) {
    return MakeCallSoonCancel(SoonMethod::Bind(method, target, argument));
}
// The 1 ms timer's handler: takes the whole queue, gives the send queue a
// turn, then runs the batch in arrival order; what the batch queues runs on
// a later event.
void PendingCallsTimerCall();
// Entries queued (tests and logs).
int PendingCallsCount();
bool PendingCallsTimerRunning();

}  // namespace TLogin

// Runs a deferred call; what it throws is reported (the process goes on).
void RunReported(const std::function<void()>& call);

// Hook for the connection manager's send-queue step, run on every pending-calls
// event; nothing while no manager has set it.
void SetSendQueueStep(std::function<void()> step);

}  // namespace cl
