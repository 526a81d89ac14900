#include "cmd_language.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_client.h"
#include "common.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mfile.h"
#include "safe.h"

#include <cstring>

void cmd_language_data(chan*, int client_version, int answer_always) {
    const int current = lang_current_client_version();
    dmsg("cur_ver=%d, current=%d\n", client_version, current);
    if (client_version >= current) {
        if (answer_always) cmd_ok_lang(1, "No new language data");
        return;
    }
    MFILE* f = mem_fopen(lang_current_cl_file(), "r");
    if (!f) {
        if (answer_always) cmd_ok_lang(1, "No new language data");
        return;
    }
    cmd_hprint_success();
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        int n = static_cast<int>(strlen(line));
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        hprintf("%s\r\n", line);
    }
    mem_fclose(&f);
}

void cmd_get_language_data(chan* c) {
    const char* name = form_find("lang_name");
    const int version = form_find_int("lang_version");
    if (!lang_set(name)) {
        cmd_okf(0, lang_getf("No such language (%s)\n"), lib_script_fix(name));
        return;
    }
    cmd_language_data(c, version, 1);
    cmd_brand_data(c);
}

void cmd_maybe_language_data(chan* c) {
    if (!is_halvex_client || halvex_client_version < lib_version_to_int("1.2b")) return;
    cmd_language_data(c, form_find_int(stringf("lang_%s", lang_current())), 0);
    hprintf("cur_language %s\r\n", lang_current());
}
