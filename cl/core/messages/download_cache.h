// The download cache: a copy of every attachment or data download of the
// logged-in user in "cache/" of the per-user folder, so that an interrupted
// download resumes after the bytes held and an unchanged file comes again
// from disk. One process-wide table, read from "cache/index.txt" on first use
// for the current user; the download windows call it at four points of every
// download: Begin, BodyBegin, Partial, End.
#pragma once

#include <ctime>
#include <string>

namespace cl {

// The caller's key of one download, held for the download's life.
struct DownloadCacheHeader {
    std::string name;
    int host_id = 0;
    std::string args;
    int ticket = 0;
};

std::string DownloadCacheIndexFile();
std::string DownloadCacheFile(int id);
std::string DownloadCacheHeaderFile(int id);

// Reads the index once per user; the four download calls do it themselves.
void DownloadCacheInit();
void DownloadCacheSaveIndex();
// Forgets the table (closing open data files); the files stay.
void DownloadCacheFree();
int DownloadCacheNewID();
bool DownloadCacheEqual(const DownloadCacheHeader& a, const DownloadCacheHeader& b);

// Before the request: may add "from_byte" and "from_byte_crc" to args (only
// with a checksum the server gave); sets key.ticket.
void DownloadCacheBegin(DownloadCacheHeader& key, std::string& args);
// The reply header is complete: its "x-crc", "x-from-byte" and "x-not-found".
void DownloadCacheBodyBegin(const DownloadCacheHeader& key, int crc, int from_byte, bool not_found);
// Body bytes as they arrive; each block is on disk before the next.
void DownloadCachePartial(const DownloadCacheHeader& key, const char* data, int length);
// The final reply (header empty: the request failed). May replace both by the
// cached copy. False when the reply was a tail that the data held cannot
// complete: nothing is held for the key any more, header is emptied and body
// says why, and the caller starts the download again (it then goes whole).
bool DownloadCacheEnd(const DownloadCacheHeader& key, std::string& header, std::string& body);

// Drops entries not begun within cache_attachments_time days.
void DownloadCacheDeleteOld();
void DownloadCacheDeleteAll();
void DownloadCacheSetEnabled(bool on);
bool DownloadCacheEnabled();
// Tests: the clock the cache reads (nullptr: the real one); the table's size.
void DownloadCacheSetClock(std::time_t (*clock)());
int DownloadCacheEntries();

}  // namespace cl
