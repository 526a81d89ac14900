// Saving the user-group edit form (name, options, every member's rights, a
// new owner, deletions) and adding the users picked in a user search. Each
// change is checked against the saving user's rights in the group and his
// permission group's.
#pragma once
struct chan;

void cmd_ugroup_save(int admin);
void cmd_admin_ugroup_save(); // after the administrator check, cmd_ugroup_save(1)
void r_ugroup_adding(chan* c, int admin);
