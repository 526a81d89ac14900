#include "email.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "chan.h"
#include "dlib.h"
#include "ini.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "mime64.h"
#include "mivra.h"
#include "safe.h"
#include "user_remember.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int LINE_MAX_CHARS = 4999;

bool header_is(const char* line, const char* name) { return !strncasecmp(line, name, strlen(name)); }

// Base64 of the bytes in one run, without line breaks.
std::string base64_of(const char* data, int len) {
    static std::string out;
    out.clear();
    base64_encode3(data, len, [](const char* t) {
        if (t[0] != '\r' && t[0] != '\n') out += t;
        return 0;
    });
    return out;
}

bool is_ascii(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p >= 0x80) return false;
    return true;
}

// RFC 2047 encoded words of at most 45 bytes each (60 base64 characters),
// never cutting a UTF-8 sequence.
std::string encoded_words(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t n = std::min<size_t>(45, text.size() - at);
        while (n > 1 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) n--;
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + base64_of(text.data() + at, static_cast<int>(n)) + "?=";
        at += n;
    }
    return out;
}

// The address part of a header value: inside <...> when present.
std::string address_of(const char* text) {
    const char* lt = strrchr(text, '<');
    if (!lt) return text;
    const char* gt = strchr(lt, '>');
    return gt ? std::string(lt + 1, gt) : std::string();
}

// Writes the server's own headers once both From: and To: are through.
void add_own_headers(MFILE* q, int count, int give_bounces, const char* rcpt) {
    if (!give_bounces) mem_fprintf(q, "X-Kestrum-Give-Bounces: false\n");
    if (rcpt && *rcpt) mem_fprintf(q, "X-Kestrum-RCPT-TO: %s\n", rcpt);
    mem_fprintf(q, "X-%s: %s\n", mivra_program_name(), mivra_server_info());
    mem_fprintf(q, "%s: %d\n", "X-Kestrum-Count", count);
}

} // namespace

void email_recheck_ini_vals() {}

void email_idle() {}

int smtp_max_kestrum_count() { return 3; }

int email_file2(const char* path, int count, int give_bounces, const char* rcpt) {
    MFILE* in = mem_fopen(path, "r");
    if (!in) {
        emsg("Unable to open %s %s\n", "mail file", path);
        return 0;
    }
    const char* que = file_work("email.que");
    MFILE* q = mem_fopen(que, "a");
    if (!q) {
        emsg("Unable to open %s %s\n", "mail queue", que);
        mem_fclose(&in);
        return 0;
    }
    gmsg(LOG_EMAIL_OUT, ".******** New Email Message ********\n");
    char line[LINE_MAX_CHARS + 2];
    char from[LINE_MAX_CHARS + 1] = "", to[LINE_MAX_CHARS + 1] = "";
    bool in_headers = true, have_date = false, own_done = false;
    while (mem_fgets(line, sizeof line, in) && line[0]) {
        line[strcspn(line, "\r\n")] = 0;
        if (in_headers && !line[0]) {
            if (!have_date) mem_fprintf(q, "Date: %s\n", lib_email_date());
            if (!own_done) add_own_headers(q, count, give_bounces, rcpt);
            in_headers = false;
            mem_fprintf(q, "\n");
            continue;
        }
        if (in_headers) {
            // Mail from outside may not carry the server's own control headers.
            if (header_is(line, "X-Kestrum-")) continue;
            if (header_is(line, "Date:")) have_date = true;
            if (header_is(line, "From:") && !from[0]) ncpy(from, line + 5, LINE_MAX_CHARS);
            if (header_is(line, "To:") && !to[0]) ncpy(to, line + 3, LINE_MAX_CHARS);
            mem_fprintf(q, "%s\n", line);
            if (!own_done && from[0] && to[0]) {
                add_own_headers(q, count, give_bounces, rcpt);
                own_done = true;
            }
            continue;
        }
        mem_fprintf(q, "%s%s\n", line[0] == '.' ? "." : "", line);
    }
    if (in_headers) {
        if (!have_date) mem_fprintf(q, "Date: %s\n", lib_email_date());
        if (!own_done) add_own_headers(q, count, give_bounces, rcpt);
    }
    mem_fprintf(q, "\n.\n");
    mem_fclose(&in);
    const int closed = mem_fclose(&q);
    if (closed != 0) {
        emsg("Unable to open %s %s\n", "mail queue", que);
        return 0;
    }
    gmsg(LOG_EMAIL_OUT, "Queued email for sending to [%s] from [%s]\n", to, from);
    return 1;
}

int email_file(const char* path) { return email_file2(path, 0, ini_true(INI_give_email_bounces), nullptr); }

