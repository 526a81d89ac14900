// Deletion of accounts unused for too long: the daily run starts it
// (users_delete_aged_begin, user.h), the background-job step advances it a
// slice at a time (users_delete_aged_continue). It first counts, and stops
// when the clock looks wrong or more than half of the accounts would go,
// unless delete_accounts_force is on.
#pragma once

struct uinfo;

int users_delete_aged_one(uinfo* u); // looks at one account during the walk; 1
int users_delete_aged_running();     // 0 when no run is in progress, else 1 counting, 2 deleting
