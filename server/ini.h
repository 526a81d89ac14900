// Settings, read by number. This first table holds the settings the
// foundation uses; the full table and the settings file loader grow here.
#pragma once

#include <cstdint>

enum ini_num {
    INI_path = 2,
    INI_domain = 3,
    INI_port = 4,
    INI_hid = 5,
    INI_program_name = 11,
    INI_max_memory_allocation = 68,
    INI_log_error = 74,
    INI_log_info = 75,
    INI_log_debug = 76,
    INI_log_tcp_info = 77,
    INI_log_tcp_data = 78,
    INI_log_warning = 79,
    INI_malloc_listing = 81,
    INI_malloc_logging = 82,
    INI_debug = 83,
    INI_log_discussion = 85,
    INI_log_chat = 86,
    INI_log_talk = 87,
    INI_log_messages = 88,
    INI_testing = 128,
    INI_test_value = 129,
    INI_log_users = 247,
    INI_log_actions = 248,
    INI_log_email_in = 249,
    INI_log_email_out = 250,
    INI_log_stats = 251,
    INI_log_ex_process = 252,
};

const char* ini_get(int n);       // value text; "" when unset
int ini_true(int n);              // Boolean reading
int64_t ini_get_int(int n);       // leading decimal digits
int64_t ini_get_bytes(int n);     // byte count with k, m or g
int ini_test_value();             // Integer value of test_value
const char* ini_name(int n);      // the setting's name, nullptr when unknown

// Sets a setting by name (case-blind), as a command-line override does.
// Returns 1 when the name is known.
int ini_set_by_name(const char* name, const char* value);
// Puts every setting back to its default.
void ini_reset_defaults();
// Applies the settings to the allocator and the logs, as every load does.
void ini_apply();
