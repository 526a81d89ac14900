// User commands: invitation codes. Until they are built no code is issued.
#pragma once

void invite_code_free_old(int all); // frees codes older than 900 s, or all of them

struct chan;
void cmd_nocmd(chan* c);          // a word nobody took: the request-error answer
void cmd_user_check_input_vars(); // preference values sent with the request; none until preferences are built
