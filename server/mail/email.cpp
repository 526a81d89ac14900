#include "email.h"

#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "chan.h"
#include "dlib.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mail_link.h"
#include "lib_time.h"
#include "mfile.h"
#include "mime64.h"
#include "mivra.h"
#include "pair.h"
#include "safe.h"
#include "ssl.h"
#include "tcplib.h"
#include "timer.h"
#include "user_remember.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

} // namespace

// ---- The sender: one relay dialogue at a time, driven by the wait loop ----

namespace {

enum {
    ES_IDLE = 0,
    ES_GREETING = 1,
    ES_HELO = 2,
    ES_MAIL = 3,
    ES_RCPT = 4,
    ES_DATA = 5,
    ES_END_DATA = 6,
    ES_RSET = 7,
    ES_QUIT = 8,
    ES_AUTH = 9,
    ES_ENVELOPE = 10,
    ES_EHLO = 11,
    ES_STARTTLS = 12
};

constexpr int HOLD_RETRY = 10, HOLD_CONNECT = 60, HOLD_NO_HOST = 600;
constexpr int ADDRESS_MAX = 200;

struct {
    int estate;
    int64_t email_wait;
    int chan_id;
    char smtp_name[5000];
    long eupto, new_upto;
    char efrom[ADDRESS_MAX + 1], eto[ADDRESS_MAX + 1];
    int e_give_bounces;
    int ehlo_ok;        // the relay took EHLO: extensions may be used
    int offers_tls;     // its EHLO reply lists STARTTLS
    int drop_input;     // what came in the clear behind the STARTTLS reply is never read
} E = {};

const char* que_path() {
    static char bf[5000];
    ncpy(bf, file_work("email.que"), sizeof bf - 1);
    return bf;
}
const char* upto_path() {
    static char bf[5000];
    ncpy(bf, file_work("email.upto"), sizeof bf - 1);
    return bf;
}

chan* relay_chan() { return E.chan_id ? chan_find(E.chan_id) : nullptr; }

// One whole queue line, cut at its first CR or LF; false at the end.
bool read_line(FILE* f, std::string* line) {
    if (!mlink_read_line(f, line)) return false;
    line->resize(std::min(line->size(), line->find_first_of("\r\n")));
    return true;
}

void set_address(char* out, const char* value) {
    ncpy(out, lib_fix_email(value + strspn(value, " \t")), ADDRESS_MAX);
}

// Whether a mail follows eupto; when not, both queue files go.
int email_getone() {
    FILE* f = my_fopen(que_path(), "rb");
    if (!f) return 0;
    E.eupto = mlink_read_upto(upto_path());
    E.e_give_bounces = 1;
    E.efrom[0] = E.eto[0] = 0;
    std::string line;
    bool more = fseek(f, E.eupto, SEEK_SET) == 0;
    bool header_end = false;
    while (more && (more = read_line(f, &line))) {
        if (line.empty()) {
            header_end = true;
            break;
        }
        const char* l = line.c_str();
        if (header_is(l, "from:")) set_address(E.efrom, l + 5);
        else if (header_is(l, "to:")) set_address(E.eto, l + 3);
        else if (!strncmp(l, "X-Kestrum-Give-Bounces: false", 29)) E.e_give_bounces = 0;
        else if (!strncmp(l, "X-Kestrum-RCPT-TO: ", 19)) set_address(E.eto, l + 19);
    }
    my_fclose(&f);
    if (!header_end) {
        mem_remove(que_path());
        mem_remove(upto_path());
        return 0;
    }
    return 1;
}

// The offset behind the mail at eupto, or -1 when the queue cannot be read.
long email_eat_message() {
    FILE* f = my_fopen(que_path(), "rb");
    if (!f) return -1;
    long at = -1;
    std::string line;
    if (fseek(f, E.eupto, SEEK_SET) == 0) {
        while (read_line(f, &line))
            if (line == ".") break;
        at = ftell(f);
    }
    my_fclose(&f);
    return at;
}

void end_dialogue(chan* c, int hold) {
    E.estate = ES_IDLE;
    if (hold) E.email_wait = time_now() + hold;
    E.chan_id = 0;
    if (c) chan_do_close(c);
}

void fail(chan* c) { end_dialogue(c, HOLD_RETRY); }

// The mail is handled for good: accepted (sent) or refused (passed over).
// False when the position cannot be stored: the dialogue stops there, so
// that at most this one mail goes again.
bool done(chan* c, bool sent) {
    if (sent) gmsg(709, "Sent email to [%s] from [%s]\n", E.eto, E.efrom);
    if (!mlink_write_upto(upto_path(), E.new_upto, "email")) {
        fail(c);
        return false;
    }
    e_printf(c, "RSET\r\n");
    E.estate = ES_RSET;
    return true;
}

// Passes over the mail at eupto (refused for good).
bool pass_over(chan* c) {
    const long at = email_eat_message();
    if (at < 0) {
        emsg("email cannot read the queue %s\n", que_path());
        fail(c);
        return false;
    }
    E.new_upto = at;
    return done(c, false);
}

// The queue's own instruction headers never reach the relay.
bool is_instruction(const std::string& line) {
    return line == "X-Kestrum-Give-Bounces: false" || !line.compare(0, 19, "X-Kestrum-RCPT-TO: ");
}

bool send_text(chan* c) { return mlink_send_queued(c, que_path(), E.eupto, is_instruction, &E.new_upto); }

// After the greeting and the optional TLS: authentication or the envelope.
// The password goes only after EHLO, over TLS or to a relay on this machine.
int after_hello(chan* c) {
    if (!ini_def(INI_smtp_user) || !ini_def(INI_smtp_pass)) {
        E.estate = ES_ENVELOPE;
        return 2;
    }
    if (!E.ehlo_ok || (!c->ssl && !mlink_peer_is_loopback(c))) {
        emsg("Not sending the smtp_user and smtp_pass to the mail relay %s: it %s\n", E.smtp_name,
             E.ehlo_ok ? "offers no STARTTLS and is not on this machine" : "did not take EHLO");
        fail(c);
        return 0;
    }
    char user[101], pass[101];
    ncpy(user, ini_get(INI_smtp_user), 100);
    ncpy(pass, ini_get(INI_smtp_pass), 100);
    std::string plain(1, '\0');
    plain += user;
    plain += '\0';
    plain += pass;
    std::string b64(plain.size() * 4 / 3 + 8, '\0');
    encode_base64(reinterpret_cast<const unsigned char*>(plain.data()), b64.data(), static_cast<int>(plain.size()));
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(pass, sizeof pass);
    e_printf(c, "AUTH PLAIN %s\r\n", b64.c_str());
    OPENSSL_cleanse(b64.data(), b64.size());
    E.estate = ES_AUTH;
    return 1;
}

int email_read_line(chan* c, char* line) {
    if (c->id != E.chan_id) return 0;
    dmsg("Email < %s\n", line);
    const char first = line[0];
    const bool more_follows = strlen(line) > 3 && line[3] == '-';
    if (E.estate == ES_EHLO && first == '2' && strlen(line) > 4 && !strncasecmp(line + 4, "STARTTLS", 8))
        E.offers_tls = 1;
    if (more_follows) return 1;
    for (;;) {
        switch (E.estate) {
        case ES_GREETING:
            if (first != '2') {
                emsg("email welcome bad (%s)\n", line);
                fail(c);
                return 0;
            }
            e_printf(c, "EHLO %s\r\n", lib_host_name());
            E.estate = ES_EHLO;
            return 1;
        case ES_EHLO:
            if (first == '5') {
                E.ehlo_ok = 0;
                e_printf(c, "HELO %s\r\n", lib_host_name());
                E.estate = ES_HELO;
                return 1;
            }
            if (first != '2') {
                emsg("email helo bad (%s)\n", line);
                fail(c);
                return 0;
            }
            E.ehlo_ok = 1;
            if (E.offers_tls && !c->ssl) {
                e_printf(c, "STARTTLS\r\n");
                E.estate = ES_STARTTLS;
                return 1;
            }
            if (int r = after_hello(c); r != 2) return r;
            continue;
        case ES_STARTTLS: {
            ssl_conn* s = first == '2' ? tcp_ssl_takeover_host(c->socket, 0, c->remote_host) : nullptr;
            if (!s) {
                emsg("email STARTTLS failed with the mail relay %s (%s)\n", E.smtp_name, line);
                fail(c);
                return 0;
            }
            c->ssl = s;
            c->use_ssl = 1;
            E.drop_input = 1;
            E.offers_tls = 0;
            E.ehlo_ok = 0;
            e_printf(c, "EHLO %s\r\n", lib_host_name());
            E.estate = ES_EHLO;
            return 0;
        }
        case ES_HELO:
            if (first != '2') {
                emsg("email helo bad (%s)\n", line);
                fail(c);
                return 0;
            }
            if (int r = after_hello(c); r != 2) return r;
            continue;
        case ES_AUTH:
            if (first != '2') {
                emsg("Outgoing email authentication failed. Fix the smtp_user and smtp_pass settings. (%s)\n", line);
                fail(c);
                return 0;
            }
            E.estate = ES_ENVELOPE;
            continue;
        case ES_ENVELOPE:
            e_printf(c, "MAIL FROM:%s\r\n", E.e_give_bounces ? E.efrom : "<>");
            E.estate = ES_MAIL;
            return 1;
        case ES_MAIL:
            if (first == '2') {
                e_printf(c, "RCPT TO:%s\r\n", E.eto);
                E.estate = ES_RCPT;
                return 1;
            }
            emsg("Email, cannot send from this user (%s) (%s)\n", E.efrom, line);
            if (first == '4') return fail(c), 0;
            return pass_over(c) ? 1 : 0;
        case ES_RCPT:
            if (first == '2') {
                e_printf(c, "DATA\r\n");
                E.estate = ES_DATA;
                return 1;
            }
            emsg("Email, cannot send to this user (%s)(%s)\n", E.eto, line);
            if (first == '4') return fail(c), 0;
            return pass_over(c) ? 1 : 0;
        case ES_DATA:
            if (first != '3' || !send_text(c)) {
                emsg("email data bad (%s)\n", first == '3' ? strerror(errno) : line);
                fail(c);
                return 0;
            }
            E.estate = ES_END_DATA;
            return 1;
        case ES_END_DATA:
            if (first == '2') return done(c, true) ? 1 : 0;
            emsg("Email send failed (%s)\n", line);
            if (first == '4') return fail(c), 0;
            // Refused for good: the mail is behind new_upto already.
            return done(c, false) ? 1 : 0;
        case ES_RSET:
            if (first != '2') {
                emsg("email sent data as rset response (%s)\n", line);
                fail(c);
                return 0;
            }
            if (email_getone()) {
                E.estate = ES_ENVELOPE;
                continue;
            }
            e_printf(c, "QUIT\r\n");
            E.estate = ES_QUIT;
            return 1;
        case ES_QUIT:
            end_dialogue(c, 0);
            return 0;
        default:
            return 1;
        }
    }
}

chan* email_read(chan* c) {
    mivra_set_cmd("email_read");
    if (!chan_readin(c)) {
        if (c->id == E.chan_id) {
            E.estate = ES_IDLE;
            E.chan_id = 0;
        }
        return c;
    }
    if (c->id != E.chan_id) {
        c->cinlen = 0;
        return c;
    }
    chan_lines(c, email_read_line);
    if (E.drop_input) {
        E.drop_input = 0;
        c->cinlen = 0;
    }
    return c;
}

chan* email_close(chan* c) {
    dmsg("email_close\n");
    c->to_free = 1;
    if (c->id == E.chan_id) {
        E.estate = ES_IDLE;
        E.chan_id = 0;
    }
    return c;
}

} // namespace

