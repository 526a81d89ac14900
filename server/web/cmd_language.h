// Language data for the desktop client: the lines of the current language's
// client phrase file, sent when the client's copy is older, on request
// (get_language, no login needed) and inside the login data and the replies
// to account changes.
#pragma once

struct chan;

// Handler of get_language: the language by lang_name, the client's copy by lang_version.
void cmd_get_language_data(chan* c);
// For desktop clients from version 1.2b on: the phrase lines when the copy
// named by the form value "lang_{language}" is older, then "cur_language".
void cmd_maybe_language_data(chan* c);
// The phrase lines when client_version is older than the current file;
// otherwise, with answer_always set, the success result "No new language data".
void cmd_language_data(chan* c, int client_version, int answer_always);
