// Windows-client packages: the newest client archive of the client folder
// ({path}/client/Kestrum{ver}.zip, version written compactly as in 26k),
// one self-extracting package per language built from it with the site's
// settings, per-user and silent-install packages on request, and the
// download names users ask for mapped back to package files.
#pragma once

#include <cstdint>

// ---- Versions and names ----
int string_to_version(const char* text);               // "26k" gives 2611; 0 when shorter than 3, -1 malformed
int winclient_filename_to_version(const char* name);   // Kestrum26k.zip gives 2611; 0 without a known ending
// {base}{ver}_{language}.exe, {base}{ver}_{language}_{user}.exe, tmp_{base}{ver}.exe (temporary ring).
const char* winclient_exe_name(const char* base, int version, const char* language);
const char* winclient_exe_name_for_user(const char* base, int version, const char* user, const char* language);
const char* winclient_exe_name_tmp(const char* base, int version);

// ---- The package tables ----
// Rescans the folder and refills the tables; the current language's package path.
const char* winclient_find_latest_name(const char* folder);
// Rescans the client folder; 1 when a newer archive arrived since the last
// check (persistent slots 7 and 81 kept), else 0.
int winclient_newversion_check();
void winclient_free(); // empties the tables; no version

const char* winclient_latest_name();         // path of the current language's package; "" when none
const char* winclient_latest_short_name();   // its file name
const char* winclient_latest_short_name2();  // its download name (program base name in front); "" when none
const char* winclient_latest_sha256();       // hex SHA-256 of that package; "" when none
int winclient_latest_version();              // version integer of the newest archive; 0 when none
int64_t winclient_size();                    // the package's size in bytes
const char* winclient_download_time();       // its approximate download time as text

// Download names: "" or the name with Kestrum in place of the program base name.
const char* winclient_name_translate(const char* name);
// 1 when name (100 characters at most; a shortened language name is
// rewritten in place to the full one) is a package of the client folder.
int winclient_match(char* name);

// ---- Building ----
const char* winclient_file(const char* name);   // {path}/client/{name} (temporary ring)
char* winclient_temp_zip_name(char* bf);        // {path}/client/Kestrum{ver}.tmp; bf of 5000 bytes
int winclient_default_use_ssl();
// The base archive and every language's site package: 1 built or nothing
// to build, 0 failed or switched off.
int winclient_create();
void winclient_create2(int lang);
int winclient_create_base(const char* source, const char* dest);
// The configuration files of one package; login_token (one-time, never a
// password) may be null or empty.
int winclient_create_ini_files(const char* user, const char* login_token);
int winclient_create_temp_dat(const char* source);
// One package in the current language, its path into bf (5000 bytes); null
// when it could not be built (nothing left behind). With a user or an
// install folder the package goes under a random name that no download
// name matches.
char* winclient_create3(char* bf, int lang, const char* user, const char* login_token, const char* folder, int stop);
char* winclient_create_for_user(char* bf, const char* user, const char* login_token);
char* winclient_create_silent_install(char* bf, const char* user, const char* login_token, const char* folder,
                                      int stop);

// ---- Requests for packages made on demand (default language) ----
// For files/u_{user}/{link token}/...: built only when the link token was
// made for that user (it is used up) or the request's session is that
// user's (the package then carries a one-time login token); a null token is
// the invitation mail of a signed-in inviter. The package path, or null.
const char* winclient_request_for_user(const char* user, const char* link_token);
// For files/client/...: default_user only, or a login token when the
// request's session is that user's; a folder that is not a plain path is refused.
const char* winclient_request_silent(const char* user, const char* pass, const char* folder, int start_after);
// The name a package made on request goes out under (last one made).
const char* winclient_made_download_name();
// A random one-time link token for user's package (7 days) into out (65 bytes); 1, or 0 with out empty.
int winclient_link_token_make(const char* user, char* out, int size);
void winclient_link_tokens_free();

// Test hook: the newest package as if one had been built (null name: none again).
void winclient_set_latest_for_test(int version, const char* name, int64_t size, const char* download_time);