int email_state() { return E.estate; }

void email_clear_wait() { E.email_wait = time_now() - 1; }

void email_recheck_ini_vals() {
    if (chan* c = relay_chan(); c && strcmp(ini_get(INI_smtp_host), E.smtp_name) != 0) {
        imsg("smtp_host changed: closing the connection to %s\n", E.smtp_name);
        end_dialogue(c, 0);
    }
    email_clear_wait();
}

void email_idle() {
    if (E.estate != ES_IDLE) return;
    const int64_t now = time_now();
    if (E.email_wait > now) {
        dmsg("Waiting for %d more seconds to send email again\n", static_cast<int>(E.email_wait - now));
        return;
    }
    ncpy(E.smtp_name, ini_get(INI_smtp_host), sizeof E.smtp_name - 1);
    if (!E.smtp_name[0]) {
        imsg("not sending mail since no smtp host not defined in %s\n", "kestrumsvr.ini");
        E.email_wait = now + HOLD_NO_HOST;
        return;
    }
    char host[100];
    int port = 0;
    if (!tcp_host_port(E.smtp_name, 25, host, sizeof host, &port)) {
        emsg("smtp_host is not a host name with an optional port (%s)\n", E.smtp_name);
        E.email_wait = now + HOLD_NO_HOST;
        return;
    }
    if (!email_getone()) return;
    E.email_wait = now + HOLD_RETRY;
    dmsg("Email, found an item\n");
    E.estate = ES_GREETING;
    E.ehlo_ok = E.offers_tls = E.drop_input = 0;
    chan* c = mlink_open(&E.chan_id, host, port, "mail server", E.smtp_name);
    if (!c) {
        E.estate = ES_IDLE;
        E.email_wait = now + HOLD_CONNECT;
        return;
    }
    c->read_cb = email_read;
    c->write_cb = chan_write;
    c->close_cb = email_close;
}

