// Settings: the built-in table of every setting (number, type, name,
// default, help text, version added), their values for the running server,
// the settings file kestrumsvr.ini with command-line overrides and reloads,
// and the documentation pages written from the table.
#pragma once

#include "safe.h"

#include <cstdint>

struct MFILE;

// Setting numbers: the key of all typed access.
enum ini_num {
    INI_path = 2,
    INI_domain = 3,
    INI_port = 4,
    INI_ssl_port = 7,
    INI_manager = 6,
    INI_manager_instant_message_to = 185,
    INI_program_name = 11,
    INI_languages = 89,
    INI_use_discussions = 240,
    INI_use_chat_rooms = 241,
    INI_use_user_groups = 238,
    INI_use_instant_messages = 237,
    INI_use_todo = 239,
    INI_use_windows_client = 235,
    INI_use_web_browser_interface = 236,
    INI_users_can_choose_features = 242,
    INI_hide_user_details_for_hidden_features = 228,
    INI_auth_pop_host = 39,
    INI_auth_pop_timeout = 111,
    INI_auth_pop_ssl = 314,
    INI_user_accounts = 52,
    INI_email_password = 53,
    INI_email_forgotten_password = 54,
    INI_min_password_length = 55,
    INI_email_add = 60,
    INI_auth_append = 186,
    INI_must_setup = 197,
    INI_auto_login_links = 215,
    INI_auto_login = 14,
    INI_auto_login_user = 306,
    INI_pass_disk_cache = 32,
    INI_guest_logins = 216,
    INI_guest_logins_for_online_support_only = 231,
    INI_show_online_support_ip_addresses = 232,
    INI_guest_admin_password = 217,
    INI_guest_login_chat_rooms = 226,
    INI_guest_login_discussions = 227,
    INI_guest_login_private_talks = 230,
    INI_guest_login_talk_greeting = 159,
    INI_guest_login_talk_style = 160,
    INI_uppercase_first_display_char = 224,
    INI_authent_process = 193,
    INI_authent_process_num = 194,
    INI_authent_process_timeout = 195,
    INI_auth_check_cookie = 170,
    INI_authent_write_fields = 181,
    INI_authent_translate_fields = 182,
    INI_authent_translate_values = 183,
    INI_external_authent_create_accounts = 302,
    INI_external_authent_write_password = 301,
    INI_user_discussions = 40,
    INI_user_chats = 41,
    INI_user_global_discussions = 42,
    INI_user_global_chats = 43,
    INI_user_broadcasts = 44,
    INI_user_modify_account = 45,
    INI_users_delete_accounts = 57,
    INI_user_quota = 56,
    INI_user_posts_from = 30,
    INI_user_posts_from2 = 31,
    INI_user_add_self_friend = 222,
    INI_user_max_add_all_friends = 196,
    INI_user_partial_search = 175,
    INI_check_email_enabled = 263,
    INI_check_email_min_interval = 264,
    INI_check_email_max_chans = 265,
    INI_check_email_default_server = 266,
    INI_check_email_defaults = 267,
    INI_check_email_ports = 321,
    INI_check_email_clear_auth = 322,
    INI_service_user = 323,
    INI_icq_server = 324,
    INI_admin_user = 325,
    INI_icq_direct_connections = 326,
    INI_delete_accounts_not_used = 58,
    INI_delete_accounts_never_used = 286,
    INI_delete_accounts_force = 59,
    INI_friends_of_all_users = 288,
    INI_append_admin_status_text = 289,
    INI_encryption_default = 133,
    INI_users_can_edit_own_posts = 233,
    INI_show_ads = 27,
    INI_ad_change_time = 149,
    INI_ad_click_confirm = 153,
    INI_show_ad_details = 28,
    INI_ad_click_recent_interval = 29,
    INI_brand_text = 158,
    INI_brand_image = 162,
    INI_ads_in_main_window = 284,
    INI_ads_in_chat_rooms = 285,
    INI_win_client_web_page = 287,
    INI_pull_host = 23,
    INI_pull_user = 100,
    INI_pull_pass = 101,
    INI_pull_time = 102,
    INI_pull_clear_auth = 318,
    INI_nntp_listen = 25,
    INI_nntp_port = 109,
    INI_nntp_must_auth = 155,
    INI_nntp_include_attachments = 172,
    INI_nntp_fix_from_line = 37,
    INI_show_nntp_names = 112,
    INI_nntp_ban = 192,
    INI_nntp_anonymous_posting = 26,
    INI_nntp_anonymous_from_append = 268,
    INI_max_daily_posts_per_user = 270,
    INI_max_daily_anonymous_nntp_posts_per_ip = 271,
    INI_nntp_min_rating = 293,
    INI_nntp_cancel_from_matching_ip = 71,
    INI_smtp_host = 20,
    INI_smtp_listen = 24,
    INI_smtp_port = 108,
    INI_smtp_user_base = 90,
    INI_smtp_accepts_instant_messages = 91,
    INI_email_from = 15,
    INI_users_can_send_email = 97,
    INI_instant_message_email_subject = 180,
    INI_allow_discussion_email = 33,
    INI_allow_discussion_email_posts = 34,
    INI_discussion_email_from = 96,
    INI_support_email = 16,
    INI_give_email_bounces = 200,
    INI_give_user_email_bounces = 201,
    INI_auto_responder_headers = 93,
    INI_max_user_email_out = 206,
    INI_phone_gateway = 209,
    INI_phone_remove = 212,
    INI_phone_max_length = 294,
    INI_unsubscribe_words = 218,
    INI_smtp_include_attachments = 173,
    INI_user_group_incoming_email = 110,
    INI_smtp_from_append = 269,
    INI_max_daily_smtp_posts_per_ip = 272,
    INI_smtp_user = 69,
    INI_smtp_pass = 70,
    INI_connections_from = 46,
    INI_admin_from = 47,
    INI_local_users_from = 48,
    INI_smtp_users_from = 50,
    INI_broadcasts_from = 51,
    INI_nntp_users_from = 49,
    INI_max_chans = 131,
    INI_socket_expire = 137,
    INI_socket_expire_pending = 139,
    INI_socket_read_expire = 138,
    INI_socket_head_expire = 316,
    INI_max_chans_per_ip = 315,
    INI_max_held_per_user = 317,
    INI_bind_address = 62,
    INI_bind_address_out = 63,
    INI_keep_client_message_connections_open = 246,
    INI_tpl_sets = 113,
    INI_friends_frame = 104,
    INI_chat_images_inline = 105,
    INI_group_threads_open = 119,
    INI_web_message_refresh = 199,
    INI_web_talk_refresh = 307,
    INI_web_chat_refresh = 308,
    INI_web_chat_users_refresh = 309,
    INI_web_background_image = 276,
    INI_win_version_required = 142,
    INI_win_set_host = 166,
    INI_win_host_port = 13,
    INI_win_default_use_ssl = 141,
    INI_client_no_server_change = 178,
    INI_client_check_interval = 65,
    INI_client_listen_threshold = 179,
    INI_max_tell_upgrade_per_minute = 163,
    INI_delay_tell_upgrade = 174,
    INI_client_background_image_on = 277,
    INI_client_background_image_off_low_color = 311,
    INI_client_background_image = 278,
    INI_client_background_image_adjust = 279,
    INI_client_data_in_user_directory = 280,
    INI_client_use_windows_login_name = 281,
    INI_client_open_group_window = 283,
    INI_show_client_license_agreement = 152,
    INI_itemspace = 21,
    INI_filespace = 22,
    INI_direct_discussion_group_access = 187,
    INI_direct_discussion_group_file_access = 67,
    INI_show_find_groups = 190,
    INI_show_find_groups_options = 188,
    INI_show_group_categories = 189,
    INI_group_page_size = 118,
    INI_members_page_size = 167,
    INI_chat_timeout = 120,
    INI_talk_lines = 121,
    INI_chat_messages = 122,
    INI_chat_show_times = 229,
    INI_web_show_chat_users = 260,
    INI_chat_messages_from = 123,
    INI_items_read_expire = 165,
    INI_min_expire = 144,
    INI_add_footers = 210,
    INI_pull_add_footers = 211,
    INI_nntp_add_footers = 304,
    INI_member_email_footer = 221,
    INI_discussion_reject_words = 219,
    INI_chat_reject_words = 220,
    INI_group_index_memory_cache = 171,
    INI_expire_more_than_group_settings = 72,
    INI_web_groups_list_moderators = 282,
    INI_max_cross_post = 225,
    INI_reject_blank_articles = 61,
    INI_fts_enabled = 253,
    INI_fts_page_size = 259,
    INI_fts_index_numbers = 254,
    INI_fts_index_high_bytes = 255,
    INI_fts_index_headers = 256,
    INI_fts_item_words = 257,
    INI_fts_word_max = 258,
    INI_fts_min_substring_length = 303,
    INI_show_posting_ip = 64,
    INI_min_ratings_before_average = 290,
    INI_submit_average_user_rating = 145,
    INI_use_group_ratings = 291,
    INI_guests_can_rate_articles = 292,
    INI_hide_old_articles = 297,
    INI_accurate_article_counts = 296,
    INI_debug = 83,
    INI_log_error = 74,
    INI_log_warning = 79,
    INI_log_info = 75,
    INI_log_debug = 76,
    INI_log_tcp_info = 77,
    INI_log_tcp_data = 78,
    INI_log_users = 247,
    INI_log_stats = 251,
    INI_log_actions = 248,
    INI_log_messages = 88,
    INI_log_discussion = 85,
    INI_log_chat = 86,
    INI_log_talk = 87,
    INI_log_email_in = 249,
    INI_log_email_out = 250,
    INI_log_ex_process = 252,
    INI_visual_debug = 80,
    INI_malloc_listing = 81,
    INI_malloc_logging = 82,
    INI_log_status_interval = 84,
    INI_hid = 5,
    INI_master = 18,
    INI_slave_pass = 19,
    INI_local_name = 12,
    INI_remote_server_timeout = 143,
    INI_slave_auto_register = 146,
    INI_slave_default_global_groups = 147,
    INI_master_ip = 148,
    INI_master_ssl = 319,
    INI_remote_use_ip = 66,
    INI_ignore_users_enabled = 234,
    INI_external_viruschecker = 98,
    INI_min_free_disk_space = 184,
    INI_port_tell = 99,
    INI_ssl_port_tell = 9,
    INI_extra_ports = 168,
    INI_extra_ssl_ports = 8,
    INI_ssl_msie_bug_workarounds = 273,
    INI_ssl_cipher_suite = 274,
    INI_ssl_allow_version3 = 275,
    INI_external_process = 176,
    INI_max_online_users = 243,
    INI_hash_threads = 320,
    INI_max_users_per_chat_room = 244,
    INI_english_replace_words = 310,
    INI_using_https = 36,
    INI_jabber_gateways_enabled = 150,
    INI_jabber_gateway = 151,
    INI_jabber_gateways_upgrade = 191,
    INI_jabber_server_port = 135,
    INI_jabber_domain = 136,
    INI_jabber_reject_from = 245,
    INI_jabber_resend_status_interval = 312,
    INI_ssl_verify_address_peers = 313,
    INI_icq_enabled = 126,
    INI_nntp_extra_ports = 204,
    INI_remove_deleted_friends = 156,
    INI_show_login_on_empty_request = 169,
    INI_subject_threading = 213,
    INI_users_with_at_symbols = 94,
    INI_users_with_hyphen_symbols = 95,
    INI_default_ugroup_filter_index = 35,
    INI_require_cookies = 17,
    INI_invite_users = 103,
    INI_smileys_enabled = 134,
    INI_priority = 10,
    INI_max_daily_article_delete = 177,
    INI_web_login_page_image = 73,
    INI_timezone_post = 106,
    INI_timezone_add = 207,
    INI_time_show_seconds = 214,
    INI_show_using = 208,
    INI_date_day_first = 198,
    INI_tpl_names = 107,
    INI_tpl_cache = 305,
    INI_memory_files = 154,
    INI_lang_errors = 202,
    INI_lang_warnings = 203,
    INI_search_page_size = 116,
    INI_max_search_size = 117,
    INI_max_file_size = 124,
    INI_max_tcp_data_size = 125,
    INI_program = 140,
    INI_ops_on_startup = 157,
    INI_daily_ops_at = 38,
    INI_first_user_admin = 164,
    INI_max_msg_to = 205,
    INI_online_expire = 114,
    INI_relogin_expire = 115,
    INI_user_hash_num = 92,
    INI_user_group_all_can_send_to = 261,
    INI_user_group_search_show_all = 262,
    INI_force_listen = 127,
    INI_image_cache_control = 295,
    INI_max_memory_allocation = 68,
    INI_show_halvex_links = 132,
    INI_ssl_private_key_bits = 161,
    INI_error_auto_restart = 298,
    INI_error_hang_timeout = 299,
    INI_error_catching = 300,
    INI_testing = 128,
    INI_test_value = 129,
    INI_dont_build_help = 223,
    INI_halvex_value = 130,
    INI_test_heartbeat = 327,
    INI_test_watch_timing = 328,
};

