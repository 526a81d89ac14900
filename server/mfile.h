// File-access layer: every file the server opens goes through here, with
// the caller's source file and line. A handle is a disk stream (or, once
// the memory tier lands, a file held in memory).
#pragma once

#include "safe.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

struct MFILE;

MFILE* mem_fopen_at(const char* name, const char* mode, const char* file, int line);
int mem_fclose_at(MFILE** h, const char* file, int line);
char* mem_fgets(char* buf, int size, MFILE* h);
int mem_fprintf(MFILE* h, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
int mem_vfprintf(MFILE* h, const char* fmt, va_list ap);
size_t mem_fwrite(const void* data, size_t size, size_t count, MFILE* h);
size_t mem_fread(void* buf, size_t size, size_t count, MFILE* h);
int mem_feof(MFILE* h);
int mem_fflush(MFILE* h);
long mem_fsize(MFILE* h); // current size of the file, 0 when unknown
int mem_remove_at(const char* name, const char* file, int line);
int mem_rename_at(const char* from, const char* to, int keep, const char* file, int line);

#define mem_fopen(name, mode) mem_fopen_at((name), (mode), __FILE__, __LINE__)
#define mem_fclose(h) mem_fclose_at((h), __FILE__, __LINE__)
#define mem_remove(name) mem_remove_at((name), __FILE__, __LINE__)
#define mem_rename(from, to, keep) mem_rename_at((from), (to), (keep), __FILE__, __LINE__)

// Untracked stdio for the few places that must bypass the layer.
FILE* real_fopen(const char* name, const char* mode);
int real_fclose(FILE* f);

// "There are %d currently open file(s)\n"
void show_open_files_do_brief(printf_fn pr);
// Number of files open through the layer.
int mem_open_count();
