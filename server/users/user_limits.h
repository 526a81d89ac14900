// Daily posting limits, article deletion counts and account repairs.
#pragma once

struct uinfo;

void user_del_list_free(); // the day's counts of deleted articles start again
void user_post_list_free(); // the day's post counts start again