// Setting types.
enum ini_type {
    INI_T_START_TEXT = 0, // text read at start-up only: a reload keeps the running value
    INI_T_TEXT = 1,
    INI_T_PASSWORD = 2,   // text never shown in clear in logs
    INI_T_BOOL = 3,       // true when it begins with t, T or 1
    INI_T_BYTES = 4,      // bytes with an optional k, m or g
    INI_T_TIME = 5,       // seconds with an optional unit word
    INI_T_INT = 6,        // leading decimal digits
    INI_T_SEPARATOR = 7,  // section row
    INI_T_TEXT2 = 8,      // text (no row uses it)
    INI_T_MULTI = 9,      // up to 100 values, one per line
};

// One table row; section rows carry number 0 and the section title as name.
struct ini {
    int num;
    int type;
    const char* name;
    const char* def;
    const char* example;
    const char* help;
    const char* version; // "1.2b" and the like; "" for the oldest settings
};

constexpr int INI_MIN_NUM = 2;
constexpr int INI_MAX_NUM = 328;
constexpr int INI_MAX_MULTI = 100;

extern const ini ini_table[];             // rows in display order, ended by a null name
extern const char* const ini_type_names[10]; // type names shown in the documentation

// Table check: every setting row numbered, no number twice, every number of
// INI_MIN_NUM..INI_MAX_NUM used. Logs each fault; returns their count.
int ini_check_table(const ini* rows);
// Builds the maps of the built-in table once; a broken table ends the process with -1.
void ini_init();

