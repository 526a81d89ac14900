// Login records written behind the loop, by a thread of their own, for
// rewrites that no answer waits for.
#pragma once

// Queues the file's new content (replacing one queued for the same path);
// 0 when no thread could be had, and the caller writes it itself.
int login_behind_queue(const char* path, const void* bytes, int length);
// Before the loop writes or removes path itself: what is queued for it is
// dropped and a write of it under way is waited for.
void login_behind_settle(const char* path);
// Waits until everything queued is written.
void login_behind_flush();
// Writes what is queued and joins the thread (shutdown).
void login_behind_stop();
