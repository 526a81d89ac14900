// Windows-client packages of the client folder. Until packaging is built no
// package is looked for, so no new version is ever found.
#pragma once

int winclient_newversion_check(); // 1 when a newer client package was found
void winclient_free(); // frees the per-language package names
// The current client package: its path, and its short file name for
// download links; until packaging is built, none ("").
const char* winclient_latest_name();
const char* winclient_latest_short_name2();
