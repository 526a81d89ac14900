// User commands: invitation codes. Until they are built no code is issued.
#pragma once

void invite_code_free_old(int all); // frees codes older than 900 s, or all of them
