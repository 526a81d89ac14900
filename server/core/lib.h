// General library: host id, flag bits, headers of mail and news texts,
// hashes, e-mail helpers, passwords, connection addresses, the main-process
// flag, version numbers and file comparisons. Results in static buffers stay
// valid until the same function runs again.
#pragma once

#include <cstdint>
#include <functional>

struct MFILE;

// Host id: half of every user and group key; set from the setting hid.
int set_host_id(int id); // stores the id and returns it
int host_id();           // this server's host id
const char* lib_host_name(); // the setting domain

// Byte bit maps: bit n is bit n % 8 of byte n / 8. Negative bits are ignored.
int bmp_isset(const unsigned char* bmp, int n);
void bmp_set(unsigned char* bmp, int n);
void bmp_clear(unsigned char* bmp, int n);
void bmp_setval(unsigned char* bmp, int n, int value);

// Flag words (bit n is flag n, 0..31); bits out of range are ignored.
void flag_set(uint32_t* flags, int n);
void flag_clear(uint32_t* flags, int n);
void flag_set_val(uint32_t* flags, int n, int value);
int flag_is_set(uint32_t flags, int n);
// The same for the flag words of user records.
void uflag_set(uint32_t* flags, int n);
int uflag_is_set(uint32_t flags, int n);
// Flag bytes (article flags), bits 0..7.
void cflag_set(unsigned char* flags, int n);
void cflag_clear(unsigned char* flags, int n);
void cflag_set_val(unsigned char* flags, int n, int value);
int cflag_is_set(unsigned char flags, int n);

// Headers of a message file (names with their colon, "from:"); values go into
// 5000-byte buffers, the last of a repeated header wins. 0 when unreadable.
int lib_get_headers(const char* path, const char* const* names, char** values, int count);
int get_headers(const char* path, char* from, char* subject, char* message_id, char* date);
int get_headers2(const char* path, char* from, char* subject, char* message_id, char* date,
                 char* references, char* newsgroups);
// Calls fn(name, value) for every header line of a message file; 0 when unreadable.
int lib_for_each_header(const char* path, const std::function<void(const char*, const char*)>& fn);
// Headers of an article in memory, each value cut to 300 characters (buffers
// of 301 bytes); 1 at the end of the header block, 0 at an unterminated line.
int lib_bf_headers(const char* text, const char* const* names, char** values, int count);
// One header of an article in memory, cut to largest characters; 1 when found.
int get_ahead(const char* text, const char* name, char* value, int largest);

// String hashes: an index 0..n-1 for a table of n buckets.
int lib_hash(const char* text, int n);     // message ids, up to their '>'
int str_hash(const char* text, int n);
int str_hash_old(const char* text, int n); // case-blind
int str_hash2(const char* text, int n);    // case-blind
int str_hash3(const char* text, int n);

// E-mail addresses.
const char* lib_extract_email(const char* text);      // bare address
const char* lib_extract_email_name(const char* text); // display name
const char* lib_fix_email(const char* text);          // "<address>"
char* lib_format_email(char* bf, const char* name, const char* address); // "\"name\" <address>"
int lib_email_compare(const char* a, const char* b);  // 1 when both give the same "<address>"
int lib_email_valid(const char* text);                // non-null, no space, has '@'

// Plain generator (rand), for choices that guard nothing.
int randn(int n);
int lib_randn(int n);
// Generated passwords (OpenSSL RAND_bytes).
int lib_pass_reject(const char* text);     // 1 when it holds a swear word
char* lib_pass_new(char* bf);              // nine letters: three consonant-vowel-consonant syllables
char* lib_pass_new2(char* bf, int length); // length letters a-z, terminated

// A small list of integers from the tracked allocator.
struct int_list_node {
    int value;
    int_list_node* next;
};
struct int_list {
    int count;
    int_list_node* first;
    int_list_node* last;
};
int_list* int_list_new();
void int_list_add(int_list** list, int value); // creates the list when null
void int_list_free(int_list** list);           // frees all, sets null

// Connection addresses by socket descriptor (IPv4 text).
const char* lib_ip(int sock); // "badip" for -1; "127.0.0.1" for the server's own address
int lib_ip_from_match(int sock, const char* list);
// 1 when the remote address equals exact (if given) or the list admits it (lib_match).
int lib_ip_from_match2(int sock, const char* exact, const char* list);
uint32_t lib_ip_to_int(const char* dotted);
const char* lib_int_to_ip(uint32_t ip);

// Records this process as the main server process (at start and after detach).
void lib_set_main_thread();
// 1 in the recorded process; a forked child neither counts, lists nor logs.
// Asked before every log line, so it is answered in place.
struct lib_process_ids {
    int main; // 0 before lib_set_main_thread: every process counts as the main one
    int self; // kept by a fork handler once set
};
extern lib_process_ids lib_pids;
inline int lib_is_main_thread() { return lib_pids.main == 0 || lib_pids.self == lib_pids.main; }

// Versions: "2.2c" is 2203 (major*1000 + minor*100 + letter); -1 when malformed.
int lib_version_to_int(const char* text);
const char* lib_int_to_version2(int v, int dot); // "2.2c", or "22c" without the dot
const char* lib_int_to_version(int v);

// Files.
int file_exists(const char* path);     // lib_exists
int64_t lib_ofile_size(MFILE* f);      // 0 when unknown
int64_t lib_file_size_old(const char* path);
int64_t lib_file_size(const char* path); // 0 when missing
int lib_file_compare(const char* a, const char* b); // 1 when both hold the same bytes

// Small values and platform stubs.
const char* lib_priority_name(int priority); // "Low", "Normal", "High" in the language
void lib_swap(int* a, int* b);
int is_nt();                                 // 0
int lib_start_process(const char* program);  // 0: not on this platform
int MyGetWindowsDirectory(char* bf, int size); // "/etc"; returns 4
const char* mygetenv();                      // logs an error, returns ""
