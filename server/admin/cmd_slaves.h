// The master's slaves page and its save, the reload of slaves.dat, and the
// pages through which another server's administrator registers his server
// as a slave, held until this server's administrator approves it.
#pragma once

struct chan;
struct slave;

void cmd_slaves(chan* c);         // the slaves page from a fresh read of slaves.dat
void cmd_slaves_reload(chan* c);  // reloads the table, rebuilds the host table, shows the page
void cmd_slave_save(chan* c);     // the page's rows, new slave and held registrations
// Row callback of the slave rows, over the list set with cmd_slaves_rows_of.
void config_cb_sub(const char* block);
void cmd_slaves_rows_of(slave* list);
void cmd_slave_register(chan* c); // the registration form (no login)
void r_slave_register(chan* c);   // its submission (no login)