char* email_header_encode(const char* text, char* bf, int size) {
    if (!text) text = "";
    std::string out = text;
    if (!is_ascii(text)) {
        const char* lt = strrchr(text, '<');
        if (lt && strchr(lt, '>')) {
            // Only the name of "Name <addr>" may be encoded; quotes around it go.
            std::string name(text, lt);
            std::string bare;
            for (char ch : name)
                if (ch != '"') bare += ch;
            while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.pop_back();
            out = encoded_words(bare) + " " + lt;
        } else {
            out = encoded_words(text);
        }
    }
    ncpy(bf, out.c_str(), size - 1);
    return bf;
}

char* email_param_quote(const char* text, char* bf, int size) {
    if (!text) text = "";
    std::string plain = is_ascii(text) ? std::string(text) : encoded_words(text);
    std::string out = "\"";
    for (char ch : plain) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '"';
    ncpy(bf, out.c_str(), size - 1);
    return bf;
}

int email_header_value_ok(const char* text) {
    if (!text) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 0x20 && *p != '\t') return 0;
    return 1;
}

int email_address_ok(const char* text) {
    if (!text || !email_header_value_ok(text)) return 0;
    const std::string a = address_of(text);
    const size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return 0;
    if (a.find_first_of(" \t<>()[],;:\\\"") != std::string::npos) return 0;
    const std::string domain = a.substr(at + 1);
    return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.';
}

int email_message_with_file2(const char* from, const char* reply_to, const char* to, const char* subject,
                             const char* text, const char* file) {
    if (!email_address_ok(from) || !email_address_ok(to) || (reply_to && *reply_to && !email_address_ok(reply_to)) ||
        !email_header_value_ok(subject)) {
        wmsg("Mail refused: a header value or an address is not acceptable\n");
        return 0;
    }
    char* data = nullptr;
    int64_t len = 0;
    if (file && (!lib_file_read(file, &data, &len) || !data)) {
        emsg("Unable to open %s %s\n", "attachment", file);
        return 0;
    }
    char path[5000];
    file_work2(path, "email%d.tmp");
    FILE* f = lib_mktemp(path, "w");
    if (!f) {
        emsg("Unable to open %s %s\n", "mail file", path);
        if (data) d_free(data);
        return 0;
    }
    char boundary[2 * REMEMBER_TOKEN_BYTES + 1] = "";
    if (file && !user_random_token(boundary, sizeof boundary)) ncpy(boundary, "kestrum-part-boundary", sizeof boundary - 1);
    // Names out of ASCII (display names) are encoded, as the subject is.
    char coded[5000];
    std::string m = "From: " + std::string(email_header_encode(from, coded, sizeof coded));
    m += "\nTo: " + std::string(email_header_encode(to, coded, sizeof coded)) + "\n";
    if (reply_to && *reply_to) m += "Reply-To: " + std::string(email_header_encode(reply_to, coded, sizeof coded)) + "\n";
    m += "Subject: " + std::string(email_header_encode(subject, coded, sizeof coded)) + "\nMIME-Version: 1.0\n";
    const std::string plain = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n";
    if (!file) {
        m += plain + "\n" + text + "\n";
    } else {
        m += "Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"\n\n";
        m += "--" + std::string(boundary) + "\n" + plain + "\n" + text + "\n";
        email_param_quote(lib_file_name(file), coded, sizeof coded);
        m += "--" + std::string(boundary) + "\nContent-Type: application/octet-stream; name=" + coded +
             "\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=" + coded + "\n\n";
    }
    bool ok = fputs(m.c_str(), f) >= 0;
    if (file) {
        static std::string b64;
        b64.clear();
        base64_encode3(data, static_cast<int>(len), [](const char* t) {
            b64 += t;
            return 0;
        });
        ok = fputs(b64.c_str(), f) >= 0 && ok;
        ok = fprintf(f, "\n--%s--\n", boundary) > 0 && ok;
        d_free(data);
    }
    ok = my_fsync(f) == 0 && ok;
    ok = real_fclose(f) == 0 && ok;
    int queued = ok && email_file(path);
    if (!ok) emsg("Writing the mail file %s failed\n", path);
    mem_remove(path);
    return queued;
}

int email_message_with_file(const char* from, const char* to, const char* subject, const char* text,
                            const char* file) {
    return email_message_with_file2(from, nullptr, to, subject, text, file);
}

std::string e_masked_line(const char* line) {
    // The words after which the rest of the line is a secret.
    static const char* const prefixes[] = {"AUTHINFO PASS ", "PASS ", "AUTH PLAIN "};
    for (const char* p : prefixes) {
        const size_t n = strlen(p);
        if (strnicmp2(line, p)) continue;
        const char* v = line + n;
        const char* end = v + strcspn(v, "\r\n");
        if (end == v) break;
        return std::string(line, n) + "****" + end;
    }
    return line;
}

int e_printf(chan* c, const char* fmt, ...) {
    char bf[5010];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    dmsg("email -> %s", e_masked_line(bf).c_str());
    return chan_send(c, bf, static_cast<int>(strlen(bf)));
}