// Typed access by number.
const char* ini_get(int n);        // value text; "" when unset
int ini_true(int n);               // Boolean reading
int64_t ini_get_int(int n);        // Integer reading (other types: logged, text read as decimal)
int64_t ini_get_bytes(int n);      // Byte Count reading (other types: logged, text parsed)
int64_t ini_get_time(int n);       // Time Interval in seconds (other types: logged, text parsed)
int ini_is_time(int n);            // 1 for a Time Interval setting
int ini_def(int n);                // 1 when the value is not empty
int64_t ini_getd(int n, int64_t fallback); // decimal reading, or fallback when empty
const char* ini_get_default(int n); // the table's default text
const char* ini_name(int n);       // the setting's name, nullptr when unknown
int ini_multi_count(int n);        // values of a Multiple Values setting
const char* ini_get_multi(int n, int i); // value i from 0; "" out of range
void ini_add_multi(int n, const char* text); // appends a copy (at most INI_MAX_MULTI)
void ini_clear_multi(int n);       // removes all values
int ini_max_multi_values();        // INI_MAX_MULTI
int ini_should_restart();          // 1 when a restart-only setting is waiting for a restart
int ini_test_value();              // Integer value of test_value
// Time interval text in seconds: "5mins", "20 secs", "3 months", "1.5d", "2h".
int64_t ini_time_parse(const char* text);
// Why text is no value of setting n's type or lies outside its range (ports
// 0 to 65535, other integers 32 bits), or nullptr when it reads well. The
// empty value always reads.
const char* ini_value_fault(int n, const char* text);
// The value as a log line may show it: a password becomes one '*' per character.
const char* ini_masked(int n, const char* value);
int ini_is_password_name(const char* name); // 1 for a setting of the password type (case-blind name)
int ini_is_multi_name(const char* name);    // 1 for a setting of several values, one a line (case-blind name)

