// Server links on the HTTP reader's side: the records a master reads from
// its slaves and a slave reads from its master. Until the federation is
// built, every command is unknown and is logged.
#pragma once

struct chan;

void master_read(chan* c); // a complete record from a slave on c
void slave_read(chan* c);  // a complete answer from the master on c (kind "to master")
