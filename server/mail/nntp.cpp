#include "nntp.h"

#include "dir.h"
#include "item.h"

#include <cstring>

void nntp_ini_loaded() {}

void nntp_free() {}

void nntp_idle() {}

std::string nntp_add_headers(const char* text, int hid, int gid, int num, int, int, int) {
    const char* body = strstr(text, "\n\n");
    const char* end = body ? body + 1 : text + strlen(text);
    for (const char* p = text; p < end;) {
        if (!strnicmp(p, "message-id: ", 12)) return text;
        const char* lf = strchr(p, '\n');
        if (!lf) break;
        p = lf + 1;
    }
    return std::string("Message-ID: ") + item_make_mid(hid, gid, num) + "\n" + text;
}