// Access by table row, for code that walks the table.
const char* ini_get_by_index(int row); // value the settings file should hold ("" on a section row)
int ini_true_by_index(int row);        // Boolean reading, 0 on a section row
int ini_index_to_iname(int row);       // setting number, -1 on a section row
int ini_last_index();                  // last row that holds a setting

// Access by name (case-blind), for templates.
const char* ini_get_by_name(const char* name); // Boolean: "checked" or ""; others their text
const char* ini_get_help_by_name(const char* name); // help text, "" when unknown
int64_t ini_get_int_by_name(const char* name);      // parsed number, 0 when unknown
// Values handed to the full-text index writer, by index 0..10.
const char* ini_fts_lookup(int index);
// Recomputes the Boolean and number readings of every setting.
void ini_parse_flags_ints_times_and_bytes();

// Program path and settings file.
void set_arg0(const char* path);      // keeps the path as started and works out its folder
const char* get_exe_path();           // the program's folder, ending in a separator
const char* get_arg0();               // the path as started
void ini_set_ini_default(const char* name); // default settings file unless one was set
void ini_setini(const char* path);    // the settings file to use
const char* ini_file();               // the settings file in use

// Command-line requests, given before the first load.
int ini_set_override(const char* name, const char* value); // laid over every load; 1 when known
void ini_set_generate(int on);        // generate path, domain and languages
void ini_set_debug(int on);           // debug on
void ini_set_test_value(int value);   // test_value for this run (negative: none)