int smtp_max_kestrum_count() { return 3; }

int email_file2(const char* path, int count, int give_bounces, const char* rcpt) {
    if (rcpt && !email_header_value_ok(rcpt)) {
        wmsg("Mail refused: the envelope recipient holds a control character\n");
        return 0;
    }
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len) || !data) {
        emsg("Unable to open %s %s\n", path, strerror(errno));
        return 0;
    }
    gmsg(LOG_EMAIL_OUT, ".******** New Email Message ********\n");
    std::string out, own, from, to;
    out.reserve(static_cast<size_t>(len) + len / 40 + 400);
    auto add_own = [&] {
        own.clear();
        if (!give_bounces) own += "X-Kestrum-Give-Bounces: false\n";
        if (rcpt && *rcpt) own += std::string("X-Kestrum-RCPT-TO: ") + rcpt + "\n";
        own += std::string("X-") + mivra_program_name() + ": " + mivra_server_info() + "\n";
        own += "X-Kestrum-Count: " + std::to_string(count) + "\n";
        out += own;
    };
    bool in_headers = true, have_date = false, own_done = false, have_mid = false, have_type = false;
    bool repair_body = false;
    // A body of 8-bit text without a type is declared UTF-8 (and made so).
    bool eight_bit = false;
    {
        const char* blank = nullptr;
        for (int64_t i = 0; i + 1 < len && !blank; i++)
            if (data[i] == '\n' && (data[i + 1] == '\n' || (data[i + 1] == '\r' && i + 2 < len && data[i + 2] == '\n')))
                blank = data + i + 1;
        if (data[0] == '\n' || data[0] == '\r') blank = data;
        for (const char* b = blank; b && b < data + len && !eight_bit; b++)
            if (static_cast<unsigned char>(*b) >= 0x80) eight_bit = true;
    }
    // Whole lines, of any length: a dot is doubled only where a line begins.
    for (int64_t at = 0; at < len;) {
        const char* nl = static_cast<const char*>(memchr(data + at, '\n', static_cast<size_t>(len - at)));
        const int64_t end = nl ? nl - data + 1 : len;
        std::string line(data + at, static_cast<size_t>(end - at));
        at = end;
        line.resize(std::min(line.size(), line.find_first_of(std::string("\r\n\0", 3))));
        if (in_headers && line.empty()) {
            if (!have_date) out += std::string("Date: ") + lib_email_date() + "\n";
            if (!have_mid) out += "Message-ID: " + email_new_message_id() + "\n";
            if (!have_type && eight_bit) {
                out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n";
                repair_body = true;
            }
            if (!own_done) add_own();
            own_done = true;
            in_headers = false;
            out += "\n";
            continue;
        }
        if (!in_headers && repair_body && !is_ascii(line.c_str())) line = utf8_repair(line.data(), line.size());
        if (in_headers) {
            // Mail from outside may not carry the server's own control headers.
            if (header_is(line.c_str(), "X-Kestrum-")) continue;
            // What leaves is ASCII: other header text as RFC 2047 words.
            if (!is_ascii(line.c_str())) line = email_header_line_encode(line);
            if (header_is(line.c_str(), "Date:")) have_date = true;
            if (header_is(line.c_str(), "Message-ID:")) have_mid = true;
            if (header_is(line.c_str(), "Content-Type:")) have_type = true;
            if (header_is(line.c_str(), "From:") && from.empty()) from = line.substr(5);
            if (header_is(line.c_str(), "To:") && to.empty()) to = line.substr(3);
        }
        if (line[0] == '.') out += '.';
        out += line + "\n";
        if (in_headers && !own_done && !from.empty() && !to.empty()) {
            add_own();
            own_done = true;
        }
    }
    d_free(data);
    if (in_headers) {
        if (!have_date) out += std::string("Date: ") + lib_email_date() + "\n";
        if (!have_mid) out += "Message-ID: " + email_new_message_id() + "\n";
        if (!own_done) add_own();
    }
    out += "\n.\n";
    const char* que = file_work("email.que");
    if (!lib_file_append(que, out.data(), static_cast<int64_t>(out.size()))) {
        emsg("Unable to open %s %s\n", que, strerror(errno));
        return 0;
    }
    gmsg(709, "Queued email for sending to [%s] from [%s]\n", to.c_str() + strspn(to.c_str(), " "),
         from.c_str() + strspn(from.c_str(), " "));
    email_clear_wait();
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

