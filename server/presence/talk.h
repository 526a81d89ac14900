// Private talk sessions. Until talks are built there are none.
#pragma once

int talk_free_all(); // frees every session; 1
void talk_check_present(); // checks both ends of every session (every 10 s)
void talk_idle(); // frees sessions unused for 1800 s (every 60 s)
