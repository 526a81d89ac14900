// Server process: the server's identity as the rest of the server names it
// (ports to advertise, domain, data path, base address, program path,
// product and client names, mail capabilities, the maker's-site switches),
// start-up facts and crash markers that the library reaches. The start-up
// order and the command line grow here.
#pragma once

#include <cstdint>

// Addresses and paths.
int mivra_port();            // port_tell when 1 or more, else port
int mivra_ssl_port();        // ssl_port_tell when 1 or more, else ssl_port
const char* mivra_domain();  // the setting domain
const char* mivra_path();    // the setting path, "." when empty
const char* mivra_ref();     // "http://domain[:port]" or "https://..." (using_https); ring slot
const char* mivra_iprogram(); // request path of the server program, "/kestrum" by default

// Names. Product and client names share one buffer that the next call of
// either (or of lib_remove_chars) overwrites.
const char* mivra_iprogram_name();     // the setting program_name as written
const char* mivra_program_name();      // product name shown to users (translated, file-name safe)
const char* mivra_win_program_name();  // the Windows client's name: the same text
const char* mivra_win_program_base_file_name(); // also without blanks and !@#$%^(); own buffer
const char* mivra_win_program_package_names();  // "Kestrum*.zip"
const char* mivra_local_name();        // the word for "local" users, translated
const char* mivra_support_email();     // where crash reports go

// Mail capabilities.
int mivra_can_send_email();                  // smtp_host is set
int mivra_allow_outgoing_discussion_email(); // and allow_discussion_email
int mivra_users_can_send_email();            // and users_can_send_email
int mivra_accepts_email();                   // smtp_listen
int mivra_accepts_email_instant_messages();  // and smtp_accepts_instant_messages

// The maker's own installations, recognised by the domain on first use.
int mivra_is_vesk();   // the developer's machine
int mivra_is_halvex(); // the developer's machine or one of the maker's sites
int mivra_warning_time_difference(); // ms above which a request or batch is slow: 500, 2000 or 6000
int version_24c();     // version integer of client version 2.4c

// Group search options are shown when this server is linked to others or
// has at least show_find_groups_options local groups and chat rooms.
int mivra_show_group_search_options();
// Where the federation role and the group count come from (their
// subsystems); until set the server counts as stand-alone with no groups.
void mivra_set_group_search_sources(int (*linked)(), int (*local_groups)());

// The text without any of the characters of chars (at most 4998 kept), in the shared buffer.
const char* lib_remove_chars(const char* text, const char* chars);

// Build and run facts.
const char* mivra_build_info();    // program name, version and build date
const char* mivra_version();       // version text such as "0.1a"
int64_t mivra_startup_time();      // when this run started (0 before start-up)
void mivra_set_startup_time(int64_t t);

// Records the allocation-failure marker did.mallocfail in the work folder.
void mivra_did_malloc_fail();