std::string email_header_line_encode(const std::string& line) {
    const size_t colon = line.find(':');
    if (is_ascii(line.c_str())) return line;
    if (line[0] == ' ' || line[0] == '\t' || colon == std::string::npos) {
        // A continuation line, or no header at all: its text as words.
        std::string v = utf8_repair(line.data(), line.size());
        v.erase(0, std::min(v.size(), v.find_first_not_of(" \t")));
        std::string out(1, ' ');
        out += encoded_words(v);
        return out;
    }
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value = utf8_repair(value.data(), value.size());
    const size_t b = value.find_first_not_of(" \t");
    value.erase(0, b == std::string::npos ? value.size() : b);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    static const char* const address_headers[] = {"From", "To", "Cc", "Bcc", "Reply-To", "Sender"};
    bool address = false;
    for (const char* h : address_headers)
        if (!strcasecmp(name.c_str(), h)) address = true;
    if (!address) return name + ": " + encoded_words(value);
    // Each address of the list on its own: only its name is encoded.
    std::string out;
    bool quoted = false;
    int angle = 0;
    size_t start = 0;
    for (size_t i = 0; i <= value.size(); i++) {
        const char ch = i < value.size() ? value[i] : ',';
        if (ch == '"' && (i == 0 || value[i - 1] != '\\')) quoted = !quoted;
        else if (!quoted && ch == '<') angle++;
        else if (!quoted && ch == '>' && angle) angle--;
        if (ch != ',' || quoted || angle) continue;
        std::string one = value.substr(start, i - start);
        const size_t f = one.find_first_not_of(" \t");
        one.erase(0, f == std::string::npos ? one.size() : f);
        if (!one.empty()) {
            std::vector<char> bf(one.size() * 3 + 200);
            if (!out.empty()) out += ", ";
            out += email_header_encode(one.c_str(), bf.data(), static_cast<int>(bf.size()));
        }
        start = i + 1;
    }
    return name + ": " + out;
}

