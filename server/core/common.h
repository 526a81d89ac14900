// Text building: temporary text from two rings of static buffers, bounded
// formatting and appending, tracked heap copies, numbers as text, byte counts,
// the growable buffer dbuf, and the file and capture printer pairs.
#pragma once

#include "safe.h"

#include <cstdint>

struct MFILE;

constexpr int TMP_BF_SIZE = 5000;     // slots of the temporary ring
constexpr int TMP_BF_COUNT = 100;
constexpr int BIG_TMP_BF_SIZE = 60000; // slots of the big ring
constexpr int BIG_TMP_BF_COUNT = 10;

// Ring users: text stays intact for 99 (big ring: 9) further hand-outs.
char* get_tmp_bf();
char* get_big_tmp_bf();
char* stringf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);     // at most 4998 characters
char* big_stringf(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // at most 59998 characters
char* strtmp(const char* text);
char* lib_tmp_copy(const char* text);
char* stringwidth(const char* text, int n);
char* int_to_str(int64_t v);
char* lib_comma(int64_t v);
char* lib_bytes_string(int64_t v);

// Caller buffers. bf_stringf needs one of TMP_BF_SIZE bytes; the number
// writers need room for the digits only (21 bytes take any value).
char* bf_stringf(char* bf, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
char* bf_int_to_str(char* bf, int64_t v);
char* int_to_str_bf(int64_t v, char* bf);
char* itoa(int64_t v, char* bf, int base);
char* mcpy(char* dst, const char* src);
int safe_vsnprintf(char* bf, int size, const char* fmt, va_list ap);
int safe_snprintf(char* bf, int size, const char* fmt, ...) KESTRUM_PRINTF(3, 4);

// Tracked heap copies, freed with d_free.
char* strdupf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
char* nstrdup(const char* text, int n);
char* lib_strndup(const char* text, int n);
int str_append(char** p, const char* text);

// Appending into existing text.
char* strcatf(char* dst, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
char* strncatf(char* bf, int size, const char* fmt, ...) KESTRUM_PRINTF(3, 4);
char* strncatf2(char* bf, int size, char** pos, const char* fmt, ...) KESTRUM_PRINTF(4, 5);
char* strncat2(char* bf, int size, char** pos, const char* text);
char* strncat3(char* end, char** pos, const char* text);
int lib_strncat(char* bf, const char* text, int size);

// Growable buffer; the record owns data, which stays terminated after used bytes.
struct dbuf {
    char* data;
    int allocated;
    int used;
    int step;
};
dbuf* dbuf_new_size(int n);
dbuf* dbuf_new();
void dbuf_addl(dbuf* b, const void* bytes, int len);
void dbuf_add(dbuf* b, const char* text);
void dbuf_addc(dbuf* b, char c);
void dbuf_addf(dbuf* b, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
char* dbuf_bf(dbuf* b);
void dbuf_free(dbuf* b);

// Printer pairs: into the print file, or into the capture buffer.
MFILE* lib_set_ffprint_file(MFILE* f); // returns the file set before
int lib_ffprintf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
int lib_ffprint(const char* text);
int lib_printf_fn(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
int lib_print_fn(const char* text);
void lib_print_fn_bf_create();
void lib_print_fn_bf_create_size(int n);
char* lib_print_fn_bf();
void lib_print_fn_bf_free();

// Prints a whole file through the printer; 0 when it cannot be opened.
int file_show(const char* path, printf_fn pr);

// A byte count such as "500 MB", "10k" or "1.5M"; 64-bit.
int64_t lib_bytes_parse(const char* text);
