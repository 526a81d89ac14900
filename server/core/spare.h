// Empty files made ahead by a worker thread, in a folder of their own, for
// new versions of files written on the loop: making a file (the file system
// finding it an inode) is slow enough to hold up the loop's other answers,
// taking one made ahead is not. A taken spare is renamed over the file it
// replaces, so the folder lies on the same file system as those files.
#pragma once

#include <cstddef>

// Removes the files an earlier run left in dir (made ahead, never put in
// place: nothing answered depends on them) and starts the worker, which
// keeps up to keep files ready. None are made when dir lies on another file
// system than the folder beside (or, before it is made, its parent). 1 when
// it runs.
int spare_start(const char* dir, int keep, const char* beside);
// Stops the worker and removes the spares not taken.
void spare_stop();
// A ready spare, opened for writing: its descriptor, its path in path (at
// most size bytes with the 0); -1 when none is ready, which nothing waits for.
int spare_take(char* path, size_t size);
int spare_ready(); // the number ready now