std::string email_new_message_id() {
    static unsigned serial = 0;
    char token[33] = "";
    if (!user_random_token(token, sizeof token)) nsprintf(token, sizeof token - 1, "%u", ++serial * 2654435761u);
    return stringf("<%lld.%u.%s@%s>", static_cast<long long>(time_now()), ++serial, token, lib_host_name());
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

namespace {

constexpr size_t WRAP_WIDTH = 75;     // characters on a body line, where words allow
constexpr size_t SMTP_LINE_MAX = 998; // bytes on any line: what SMTP carries

size_t utf8_chars(const char* p, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < n; i++)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) chars++;
    return chars;
}
size_t utf8_chars(const std::string& s) { return utf8_chars(s.data(), s.size()); }

// One output line; one above the SMTP limit is cut there, never inside a UTF-8 sequence.
void put_line(std::string* out, std::string line) {
    while (line.size() > SMTP_LINE_MAX) {
        size_t cut = SMTP_LINE_MAX;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) cut--;
        out->append(line, 0, cut);
        *out += '\n';
        line.erase(0, cut);
    }
    *out += line;
    *out += '\n';
}

// A body line (without its end) broken between words so that no line passes
// 75 characters; a line that fits stays as it is, a longer word stays whole
// on a line of its own (cut only at the SMTP limit).
void wrap_line(const std::string& line, std::string* out) {
    if (utf8_chars(line) <= WRAP_WIDTH) return put_line(out, line);
    const char* blanks = " \t";
    size_t at = std::min(line.size(), line.find_first_not_of(blanks));
    std::string cur = line.substr(0, at), gap; // indentation stays with the first word
    size_t cur_chars = utf8_chars(cur);
    bool first = true;
    while (at < line.size()) {
        const size_t end = std::min(line.size(), line.find_first_of(blanks, at));
        const size_t next = std::min(line.size(), line.find_first_not_of(blanks, end));
        const size_t word_chars = utf8_chars(line.data() + at, end - at);
        if (!first && cur_chars + utf8_chars(gap) + word_chars > WRAP_WIDTH) {
            put_line(out, cur);
            cur.clear();
            cur_chars = 0;
        } else {
            cur += gap;
            cur_chars += utf8_chars(gap);
        }
        cur.append(line, at, end - at);
        cur_chars += word_chars;
        first = false;
        gap = line.substr(end, next - end);
        at = next;
    }
    put_line(out, cur);
}

