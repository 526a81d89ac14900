// Files attached to articles. Until they are built no group holds one.
#pragma once

// Moves one group's attached-file records from the old host id to the new; 1 when all were rewritten.
int ifile_change_hid(int gid, int old_hid, int new_hid);
