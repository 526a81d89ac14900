// Discussion and chat-room commands: the per-day rate records that limit how
// often a user may post. Until they are built no record is kept.
#pragma once

void cmd_daily_rate_rec_init(int slots); // allocates the rate table
void cmd_daily_rate_rec_clear(); // frees the day's records (daily)
void cmd_daily_rate_rec_free(); // frees the table