// A body text wrapped line by line; it ends with a line end only when the text did.
std::string wrap_text(const char* text) {
    if (!text) text = "";
    std::string out;
    for (const char* at = text; *at;) {
        size_t len = strcspn(at, "\n");
        const bool ended = at[len] == '\n';
        std::string line(at, len);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        wrap_line(line, &out);
        if (!ended) out.pop_back();
        at += len + (ended ? 1 : 0);
    }
    return out;
}

// Writes a whole mail into the work file email.tmp (held in memory), queues it
// and removes the file.
int queue_mail(const std::string& mail) {
    const std::string path = file_work("email.tmp");
    MFILE* f = mem_fopen(path.c_str(), "wm");
    if (!f) {
        imsg("Unable to open %s\n", path.c_str());
        return 0;
    }
    const bool written = mem_fwrite(mail.data(), 1, mail.size(), f) == mail.size();
    const bool closed = mem_fclose(&f) == 0;
    const int queued = written && closed && email_file(path.c_str());
    if (!written || !closed) emsg("Writing the mail file %s failed\n", path.c_str());
    mem_remove(path.c_str());
    return queued;
}

int compose(const char* from, const char* reply_to, const char* to, const char* subject, const char* text,
            const char* att_name, const char* att_data, int64_t att_len, const char* att_type) {
    const bool attachment_ok = !att_data || (email_header_value_ok(att_name) && email_header_value_ok(att_type));
    if (!email_address_ok(from) || !email_address_ok(to) || (reply_to && *reply_to && !email_address_ok(reply_to)) ||
        !email_header_value_ok(subject) || !attachment_ok) {
        wmsg("Mail refused: a header value or an address is not acceptable\n");
        return 0;
    }
    const bool attach = att_data && att_len > 0 && att_len < INT32_MAX;
    char boundary[2 * REMEMBER_TOKEN_BYTES + 1] = "";
    if (attach && !user_random_token(boundary, sizeof boundary)) ncpy(boundary, "kestrum-part-boundary", sizeof boundary - 1);
    // Names out of ASCII (display names) are encoded, as the subject is.
    char coded[5000];
    std::string m = "From: " + std::string(email_header_encode(from, coded, sizeof coded));
    m += "\nTo: " + std::string(email_header_encode(to, coded, sizeof coded)) + "\n";
    if (reply_to && *reply_to) m += "Reply-To: " + std::string(email_header_encode(reply_to, coded, sizeof coded)) + "\n";
    m += "Subject: " + std::string(email_header_encode(subject, coded, sizeof coded)) + "\nMIME-Version: 1.0\n";
    const std::string plain = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n";
    if (!attach) {
        m += plain + "\n" + wrap_text(text) + "\n";
        return queue_mail(m);
    }
    m += "Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"\n\n";
    m += "--" + std::string(boundary) + "\n" + plain + "\n" + wrap_text(text) + "\n";
    email_param_quote(att_name, coded, sizeof coded);
    const char* type = att_type && *att_type ? att_type : "application/octet-stream";
    m += "--" + std::string(boundary) + "\nContent-Type: " + type + "; name=" + coded +
         "\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=" + coded + "\n\n";
    static std::string* b64;
    b64 = &m;
    base64_encode3(att_data, static_cast<int>(att_len), [](const char* t) {
        *b64 += t;
        return 0;
    });
    m += "\n--" + std::string(boundary) + "--\n";
    return queue_mail(m);
}

} // namespace

