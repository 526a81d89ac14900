// The instance service on Linux, for a given runtime folder (the system's
// uses the program's: folders().runtime()).
#pragma once

#include "core/instance.h"

#include <string>

namespace cl::platform {

class X11Instance : public Instance {
public:
    // dir: the runtime folder with its trailing '/'; empty: the program's.
    explicit X11Instance(std::string dir = "");
    ~X11Instance() override;
    bool try_lock() override;
    bool owns_lock() const override { return lock_fd_ >= 0; }
    void unlock() override;
    bool listen(std::function<void(const std::string&)> on_message) override;
    void stop_listening() override;
    bool find_running() override;
    bool post(const std::string& message) override;
    void set_record_handler(RecordHandler handler) override { on_record_ = std::move(handler); }
    int send_record(const std::string& type, const std::string& data) override;

private:
    std::string path(const char* name) const;
    int connect_running();  // a connected socket to a same-uid peer, else -1
    void accept_one();
    std::string dir_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::function<void(const std::string&)> on_message_;
    RecordHandler on_record_;
};

}  // namespace cl::platform
