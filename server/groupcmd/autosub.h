// Automatic subscriptions of new users (autosub.dat). Until they are built
// the list is empty.
#pragma once

void autosub_load(); // reads autosub.dat
void autosub_free(); // frees the list