int email_message_with_attachment(const char* from, const char* to, const char* subject, const char* text,
                                  const char* att_name, const char* att_data, int64_t att_len, const char* att_type) {
    return compose(from, nullptr, to, subject, text, att_name, att_data, att_len, att_type);
}

int email_message(const char* from, const char* to, const char* subject, const char* text) {
    return compose(from, nullptr, to, subject, text, nullptr, nullptr, 0, nullptr);
}

int email_message_with_file2(const char* from, const char* reply_to, const char* to, const char* subject,
                             const char* text, const char* file) {
    if (!file || !*file) return compose(from, reply_to, to, subject, text, nullptr, nullptr, 0, nullptr);
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(file, &data, &len) || !data) {
        emsg("Unable to open %s %s\n", "attachment", file);
        return 0;
    }
    const std::string name = lib_file_name_only(file);
    const int r = compose(from, reply_to, to, subject, text, name.c_str(), data, len, lib_content_type(name.c_str()));
    d_free(data);
    return r;
}

int email_message_with_file(const char* from, const char* to, const char* subject, const char* text,
                            const char* file) {
    return email_message_with_file2(from, nullptr, to, subject, text, file);
}

// ---- Templates ----

const char* file_email(const char* name) {
    static char bf[5000];
    nsprintf(bf, 4999, "%s/email/%s", mivra_path(), name);
    return bf;
}

const char* email_lang_replace(const char* line) {
    const char* open = strstr(line, "$$");
    const char* close = open ? strstr(open + 2, "$$") : nullptr;
    if (!close) return line;
    static std::string out;
    out.assign(line, open);
    out += lang_get(std::string(open + 2, close).c_str());
    out += close + 2;
    return out.c_str();
}

