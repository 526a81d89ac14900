// Batch lookup of the host table in a forked child, with its marker files.
// Until it is built no batch runs.
#pragma once

int dns_init(); // sets the file names and clears the markers; 1
void dns_free(); // frees the batch state
