// Password hashes checked beside the loop: a small pool of threads computes
// whether a typed password hashes to a stored hash, so the 25-30 ms of one
// hash never stall the loop. The threads see only those two texts; the
// answer comes back on the loop, in the callback, in a later turn, woken
// through a descriptor in the network wait. Everything else stays on the
// loop's thread.
//
// Checks are handed to the threads a few at a time, in order; a check whose
// requester is gone by then (its want callback says so) is dropped unhashed.
#pragma once

// match: 1 the password hashes to the stored value, 0 it does not, -1 the
// check was dropped (its requester went away, or the pool stopped).
typedef void (*pass_pool_done_fn)(void* ctx, int match);
// 1 while the requester still waits for the answer; asked on the loop.
typedef int (*pass_pool_want_fn)(void* ctx);

// Starts threads (the setting hash_threads, 0 for one per core the process
// may run on beside the loop's, one on a single core). 1 when running; 0 when no thread or wake descriptor could be
// had, and checks are then computed by their callers on the loop.
int pass_pool_start(int threads);
int pass_pool_running(); // the number of threads, 0 when stopped
// Queues a check (copies of both texts, the typed one wiped when done).
// done gets ctx exactly once, from pass_pool_collect or pass_pool_stop.
// 0 when the pool is not running (nothing queued, done not called).
int pass_pool_queue(const char* stored, const char* typed, pass_pool_done_fn done, pass_pool_want_fn want,
                    void* ctx);
// A new hash of a typed password (a new salt), for an account's new
// password: done gets the hash text (valid during the call), or null when no
// hash could be made; dropped 1 when the requester went away or the pool stopped.
typedef void (*pass_pool_made_fn)(void* ctx, const char* hash, int dropped);
int pass_pool_queue_new(const char* typed, pass_pool_made_fn done, pass_pool_want_fn want, void* ctx);
// The hash to keep for a typed password an outside check accepted: stored
// itself when it already matches (no new hash made), else a new hash; done
// as for pass_pool_queue_new.
int pass_pool_queue_renew(const char* stored, const char* typed, pass_pool_made_fn done, pass_pool_want_fn want,
                          void* ctx);
// On the loop, each turn: answers the oldest finished check, one a call, and
// while more are finished the next wait does not sleep.
void pass_pool_collect();
// Joins the threads; every unanswered check gets -1.
void pass_pool_stop();