int email_template(const char* name, const pair* vars) {
    const std::string path = file_email(name);
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path.c_str(), &data, &len) || !data) {
        emsg("Can't send email - %s does not exist\n", name);
        return 0;
    }
    std::string mail;
    bool in_headers = true, refused = false;
    for (int64_t at = 0; at < len && !refused;) {
        const char* nl = static_cast<const char*>(memchr(data + at, '\n', static_cast<size_t>(len - at)));
        const int64_t end = nl ? nl - data : len;
        std::string raw(data + at, static_cast<size_t>(end - at));
        at = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (in_headers && raw.find('\0') != std::string::npos) {
            refused = true;
            break;
        }
        raw.resize(strlen(raw.c_str())); // a NUL in the body ends its line
        const std::string line = email_lang_replace(raw.c_str());
        std::string filled;
        size_t pos = 0;
        for (size_t open; (open = line.find("||", pos)) != std::string::npos;) {
            const size_t close = line.find("||", open + 2);
            if (close == std::string::npos) break;
            filled.append(line, pos, open - pos);
            std::string value = pair_find(vars, line.substr(open + 2, close - open - 2).c_str());
            const size_t cut = value.find_first_of("\r\n");
            // A header value never adds a line; in the body only its first line is kept.
            if (in_headers && cut != std::string::npos) refused = true;
            filled.append(value, 0, cut);
            pos = close + 2;
        }
        filled.append(line, pos, std::string::npos);
        if (filled.size() > LINE_MAX_CHARS) filled.resize(LINE_MAX_CHARS);
        if (in_headers) {
            if (filled.empty()) in_headers = false;
            const size_t colon = filled.find(": ");
            if (colon != std::string::npos && !is_ascii(filled.c_str())) {
                char coded[5000];
                email_header_encode(filled.c_str() + colon + 2, coded, sizeof coded);
                filled = filled.substr(0, colon + 2) + coded;
            }
            if (filled.size() > SMTP_LINE_MAX) refused = true;
            mail += filled + "\n";
        } else {
            wrap_line(filled, &mail);
        }
    }
    d_free(data);
    if (refused) {
        wmsg("Mail refused: a header of the template %s would hold a line break or be too long\n", name);
        return 0;
    }
    mail += "\n";
    return queue_mail(mail);
}

int email_passwd(const char* to, const char* user_name, const char* link, int is_new) {
    // Without an address of its own the server writes as the recipient.
    const char* from = ini_get(INI_email_from);
    if (!email_address_ok(from)) from = to;
    pair* vars = nullptr;
    pair_add(&vars, "to_email", to);
    pair_add(&vars, "from_email", from);
    pair_add(&vars, "server_location", mivra_ref());
    pair_add(&vars, "program_name", mivra_program_name());
    pair_add(&vars, "user_name", user_name);
    pair_add(&vars, "password_link", link);
    const int r = email_template(is_new ? "email_password_new.txt" : "email_password_old.txt", vars);
    pair_free(vars);
    return r;
}

// ---- Notices to the manager ----

int email_manager_with_file(const char* subject, const char* text, const char* file) {
    const char* manager = ini_get(INI_manager);
    if (!manager[0]) return 0;
    // Without an address of its own the server writes as the manager.
    const char* from = ini_get(INI_email_from);
    if (!email_address_ok(from)) from = manager;
    const std::string body = big_stringf("This message was automatically sent by your %s server at\n%s\n\n%s",
                                     mivra_program_name(), hosts_get_local_full_append(""), text);
    const int r = email_message_with_file(from, manager, subject, body.c_str(), file && *file ? file : nullptr);
    if (!r) wmsg("The notice to the manager %s could not be queued\n", manager);
    return r;
}

int email_manager(const char* subject, const char* text) { return email_manager_with_file(subject, text, nullptr); }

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