// Reads the settings file and sets every value; 1 when the file was read.
int ini_load();
// Logs the unknown names remembered by the last load as errors and forgets them.
void ini_log_errors();
// Lists every setting through the printer (passwords as '*').
void ini_log_values(printf_fn pr);
// Changes one value (case-blind name); 1 when the name exists. After the first
// load a restart-only setting keeps its running value until the next start.
int ini_set_by_name(const char* name, const char* value);
// Frees the values; without all the restart-only values stay.
void ini_free(int all);
// Puts every setting back to its default and forgets loads, overrides and flags.
void ini_reset_defaults();
// Applies the values to the host id, the logs and the allocator, as every load does.
void ini_apply();
// Replaces a settings file with text: a mode 0600 temporary file in the same
// folder, written, synced and renamed over it. 1 on success; the old file stays on failure.
int ini_file_replace(const char* path, const char* text, int64_t len);
// The longest setting line, its line end included, that a load reads whole.
int ini_line_max();
// Writes the setting line "NAME VALUE\n" whole; 0, with nothing written, when
// the load could not read it back whole, and 0 when the write failed.
int ini_write_line(MFILE* f, const char* name, const char* value);

// Documentation: inidocs.htm and inichanges.htm in the current folder; 1 when written.
int ini_make_docs();
int ini_make_changes(const char* previous_version); // up to this server's version
// Settings added after from up to to, as links (", " between them), or "None".
void ini_make_changes2(MFILE* f, const char* from, const char* to);
