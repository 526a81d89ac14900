// Instance and shutdown services a test sets: the lock and the running
// instance are what the test says; posts are recorded; end() runs the
// shutdown handler as SIGTERM would.
#pragma once

#include "core/instance.h"

#include <string>
#include <vector>

namespace cl::platform {

class FakeInstance : public Instance {
public:
    bool lock_free = true;      // try_lock() takes the lock
    bool other_running = false; // another instance has the mailbox
    bool locked = false, listening = false;
    std::vector<std::string> posts;
    std::function<void(const std::string&)> on_message;

    bool try_lock() override { return locked = locked || lock_free; }
    bool owns_lock() const override { return locked; }
    void unlock() override { locked = false; }
    bool listen(std::function<void(const std::string&)> f) override {
        if (other_running) return false;
        on_message = std::move(f);
        return listening = true;
    }
    void stop_listening() override { listening = false; }
    bool find_running() override { return other_running; }
    bool post(const std::string& message) override {
        if (!other_running) return false;
        posts.push_back(message);
        return true;
    }
    RecordHandler on_record;
    std::vector<std::string> records;  // the types sent
    std::vector<std::string> record_data;  // and their data
    int record_answer = -1;            // what send_record answers
    void set_record_handler(RecordHandler h) override { on_record = std::move(h); }
    int send_record(const std::string& type, const std::string& data) override {
        records.push_back(type);
        record_data.push_back(data);
        return other_running ? record_answer : -1;
    }
};

class FakeShutdown : public Shutdown {
public:
    std::function<void()> on_end;
    bool start(std::function<void()> f) override {
        on_end = std::move(f);
        return true;
    }
    void stop() override { on_end = nullptr; }
    void end() {
        if (on_end) on_end();
    }
};

}  // namespace cl::platform
