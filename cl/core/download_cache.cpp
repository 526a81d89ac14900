// Stands in until the download cache lands: nothing is kept, every
// download goes whole and its reply passes unchanged.
#include "core/download_cache.h"

namespace cl {

void DownloadCacheBegin(DownloadCacheHeader&, std::string&) {}
void DownloadCacheBodyBegin(const DownloadCacheHeader&, int, int, bool) {}
void DownloadCachePartial(const DownloadCacheHeader&, const char*, int) {}
bool DownloadCacheEnd(const DownloadCacheHeader&, std::string&, std::string&) { return true; }

}  // namespace cl
