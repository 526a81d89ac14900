// The index writer's own log, log/fts.log under the data folder. The index
// library and the server's foundation code log through emsg, wmsg, imsg and
// dmsg; here those lines go to this one file, as far as the level allows:
// 0 errors and warnings, 1 also information, 2 also debug lines.
#pragma once

constexpr long FTS_LOG_LIMIT = 1000000; // bytes before the log is cycled
constexpr int FTS_LOG_COPIES = 2;       // fts.log0 and fts.log1 are kept

void set_log_name(const char* path);
void fts_set_log_level(int level);
void do_log_flush();
void log_close();
const char* fts_version(); // "FTS Writer <platform> <version> (<build date> <time>)"
