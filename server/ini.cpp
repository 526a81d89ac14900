#include "ini.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "safe.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum ini_type { T_START_TEXT = 0, T_TEXT = 1, T_PASSWORD = 2, T_BOOL = 3, T_BYTES = 4, T_INT = 6 };

struct ini_row {
    int num;
    int type;
    const char* name;
    const char* def;
};

const ini_row rows[] = {
    {INI_path, T_START_TEXT, "path", ""},
    {INI_domain, T_TEXT, "domain", ""},
    {INI_port, T_INT, "port", "8132"},
    {INI_hid, T_START_TEXT, "hid", "1"},
    {INI_program_name, T_TEXT, "program_name", "Kestrum"},
    {INI_max_memory_allocation, T_BYTES, "max_memory_allocation", "500 MB"},
    {INI_log_error, T_TEXT, "log_error", "on 1MB 3 flush"},
    {INI_log_info, T_TEXT, "log_info", "on 1MB 2 no-flush"},
    {INI_log_debug, T_TEXT, "log_debug", "off 1MB 2 flush"},
    {INI_log_tcp_info, T_TEXT, "log_tcp_info", "on 1MB 2 no-flush"},
    {INI_log_tcp_data, T_TEXT, "log_tcp_data", "off 1MB 2 no-flush"},
    {INI_log_warning, T_TEXT, "log_warning", "on 1MB 3 flush"},
    {INI_malloc_listing, T_BOOL, "malloc_listing", "false"},
    {INI_malloc_logging, T_BOOL, "malloc_logging", "false"},
    {INI_debug, T_BOOL, "debug", "false"},
    {INI_log_discussion, T_TEXT, "log_discussion", "on 1MB 2 no-flush"},
    {INI_log_chat, T_TEXT, "log_chat", "on 1MB 2 no-flush"},
    {INI_log_talk, T_TEXT, "log_talk", "off 1MB 2 no-flush"},
    {INI_log_messages, T_TEXT, "log_messages", "off 1MB 2 no-flush"},
    {INI_testing, T_BOOL, "testing", "false"},
    {INI_test_value, T_INT, "test_value", "0"},
    {INI_log_users, T_TEXT, "log_users", "on 1MB 3 no-flush"},
    {INI_log_actions, T_TEXT, "log_actions", "on 1MB 3 no-flush"},
    {INI_log_email_in, T_TEXT, "log_email_in", "on 1MB 2 no-flush"},
    {INI_log_email_out, T_TEXT, "log_email_out", "on 1MB 2 no-flush"},
    {INI_log_stats, T_TEXT, "log_stats", "on 1MB 2 no-flush"},
    {INI_log_ex_process, T_TEXT, "log_ex_process", "on 1MB 2 no-flush"},
};

constexpr int MAX_NUM = 313;
std::string values[MAX_NUM];
bool loaded = false;

const ini_row* row_of(int n) {
    for (const auto& r : rows)
        if (r.num == n) return &r;
    return nullptr;
}

void ensure_loaded() {
    if (loaded) return;
    loaded = true;
    for (const auto& r : rows) values[r.num] = r.def;
}

} // namespace

const char* ini_get(int n) {
    ensure_loaded();
    if (n < 0 || n >= MAX_NUM) return "";
    return values[n].c_str();
}

int ini_true(int n) {
    const char* v = ini_get(n);
    return v[0] == 't' || v[0] == 'T' || v[0] == '1';
}

int64_t ini_get_int(int n) { return strtoll(ini_get(n), nullptr, 10); }

int64_t ini_get_bytes(int n) { return lib_bytes_parse(ini_get(n)); }

int ini_test_value() { return static_cast<int>(ini_get_int(INI_test_value)); }

const char* ini_name(int n) {
    const ini_row* r = row_of(n);
    return r ? r->name : nullptr;
}

int ini_set_by_name(const char* name, const char* value) {
    ensure_loaded();
    for (const auto& r : rows) {
        if (strcasecmp(r.name, name) == 0) {
            values[r.num] = value ? value : "";
            return 1;
        }
    }
    return 0;
}

void ini_reset_defaults() {
    loaded = false;
    for (auto& v : values) v.clear();
    ensure_loaded();
}

void ini_apply() {
    dmalloc_use_list(ini_true(INI_malloc_listing));
    dmalloc_log_calls(ini_true(INI_malloc_logging));
    dmalloc_set_max_allow_allocated(ini_get_bytes(INI_max_memory_allocation));
    imsg_ini_reload();
}
