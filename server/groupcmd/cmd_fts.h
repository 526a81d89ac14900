// The full-text search page: the search form with the user's choices, one
// page of hits among the discussion groups the user may read, and one row
// per hit.
#pragma once

struct chan;

void cmd_ft_search(chan* c);
// Cuts text (at most 4999 characters) into at most max terms at the given
// separators; a term in double quotes is kept whole (also an empty one) and
// drops what was gathered before its opening quote. The terms point into one
// buffer that stays valid until the next call.
int split_terms(const char* text, char** terms, int max, const char* separators);
void ft_search_cb(const char* block); // one row per hit of the page
