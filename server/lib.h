// General library: host id, flag bits, headers of mail and news texts,
// hashes, e-mail helpers, passwords, connection addresses, the main-process
// flag, version numbers and file comparisons.
#pragma once

// Records this process as the main server process (at start and after detach).
void lib_set_main_thread();
// 1 in the recorded process; a forked child neither counts, lists nor logs.
int lib_is_main_thread();
