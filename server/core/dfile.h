// Data-directory layout: every path under the data root (setting path) is
// built here, so the folder layout, the shallow and deep forms of user and
// group folders and the choice of template folder live in one place.
//
// Builders without a buffer argument return a static buffer of their own
// (at most 4999 characters) valid until the same builder runs again;
// file_root rotates over 3 buffers and file_user_file over 2. Builders with a
// buffer write at most 4999 characters into it (5000 bytes).
//
// Names are confined to their folder: a name with a ".." component gives an
// empty path, which every open refuses, and an error line; the template
// look-up refuses absolute names as well.
#pragma once

// Under the data root; "." stands for an empty root in file_root, file_root2,
// file_lang and the template look-up.
const char* file_root(const char* name);            // {root}/{name}
char* file_root2(char* bf, const char* name);
// A path as pages and replies may show it: relative to the data root, so
// that no visitor learns where the data lives; a path outside the root shows
// only its file name. Points into the argument.
const char* file_shown(const char* path);
const char* file_work(const char* name);            // {root}/work/{name}
char* file_work2(char* bf, const char* name);
const char* file_client(const char* name);          // {root}/client/{name}
const char* file_lang(const char* name);            // {root}/lang/{name}
const char* file_partn(int n);                      // work/part_{n}.tmp
const char* file_smtp(int n);                       // work/m_{n}.tmp
const char* file_nntp(int n);                       // work/n_{n}.tmp

// User folders: users/u{u/100}/{u} below the user threshold, else
// users/uhigh/u{u/10^8}/u{..}/u{..}/u{..}/{u}.
char* file_user_dir(int u, char* bf);
char* file_user_dir_file(int u, const char* name, char* bf);
const char* file_user_file(int u, const char* name);
const char* file_user(int u);                       // u_info.dat
const char* file_loggedin(int u);                   // u_login.dat
const char* file_sub(int u);                        // sub.dat
const char* file_sub_new(int u);                    // sub.new

// Group folders: items/{g} below the group threshold, else items/high/g{g/10000}/g{g/100}/{g}.
char* file_items_dir(int g, char* bf);
char* file_items(int g, const char* name, char* bf);
const char* file_item_dir(int g);
const char* file_ifile_dir(int g);
const char* file_group(int g, const char* name);
const char* file_item_idx(int g, int n);            // i_{n}.idx
const char* file_item_itm(int g, int n);            // i_{n}.itm
const char* file_ifile_idx(int g);                  // ifile.idx
const char* file_ifile_idx_new(int g);              // ifile.idx_new
const char* file_ifile_n(int g, int n);             // f_{n}.dat
const char* file_members(int g);                    // members.dat
const char* file_members_new(int g);                // members.new

// Template look-up: the folder pages, help, tplhx or tpl (by the flags below),
// then the first existing of {lang}/{set}/name, {lang}/name, {set}/name, else
// name itself untested.
const char* file_tpl(const char* name);
const char* file_define(const char* name);          // definition files beside the templates
const char* file_tpl2(const char* base, const char* name); // current language and set
const char* file_tpl3(const char* base, const char* name, const char* lang, const char* set);

// Thresholds of the deep folder forms, fixed for the run once read from (or
// written to, synced) users/hash_change.txt and items/hash_change.txt. A
// missing file takes the lowest number already in the deep form, else one
// above the highest issued.
int user_change_hash_at();
int group_change_hash_at();

// Template flags, set per request; the setters return 1.
int file_set_halvex_client(int flag);
int file_is_halvex_client();
int file_set_is_help(int flag);
int file_is_help();
int file_set_is_pages(int flag);
int file_is_pages();

// Start-up: creates the work folder (0700) and seeds the generator; 1.
int lib_init();
void lib_randomize(); // seeds rand with the time
int lib_rand();       // next value of rand

// Where the highest issued user and group numbers come from (the persistent
// variables); until set they count as 0.
void dfile_set_id_sources(int (*highest_user)(), int (*highest_group)());
// Where the current language and template set come from (the language
// module); until set both are empty.
void dfile_set_lang_sources(const char* (*lang)(), const char* (*set)());
// Forgets the thresholds so the next user or group path reads them again
// (a new data root, tests).
void dfile_forget_thresholds();
