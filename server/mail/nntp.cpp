// Rendering of stored articles as news articles or mail: plain, or with
// their attached files as MIME parts or links.
#include "nntp.h"

#include "cgilib.h"
#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "ifile.h"
#include "item.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mime64.h"
#include "mivra.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int LINE_MAX_LEN = 4998;

// The next line of text (LF cut, CR before it too), at most LINE_MAX_LEN characters.
bool text_line(const char** at, std::string* line) {
    const char* p = *at;
    if (!*p) return false;
    const char* lf = strchr(p, '\n');
    const char* end = lf ? lf : p + strlen(p);
    const char* cut = end > p && end[-1] == '\r' ? end - 1 : end;
    line->assign(p, std::min<size_t>(static_cast<size_t>(cut - p), LINE_MAX_LEN));
    *at = lf ? lf + 1 : end;
    return true;
}

bool has_prefix(const std::string& line, const char* const* dropped, int n) {
    for (int i = 0; i < n; i++)
        if (!strnicmp2(line.c_str(), dropped[i])) return true;
    return false;
}

// Lines go through the plain writer: a formatted write may be bounded below a line's length.
void body_line(print_fn p, const std::string& line, int dot_stuff) {
    if (dot_stuff && line[0] == '.') p(".");
    p(line.c_str());
    p("\r\n");
}

// A file name in a link path: letters, digits and ".-_" as they are, other bytes %XX.
std::string path_encode(const char* name) {
    std::string out;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++) {
        if (!lib_should_ref_encode(*c) || strchr(".-_", *c)) out += static_cast<char>(*c);
        else out += stringf("%%%02X", *c);
    }
    return out;
}

// A header line as it leaves: text out of ASCII as RFC 2047 words.
void header_line(print_fn p, const std::string& line) {
    p(email_header_line_encode(line).c_str());
    p("\r\n");
}

// Whether the article's body holds bytes out of ASCII, whether they are
// UTF-8, and whether its headers declare a Content-Type.
void body_facts(const char* text, bool* eight_bit, bool* typed, bool* utf8) {
    *eight_bit = *typed = false;
    *utf8 = true;
    const char* body = nullptr;
    for (const char* p = text; *p && !body;) {
        const char* lf = strchr(p, '\n');
        const char* end = lf ? lf : p + strlen(p);
        if (end == p || (end == p + 1 && *p == '\r')) body = lf ? lf + 1 : end;
        else if (!strnicmp2(p, "content-type:")) *typed = true;
        p = lf ? lf + 1 : end;
    }
    for (const char* b = body; b && *b; b++)
        if (static_cast<unsigned char>(*b) >= 0x80) {
            *eight_bit = true;
            *utf8 = utf8_valid(body, strlen(body)) != 0;
            return;
        }
}

// Stored text is UTF-8, and a body without a declared type says so; one an
// earlier version stored in another set goes with its own bytes, declared as
// the pages show it.
const char* plain_type(bool utf8) {
    return utf8 ? "Content-Type: text/plain; charset=utf-8" : "Content-Type: text/plain; charset=windows-1252";
}

print_fn b64_out = nullptr;
int b64_print(const char* text) { return b64_out(text); }

} // namespace

