// Account creation and validation, also in batches.
//
// A new account takes the next user id (never reused), the defaults of
// user_rights.h and a crypt(3) hash of its password; an account whose
// password is checked outside holds the outside-check marker instead, and an
// account made without a password holds none: neither matches a typed one.
// The first account of a server is an administrator only when it is made
// from the console, the command file, loopback or an admin_from address.
#pragma once

struct uinfo;

// Validation; reason and msg are buffers of 5000 bytes.
int username_valid(const char* name, char* reason); // 1 when acceptable as a new login name
int uinfo_check(const uinfo* r, char* msg);         // a record from the account form; 1 when valid
int user_exists(const char* name, char* msg);       // 1 for an undeleted local user of that name

int user_next_uid();      // the next local user id
uinfo* uinfo_new_user();  // defaults and the next id; the caller frees it
// A new account's record with the next id, not stored; nullptr when the name
// cannot be stored. The caller saves and frees it.
uinfo* user_new_record(const char* name, const char* pass, int guest, int invited);
// Creates and saves an account; 0 when the name cannot be stored or the save
// failed. hash: pass's hash made beforehand, stored in place of hashing here.
int user_create3(const char* name, const char* pass, int guest, int invited, const char* hash = nullptr);
int user_create2(const char* name, int guest); // its password is checked outside
int user_create(const char* name);
void user_create_finish(const uinfo* r); // the work once a new account is saved
// 1 when the request being handled may make the first administrator: the
// command file or the administration path, no request at all, or a
// connection from loopback or an admin_from address.
int user_create_trusted();

// Administrator test: base0 made as an account, then base1..base(count-1)
// copied from it (full name "base(i mod cycle) n(i)"); names already taken
// are skipped. 0 when base0 fails.
int uinfo_add_bulk(const char* base, int count, int cycle, int create_dirs);
// The same as a background job: begin makes base0 (0 when it fails or a run
// is in progress), each continue step makes a batch of the others (1 while
// it had work), running is 1 until the last is made.
int uinfo_add_bulk_begin(const char* base, int count, int cycle, int create_dirs);
int uinfo_add_bulk_continue();
int uinfo_add_bulk_running();

int user_can_add_all_friends(); // the local users are fewer than user_max_add_all_friends
int user_add_all_friends();     // ... and the default all_users_friends preference is "true"

// Batch creation from a text file (add_users.txt unless file names another;
// a relative name is taken in the data root). With update off, existing
// accounts are skipped; on, they are updated. 1 when the file was read, else
// 0 with "Can not find file [%s]" in msg (5000 bytes).
int user_add_do(int update, int* added, int* modified, const char* file, char* msg);
// The same with the new passwords hashed by the hashing threads, beside the
// loop: each account is stored, in the file's order, once its hashes are
// made, and done is called when the last is stored (finished 0 when the
// threads stopped first and the rest was not stored). 0 when the file cannot
// be read (msg as above), and done is not called; done may be called before
// this returns.
typedef void (*user_add_done_fn)(void* ctx, int finished, int added, int modified);
int user_add_start(int update, const char* file, user_add_done_fn done, void* ctx, char* msg);
// Creates one account or sets its password; display and email are set when
// given. 1 with "Added new user [%s]" or "Updated password for user [%s]" in
// msg, 0 with "Failed to create user [%s]".
// hash: pass's hash made beforehand (beside the loop), stored in place of hashing pass here.
int user_add_one_do(const char* name, const char* pass, const char* display, const char* email, int invite,
                    char* msg, const char* hash = nullptr);

