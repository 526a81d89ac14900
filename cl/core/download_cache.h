// The download cache: every attachment download kept on disk, resumed from
// the bytes held and served again from disk when unchanged.
// Stands in until the download cache lands: only the calls the data viewer
// makes, and they keep nothing (the real module replaces this file).
#pragma once

#include <string>

namespace cl {

struct DownloadCacheHeader {
    std::string name;
    int host_id = 0;
    std::string args;
    int ticket = 0;
};

// May append the resume arguments to args; sets key.ticket.
void DownloadCacheBegin(DownloadCacheHeader& key, std::string& args);
void DownloadCacheBodyBegin(const DownloadCacheHeader& key, int crc, int from_byte, bool not_found);
void DownloadCachePartial(const DownloadCacheHeader& key, const char* data, int length);
// False when a tail did not fit what was held: the download must start again.
bool DownloadCacheEnd(const DownloadCacheHeader& key, std::string& header, std::string& body);

}  // namespace cl
