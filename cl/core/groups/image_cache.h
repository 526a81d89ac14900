// The controller's image cache: pictures the server hands out for display
// (brand image, advert banners), kept in the folder "cache" of the data
// folder as file0..file99 with the index "list.txt", 30 days at most. One
// process at a time uses it ("cache_lock", an fcntl lock); another works
// without it.
#pragma once

#include <string>
#include <vector>

namespace cl::TMain {

struct CacheEntry {
    std::string key, file_name, content_type;
    int version = 0;
};

// The folder with its trailing '/'.
std::string ImageCacheFolder();
// True when an entry with that key and version has a readable data file.
bool ImageCacheLookup(const std::string& key, int version, std::string& content_type, std::string& data);
// Stores the picture under the key: the data file first (through a
// temporary file), then the index. False when nothing was stored (no lock,
// a hundred files, a failed write); the old entry then stays.
bool ImageCacheAdd(const std::string& key, int version, const std::string& content_type, const std::string& data);
// The entry list afresh from the index, expired files removed; leaves the
// cache locked when the lock could be taken.
bool ImageCacheLoad();
bool ImageCacheSave();
std::string NewCacheName();  // the first free "file%d" (0..99), else ""
bool LockImageCache();
bool UnlockImageCache();    // true when it was held
const std::vector<CacheEntry>& ImageCacheEntries();
// A key as the index holds it: '%', blanks and control characters as %XX.
std::string ImageCacheKeyText(const std::string& key);
// Blanks, control characters (and '%' when asked) as %XX.
std::string PercentEncodeBlanks(const std::string& text, bool percent_too);

}  // namespace cl::TMain
