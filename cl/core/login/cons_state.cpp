#include "core/cons_state.h"

namespace cl {

namespace {
server default_main_host;
bool default_force = false;
server* main_host_ptr = &default_main_host;
bool* force_ptr = &default_force;
bool default_logging_out = false;
bool* logging_out_ptr = &default_logging_out;
}  // namespace

server& main_host() { return *main_host_ptr; }

void ConsForceNextConnection() {
    *force_ptr = true;
    RefusedCertificates().clear();
}

std::vector<std::string>& RefusedCertificates() {
    static std::vector<std::string> refused;
    return refused;
}

bool ConsTakeForceFlag() {
    bool f = *force_ptr;
    *force_ptr = false;
    return f;
}

void SetConsState(server* main_host_record, bool* force_flag) {
    main_host_ptr = main_host_record ? main_host_record : &default_main_host;
    force_ptr = force_flag ? force_flag : &default_force;
}

bool& ConsLoggingOut() { return *logging_out_ptr; }

void SetConsLoggingOutFlag(bool* flag) { logging_out_ptr = flag ? flag : &default_logging_out; }

}  // namespace cl