int nntp_to_mime(printf_fn pf, print_fn p, const char* text, int n, char** datas, const int* lens, char** names,
                 char** types, int dot_stuff, int with_headers, int with_body, const char* const* dropped,
                 int ndropped) {
    std::vector<const char*> all{text};
    std::vector<int> all_lens{static_cast<int>(strlen(text))};
    for (int i = 0; i < n; i++) {
        all.push_back(datas[i]);
        all_lens.push_back(lens[i]);
        all.push_back(names[i]);
        all_lens.push_back(static_cast<int>(strlen(names[i])));
        all.push_back(types[i]);
        all_lens.push_back(static_cast<int>(strlen(types[i])));
    }
    const std::string boundary = cgi_create_mime_boundary(all.data(), all_lens.data(), static_cast<int>(all.size()));
    std::string line, content_type;
    const char* at = text;
    bool head = true, found_body = false;
    while (text_line(&at, &line)) {
        if (head) {
            if (!line.empty()) {
                if (!strnicmp2(line.c_str(), "content-type: ")) {
                    if (content_type.empty()) content_type = line;
                } else if (!strnicmp2(line.c_str(), "MIME-Version: ") || has_prefix(line, dropped, ndropped)) {
                } else if (with_headers) {
                    header_line(p, line);
                }
                continue;
            }
            head = false;
            found_body = true;
            if (with_headers)
                pf("MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"%s\"\r\n", boundary.c_str());
            if (!with_body) break;
            if (with_headers) p("\r\n");
            bool eight_bit, typed, utf8;
            body_facts(text, &eight_bit, &typed, &utf8);
            pf("%s\r\n--%s\r\n%s%s\r\n\r\n", lang_get("This is a multi-part message in MIME format."),
               boundary.c_str(), content_type.empty() ? plain_type(utf8) : content_type.c_str(),
               content_type.empty() && eight_bit ? "\r\nContent-Transfer-Encoding: 8bit" : "");
            continue;
        }
        body_line(p, line, dot_stuff);
    }
    if (!found_body || !with_body) return 0;
    for (int i = 0; i < n; i++) {
        pf("--%s\r\nContent-Type: %s;\r\n name=\"%s\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: inline;\r\n filename=\"%s\"\r\n\r\n",
           boundary.c_str(), types[i], names[i], names[i]);
        b64_out = p;
        base64_encode3(datas[i], lens[i], b64_print);
    }
    pf("--%s--\r\n\r\n", boundary.c_str());
    return 1;
}

int nntp_add_mime_attachment(printf_fn pf, print_fn p, int gid, const idx* r, const char* text, int64_t limit,
                             int dot_stuff, int with_headers, int with_body, int is_admin, int mode) {
    std::vector<const char*> dropped;
    const int show_ip = atoi(ini_get(INI_show_posting_ip));
    if (!((mode == 0 && show_ip != 0 && show_ip != 1) || (show_ip == 1 && is_admin))) dropped.push_back("nntp-posting-host:");
    if (mode == 1)
        for (const char* h : {"xref:", "posted:", "x-trace:", "received:", "relay-version:", "x-complaints-to:",
                              "posting-version:", "nntp-posting-date:"})
            dropped.push_back(h);
    const int nd = static_cast<int>(dropped.size());
    int fids[ITEM_MAX_FIDS];
    const int nf = r ? item_get_fids(r, fids) : 0;
    bool links = false;
    if (nf > 0 && !r->inline_) {
        int64_t sum = 0;
        for (int i = 0; i < nf; i++) sum += ifile_size(gid, fids[i]);
        if (sum <= limit) {
            std::vector<char*> datas, names, types;
            std::vector<int> lens;
            for (int i = 0; i < nf; i++) {
                const ifile* f = ifile_get(gid, fids[i]);
                char* data = nullptr;
                int64_t len = 0;
                if (!f || !lib_file_read(file_ifile_n(gid, fids[i]), &data, &len)) continue;
                datas.push_back(data);
                lens.push_back(static_cast<int>(len));
                names.push_back(d_strdup(f->fname));
                types.push_back(d_strdup(f->content_type));
            }
            if (!datas.empty()) {
                const int res = nntp_to_mime(pf, p, text, static_cast<int>(datas.size()), datas.data(), lens.data(),
                                             names.data(), types.data(), dot_stuff, with_headers, with_body,
                                             dropped.data(), nd);
                for (size_t i = 0; i < datas.size(); i++) {
                    d_free(datas[i]);
                    d_free(names[i]);
                    d_free(types[i]);
                }
                return res;
            }
        } else {
            links = true;
        }
    }
    std::string line;
    const char* at = text;
    bool head = true, eight_bit, typed, utf8;
    body_facts(text, &eight_bit, &typed, &utf8);
    while (text_line(&at, &line)) {
        if (head) {
            if (!line.empty()) {
                if (has_prefix(line, dropped.data(), nd) || !with_headers) continue;
                header_line(p, line);
                continue;
            }
            head = false;
            if (with_headers && eight_bit && !typed) {
                p("MIME-Version: 1.0\r\n");
                p(plain_type(utf8));
                p("\r\nContent-Transfer-Encoding: 8bit\r\n");
            }
            if (!with_body) break;
            if (!with_headers) continue;
        }
        body_line(p, line, dot_stuff);
    }
    if (with_body && links && r)
        for (int i = 0; i < nf; i++)
            pf("\r\n\r\n%s: %s/files/%d/%d/%s\r\n", lang_get("Attachment"), mivra_ref(), gid, fids[i],
               path_encode(ifile_name(gid, fids[i])).c_str());
    return 1;
}
