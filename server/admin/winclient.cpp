#include "winclient.h"

#include <string>

namespace {

struct latest_package {
    int version = 0;
    std::string name;
    int64_t size = 0;
    std::string download_time;
};
latest_package latest;

} // namespace

int winclient_newversion_check() { return 0; }

void winclient_free() {}

int winclient_latest_version() { return latest.version; }

const char* winclient_latest_short_name2() { return latest.name.c_str(); }

int64_t winclient_size() { return latest.size; }

const char* winclient_download_time() { return latest.download_time.c_str(); }

void winclient_set_latest_for_test(int version, const char* name, int64_t size, const char* download_time) {
    latest = latest_package{};
    if (!name) return;
    latest.version = version;
    latest.name = name;
    latest.size = size;
    latest.download_time = download_time ? download_time : "";
}

// No package file is kept until packaging is built.
const char* winclient_latest_name() { return ""; }
