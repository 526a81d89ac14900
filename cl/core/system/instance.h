// Instance: the single-instance lock "KestrumMutex" and the running
// instance's mailbox "KestrumTrayWindow", through which a second start hands
// over "KestrumFocusNow" and "KestrumSendFile", and other programs send
// records ("KestrumCheckUser" and the like) that it answers.
// The core declares the services; the platform layer implements them:
// platform/x11/instance_x11.cpp (an fcntl lock and a Unix socket in the
// runtime folder, answering only this uid), platform/x11/shutdown_x11.cpp,
// platform/fake/instance_fake.h.
// Shutdown: the desktop's end of session (SIGTERM), handed to the loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cl::platform {

inline constexpr const char* kInstanceMutexName = "KestrumMutex";
inline constexpr const char* kTrayWindowName = "KestrumTrayWindow";
inline constexpr const char* kFocusNowMessage = "KestrumFocusNow";
inline constexpr const char* kSendFileMessage = "KestrumSendFile";

class Instance {
public:
    virtual ~Instance() = default;
    // True only when this process now holds the lock; an error counts as
    // another instance holding it, so the caller retries later.
    virtual bool try_lock() = 0;
    virtual bool owns_lock() const = 0;
    virtual void unlock() = 0;
    // Takes the mailbox name so that other starts find this instance; each
    // message a peer of this uid posts goes to on_message on the loop.
    // False when another live instance has it.
    virtual bool listen(std::function<void(const std::string&)> on_message) = 0;
    // Gives the name up (a search then does not find this instance).
    virtual void stop_listening() = 0;
    // Whether a running instance of this uid has the mailbox.
    virtual bool find_running() = 0;
    // Posts a message to it; false when none of this uid took it.
    virtual bool post(const std::string& message) = 0;
    // Records (a type and its data) that peers of this uid send to the
    // listening instance; each is answered with what the handler returns.
    using RecordHandler = std::function<int(const std::string& type, const std::string& data)>;
    virtual void set_record_handler(RecordHandler handler) = 0;
    // Sends a record to the running instance: its answer, -1 when none came.
    virtual int send_record(const std::string& type, const std::string& data) = 0;

    // A record's connection can stay open for one later notice (the
    // outcome of a send an outside program asked for). record_peer is the
    // connection whose record is being answered (0 outside the handler);
    // keep_peer keeps it after its answer; notify_peer sends "NAME LENGTH\n"
    // and the data on it (after the answer when that is still to go) and
    // closes it; drop_peer closes it with no notice. False: no such peer.
    virtual int record_peer() const { return 0; }
    virtual void keep_peer(int) {}
    virtual bool notify_peer(int, const std::string&, const std::string&) { return false; }
    virtual void drop_peer(int) {}
    // send_record, then the one notice that follows the answer, within
    // wait_ms; name stays empty when none came (the peer closed or the time
    // ran out). on_answer, when set, hears the answer before the wait.
    using AnswerHandler = std::function<void(int answer)>;
    virtual int send_record_notice(const std::string& type, const std::string& data, std::string& name,
                                   std::string& notice, int wait_ms, const AnswerHandler& on_answer = nullptr) {
        (void)wait_ms;
        (void)on_answer;
        name.clear();
        notice.clear();
        return send_record(type, data);
    }
};

// The longest record data taken (the send record).
inline constexpr size_t kMaxRecordData = 65224;

Instance& instance();
void set_instance(Instance* i);  // the caller keeps it alive; nullptr: the system's
void set_system_instance(Instance* i);

class Shutdown {
public:
    virtual ~Shutdown() = default;
    // on_end runs on the loop thread once per request to end.
    virtual bool start(std::function<void()> on_end) = 0;
    virtual void stop() = 0;
};

Shutdown& shutdown();
void set_shutdown(Shutdown* s);
void set_system_shutdown(Shutdown* s);

}  // namespace cl::platform
