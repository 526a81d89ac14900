// Windows-client packages of the client folder. Until packaging is built no
// package is looked for, so no new version is ever found and there is no
// package to offer.
#pragma once

#include <cstdint>

int winclient_newversion_check(); // 1 when a newer client package was found
void winclient_free(); // frees the per-language package names

const char* winclient_latest_name();          // path of the newest package; "" when none
int winclient_latest_version();              // version integer of the newest package; 0 when none
const char* winclient_latest_short_name2();  // its file name under /files/; "" when none
int64_t winclient_size();                    // its size in bytes
const char* winclient_download_time();       // its approximate download time as text

// Test hook: the newest package as if one had been built (null name: none again).
void winclient_set_latest_for_test(int version, const char* name, int64_t size, const char* download_time);
