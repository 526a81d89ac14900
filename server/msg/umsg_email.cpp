// Instant messages as mail: address recipients, phone gateways, forwarding
// copies with their rate limit, and the mail that carries them.
#include "umsg_email.h"

#include "cgilib.h"
#include "decode.h"
#include "common.h"
#include "dfile.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mfile.h"
#include "mime64.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"
#include "umsg.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Capacity of the fixed forwards array. user_forward_to_email_add makes room before it appends, so
// the count may reach 100 but not pass it.
constexpr int FORWARD_LIST_MAX = 100;
// Seconds without an accepted forward after which a user's count starts again.
constexpr int FORWARD_PAUSE = 300;

// One gateway line of the settings: its first word is name, the text put behind a number, and the
// n words after it are prefixes. Both the strings and the array are owned here and released by
// umsg_phone_gateways_free.
struct phone_gateway {
    char* name;
    char** prefixes;
    int n;
};

// Forwarding record of one user: count is the number of copies accepted in the current run, last
// the time of the latest accepted one in seconds.
struct forward_entry {
    int uid, last, count;
};

// State shared by the whole file. Only the first num_gateways and num_forwards elements are valid.
// clean is the result buffer of user_phone_clean, overwritten by each call, and match_subject is a
// borrowed pointer that hands a subject to the subject_matches callback.
struct {
    phone_gateway* gateways = nullptr;
    int num_gateways = 0;
    forward_entry forwards[FORWARD_LIST_MAX];
    int num_forwards = 0;
    char clean[1001];
    const char* match_subject = nullptr;
} S;

int now() { return static_cast<int>(time_now()); }

// The number part of a text, cleaned: inside the angle brackets of "Name
// <number>", else the whole text. Blanks do not end it, as numbers are
// written with blanks and parentheses.
const char* phone_part_clean(const char* text, char* bf) {
    // bf is the caller's scratch buffer of 5000 bytes and gets cut at the '>'. The result does not
    // point into it but into S.clean, so it lasts only until the next cleaning.
    ncpy(bf, text ? text : "", 4999);
    char* lt = strchr(bf, '<');
    // The search for '>' starts at the '<', so a stray '>' before it is ignored. Without a closing
    // bracket the whole text counts as the number.
    char* gt = lt ? strchr(lt, '>') : nullptr;
    if (gt) {
        *gt = 0;
        return user_phone_clean(lt + 1);
    }
    return user_phone_clean(bf);
}

// "Name" of "Name <addr>" (the text up to its first '<'), without trailing blanks.
void name_part(const char* text, char* bf) {
    // bf needs room for 1000 bytes. A text with no '<' is kept whole, and one that starts with '<'
    // gives an empty name.
    ncpy(bf, text ? text : "", 999);
    bf[strcspn(bf, "<")] = 0;
    for (size_t n = strlen(bf); n && (bf[n - 1] == ' ' || bf[n - 1] == '\t'); n--) bf[n - 1] = 0;
}

// The From text of a copy: the sender's address with his name, else his display alone.
void from_text(const umessage_parameters* p, const char* display, bool quoted, char* from, char* email) {
    // from needs 5000 bytes and email 1000. email is left empty when the sender has no address,
    // and callers then still get a usable from.
    ncpy(email, umsg_get_from_email(p->fromhid, p->fromuid), 999);
    if (!email[0]) {
        ncpy(from, display, 4999);
        return;
    }
    char name[1000];
    name_part(display, name);
    // Quotes inside the name are taken out first, since one of them would end the quoted name
    // early.
    if (quoted) nsprintf(from, 4999, "\"%s\" <%s>", lib_remove_quotes(name), email);
    else nsprintf(from, 4999, "%s <%s>", name, email);
}

const char* to_display_of(const umessage_parameters* p) {
    return p->to_display && p->to_display[0] ? p->to_display : user_display(host_id(), p->touid);
}

// Text with every line ended by CR LF (a lone CR ends a line too).
std::string crlf_lines(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; c++) {
        if (*c == '\r') {
            // Skips the LF of a CR LF pair so that it counts as one line end: "a\r\nb" stays two
            // lines, while "a\r\rb" becomes three. At the end of the text c[1] is the terminating
            // zero, so the look ahead stays inside the string.
            if (c[1] == '\n') c++;
            out += "\r\n";
        } else if (*c == '\n') {
            out += "\r\n";
        } else {
            out += *c;
        }
    }
    return out;
}

bool is_ascii(const std::string& text) {
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
    // and the comparison would never hold.
    for (unsigned char ch : text)
        if (ch >= 0x80) return false;
    return true;
}

bool put(MFILE* f, const std::string& text) { return mem_fwrite(text.data(), 1, text.size(), f) == text.size(); }

// Every header value of the mail may stand in a header.
bool headers_ok(const char* rcpt, const char* to, const char* from, const umessage_parameters* p,
                const char* subject) {
    // A line break in one of these values would end its header and let the rest be read as further
    // headers. Null counts as empty here, as it does when the mail is written.
    for (const char* v : {rcpt, to, from, subject})
        if (!email_header_value_ok(v ? v : "")) return false;
    // The same upper limit as in write_mail, so each attachment name and type that gets written
    // has been checked. A negative count checks none.
    for (int i = 0; i < p->num_attachments && i < UMSG_MAX_ATT; i++)
        if (!email_header_value_ok(p->attach_names[i] ? p->attach_names[i] : "") ||
            !email_header_value_ok(p->attach_types[i] ? p->attach_types[i] : ""))
            return false;
    return true;
}

// Contents of attachment i as the mail carries them: without the signature
// block that begins each attachment of a signed message.
void attachment_bytes(const umessage_parameters* p, int i, const char** data, int* len) {
    *data = p->attach_data[i] ? p->attach_data[i] : "";
    *len = p->attach_data_is_text ? static_cast<int>(strlen(*data)) : p->attach_sizes[i];
    if (p->signature && p->signature[0]) {
        // The block is skipped only if it fits into the contents: with 500 bytes and a block of
        // 120, data moves on by 120 and 380 bytes remain.
        int skip = encrypt_lib_extract_signature(*data);
        if (skip > 0 && skip <= *len) {
            *data += skip;
            *len -= skip;
        }
    }
}

// The To: value: the display text as the name of the recipient's address,
// so that the header is an address a mail program can answer.
std::string to_value(const char* to, const char* rcpt) {
    // A display text with an '@' is taken to be an address already and goes out unchanged, as does
    // any text when there is no recipient to add.
    if (strchr(to, '@') || !*rcpt) return to;
    char bf[1000];
    // rcpt may be a bare address or "Name <addr>", as umsg_email_forward passes it. Brackets left
    // around the extracted address are removed, because they are added again below.
    lib_extract_email_bf(rcpt, bf, sizeof bf);
    std::string addr = bf;
    if (!addr.empty() && addr.front() == '<') addr.erase(0, 1);
    if (!addr.empty() && addr.back() == '>') addr.pop_back();
    std::string name = to;
    if (name.empty()) return addr;
    // These characters have a meaning of their own in an address header, so a name holding one
    // must be quoted. Smith, J would otherwise read as two addresses; it becomes "Smith, J"
    // <addr>.
    if (name.find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
        std::string q = "\"";
        for (char ch : name) {
            // Inside the quotes a quote or backslash needs a backslash before it, or the quoted
            // name would end too soon.
            if (ch == '"' || ch == '\\') q += '\\';
            q += ch;
        }
        name = q + "\"";
    }
    return name + " <" + addr + ">";
}

bool write_mail(MFILE* f, const char* rcpt, const char* to, const char* from, const umessage_parameters* p,
                const char* subject) {
    char v[5000];
    // v is reused for each header; its text is copied into a string and written before the next
    // encoding. In the lines below put stands before "&& ok", so writing goes on after a failure
    // while ok keeps remembering it.
    bool ok = put(f, std::string("From: ") + email_header_encode(from, v, sizeof v) + "\r\n");
    ok = put(f, std::string("To: ") + email_header_encode(to_value(to, rcpt).c_str(), v, sizeof v) + "\r\n") && ok;
    ok = put(f, std::string("Subject: ") + email_header_encode(subject, v, sizeof v) + "\r\n") && ok;
    // A send_time of zero means the message has no time of its own, and the current time is used.
    ok = put(f, std::string("Date: ") + lib_web_date_at(p->send_time ? p->send_time : now()) + "\r\n") && ok;
    // Normal priority, zero, writes no header. Above zero gives 2 and below zero gives 4, as lower
    // X-Priority numbers are more urgent.
    if (p->priority)
        ok = put(f, stringf("X-Priority: %d (%s)\r\n", p->priority > 0 ? 2 : 4, lib_priority_name(p->priority))) && ok;
    char* wrapped = lib_wrap_message(p->message ? p->message : "");
    // crlf_lines makes a copy and accepts null, so the wrapped text can be freed directly
    // afterwards.
    const std::string body = crlf_lines(wrapped);
    if (wrapped) d_free(wrapped);
    // A text that is not plain ASCII says so, or readers would take it for ASCII.
    const bool utf8 = !is_ascii(body);
    const char* utf8_type = "Content-Type: text/plain; charset=utf-8";
    int n = p->num_attachments < 0 ? 0 : p->num_attachments > UMSG_MAX_ATT ? UMSG_MAX_ATT : p->num_attachments;
    // Without attachments the mail is a single text, and MIME headers appear only if the body
    // needs its charset named.
    if (n == 0) {
        if (utf8)
            ok = put(f, std::string("MIME-Version: 1.0\r\n") + utf8_type + "\r\nContent-Transfer-Encoding: 8bit\r\n") &&
                 ok;
        // The leading empty line ends the headers; everything after it is body.
        return put(f, "\r\n" + body + "\r\n") && ok;
    }
    // Texts the boundary must not collide with: the body at index 0, then name and type of
    // attachment i at 1 + 2i and 2 + 2i, so two attachments fill five entries. The attachment
    // contents can stay out, because they are written as base64, which has no '-' and so cannot
    // form a boundary line.
    const char* blocks[1 + 2 * UMSG_MAX_ATT];
    int lens[1 + 2 * UMSG_MAX_ATT];
    blocks[0] = body.c_str();
    lens[0] = static_cast<int>(body.size());
    for (int i = 0; i < n; i++) {
        blocks[1 + 2 * i] = p->attach_names[i] ? p->attach_names[i] : "";
        blocks[2 + 2 * i] = p->attach_types[i] ? p->attach_types[i] : "";
        lens[1 + 2 * i] = static_cast<int>(strlen(blocks[1 + 2 * i]));
        lens[2 + 2 * i] = static_cast<int>(strlen(blocks[2 + 2 * i]));
    }
    const std::string b = cgi_create_mime_boundary(blocks, lens, 1 + 2 * n);
    ok = put(f, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" + b + "\"\r\n\r\n") && ok;
    ok = put(f, std::string(lang_get("This is a multi-part message in MIME format.")) + "\r\n") && ok;
    ok = put(f, "--" + b + "\r\n" + (utf8 ? std::string(utf8_type) + "\r\nContent-Transfer-Encoding: 8bit"
                                              : std::string(lang_get("Content-Type: text/plain; charset=us-ascii"))) +
                    "\r\n\r\n" + body + "\r\n") &&
         ok;
    for (int i = 0; i < n; i++) {
        char name[5000];
        email_param_quote(blocks[1 + 2 * i], name, sizeof name);
        ok = put(f, "--" + b + "\r\nContent-Type: " + blocks[2 + 2 * i] + ";\r\n name=" + name +
                        "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: inline;\r\n filename=" + name +
                        "\r\n\r\n") &&
             ok;
        const char* data;
        int len;
        attachment_bytes(p, i, &data, &len);
        base64_encode2(data, len, f);
        ok = put(f, "\r\n") && ok;
    }
    // The boundary with two more dashes behind it closes the multipart; without it a reader could
    // take the mail for cut off.
    return put(f, "--" + b + "--\r\n\r\n") && ok;
}

// Callback for lang_for_each2, returning 1 on a match. The subject comes through S.match_subject
// because the signature has no room for it. Both the built-in subject and the configured one are
// compared in translated form, and an empty setting matches nothing.
int subject_matches(int) {
    char program[1000], bf[5000];
    ncpy(program, mivra_program_name(), 999);
    nsprintf(bf, 4999, lang_getf("%s Instant Message"), program);
    if (!strcmp(bf, S.match_subject)) return 1;
    const char* own = ini_get(INI_instant_message_email_subject);
    return own[0] && !strcmp(lang_get(own), S.match_subject);
}

} // namespace

// ---- Phone gateways ----

void string_list_free(char** list, int n) {
    // Takes ownership of the array and its n strings; null is accepted and ignored.
    if (!list) return;
    for (int i = 0; i < n; i++) d_free(list[i]);
    d_free(list);
}

void umsg_phone_gateways_free() {
    for (int i = 0; i < S.num_gateways; i++) {
        d_free(S.gateways[i].name);
        string_list_free(S.gateways[i].prefixes, S.gateways[i].n);
    }
    if (S.gateways) d_free(S.gateways);
    // Pointer and count are reset together, so a second call does nothing and lookups find no
    // gateways.
    S.gateways = nullptr;
    S.num_gateways = 0;
}

void umsg_phone_gateways_create() {
    // Drops the old table first, so the settings can be read again without leaking it.
    umsg_phone_gateways_free();
    int n = ini_multi_count(INI_phone_gateway);
    if (n <= 0) return;
    S.gateways = static_cast<phone_gateway*>(d_malloc(sizeof(phone_gateway) * n));
    for (int i = 0; i < n; i++) {
        std::vector<std::string> fields;
        const std::string line = ini_get_multi(INI_phone_gateway, i);
        // Splits the line at blanks. Several blanks in a row give empty pieces, which the test end
        // > at leaves out, so no field, and thus no prefix, is ever empty.
        for (size_t at = 0, end; at < line.size(); at = end + 1) {
            end = line.find_first_of(" \t\r\n", at);
            if (end == std::string::npos) end = line.size();
            if (end > at) fields.push_back(line.substr(at, end - at));
        }
        // A blank line takes no slot: num_gateways grows only for lines with fields, which keeps
        // the table free of gaps and in the order of the settings.
        if (fields.empty()) continue;
        phone_gateway& g = S.gateways[S.num_gateways++];
        g.name = d_strdup(fields[0].c_str());
        g.n = static_cast<int>(fields.size()) - 1;
        // The extra element keeps the allocation above zero bytes for a gateway with a name but no
        // prefixes. Such a gateway never matches a number.
        g.prefixes = static_cast<char**>(d_malloc(sizeof(char*) * (g.n + 1)));
        for (int k = 0; k < g.n; k++) g.prefixes[k] = d_strdup(fields[k + 1].c_str());
    }
}

int user_phone_gateways_exist() { return S.num_gateways > 0 && mivra_can_send_email(); }

const char* user_phone_clean(const char* text) {
    const char* remove = ini_get(INI_phone_remove);
    int n = 0;
    // Stops at 1000 characters, which leaves the last byte of S.clean for the terminator. Every
    // character listed in the phone_remove setting is dropped, wherever it stands.
    for (const char* c = text ? text : ""; *c && n < 1000; c++)
        if (!strchr(remove, *c)) S.clean[n++] = *c;
    S.clean[n] = 0;
    return S.clean;
}

int user_is_phone_number(const char* text) {
    char bf[5000];
    const char* c = phone_part_clean(text, bf);
    dmsg("clean(%s)=(%s)\n", text ? text : "", c);
    int digits = 0;
    // After cleaning, only digits, '+' and '*' may be left, with at least three digits: "+12" is
    // refused and "+123" accepted. One other character makes it no phone number.
    for (const char* p = c; *p; p++) {
        if (*p >= '0' && *p <= '9') digits++;
        else if (*p != '+' && *p != '*') return 0;
    }
    return digits > 2;
}

int user_phone_to_email(const char* number, char* out) {
    char bf[5000];
    // Copied into a string, since the cleaned number lies in the shared S.clean buffer. out needs
    // 5000 bytes and is empty whenever the result is 0.
    const std::string c = phone_part_clean(number, bf);
    out[0] = 0;
    for (int i = 0; i < S.num_gateways; i++) {
        const phone_gateway& g = S.gateways[i];
        dmsg("Gateway [%s]\n", g.name);
        for (int k = 0; k < g.n; k++) {
            dmsg("Prefix [%s]\n", g.prefixes[k]);
            size_t len = strlen(g.prefixes[k]);
            if (c.compare(0, len, g.prefixes[k]) != 0) continue;
            // The matched prefix is replaced by the gateway's first one, which lets later prefixes
            // be local spellings of it. With a line of NAME 49 0, the number 01712345 matches "0"
            // and becomes 491712345NAME.
            nsprintf(out, 4999, "%s%s%s", g.prefixes[0], c.c_str() + len, g.name);
            // A gateway line that makes no single address sends nothing.
            if (email_address_ok(out)) return 1;
            // The first matching prefix decides, in the order of the settings. If its result is
            // unusable, later gateways are not tried.
            wmsg("Phone gateway %s gives no address for %s\n", g.name, c.c_str());
            out[0] = 0;
            return 0;
        }
    }
    return 0;
}

// ---- Forwarding ----

void user_forward_list_free() {
    const int expired = now() - FORWARD_PAUSE;
    for (int i = 0; i < S.num_forwards;) {
        // The last entry fills the gap, so i stays where it is and the moved entry is tested next.
        // The order of the list is not kept.
        if (S.forwards[i].last < expired) S.forwards[i] = S.forwards[--S.num_forwards];
        else i++;
    }
    // If nothing has expired in a full list, the entry at the front is given up, so that the
    // caller can always append one.
    if (S.num_forwards >= FORWARD_LIST_MAX) {
        memmove(S.forwards, S.forwards + 1, sizeof(forward_entry) * (S.num_forwards - 1));
        S.num_forwards--;
    }
}

int user_forward_to_email_add(int uid) {
    const int t = now();
    forward_entry* e = nullptr;
    for (int i = 0; i < S.num_forwards && !e; i++)
        if (S.forwards[i].uid == uid) e = &S.forwards[i];
    if (!e) {
        // Cleaning up only before an append is enough, as it guarantees a free slot. It must come
        // before e is set, because it moves entries about.
        user_forward_list_free();
        e = &S.forwards[S.num_forwards++];
        *e = forward_entry{uid, t, 0};
    }
    // The pause runs from the last accepted copy. With last at 1000, a call at 1300 still adds to
    // the old count, and one at 1301 starts again from zero.
    if (e->last < t - FORWARD_PAUSE) e->count = 0;
    // A refused call leaves last unchanged, so repeated attempts do not lengthen the wait. A limit
    // of zero or less refuses every copy.
    if (e->count < ini_get_int(INI_max_user_email_out)) {
        e->count++;
        e->last = t;
        return 1;
    }
    imsg("Not forwarding to email - too many recent forwardings\n");
    return 0;
}

// Decides whether a message to uid is also mailed, returning 1 if so. addr and drop may already be
// filled in when the result is 0, so callers must go by the result. addr needs 5000 bytes.
int umsg_send_as_email(int uid, int state, int priority, int folder_id, char* addr, int* is_phone, int* drop) {
    *drop = 0;
    *is_phone = 0;
    addr[0] = 0;
    if (uid == UMSG_BROADCAST_UID) return 0;
    ncpy(addr, user_value_get(uid, "forward_to_email_address"), 4999);
    *drop = user_value_true(uid, "forward_to_email_delete");
    if (!user_value_true(uid, "forward_to_email")) return 0;
    // Each preference below can only rule a copy out: a state other than 1, a priority under 1 or
    // folder 1 depends on its own setting, while folders 3 and 4 are never forwarded.
    if (state != 1 && !user_value_true(uid, "forward_to_email_online")) return 0;
    if (user_value_true(uid, "forward_to_email_high_only") && priority < 1) return 0;
    if (folder_id == 1 && !user_value_true(uid, "forward_to_email_sent")) return 0;
    if (folder_id == 3 || folder_id == 4 || !addr[0]) return 0;
    // An address without '@' can only be a phone number. The gateway address is built in a
    // separate buffer and replaces the number in addr once the lookup has succeeded.
    if (!strchr(addr, '@')) {
        if (!user_is_phone_number(addr)) return 0;
        char gateway[5000];
        if (!user_phone_to_email(addr, gateway)) return 0;
        ncpy(addr, gateway, 4999);
        *is_phone = 1;
        return 1;
    }
    // One address, as the preference promises; a list or a header would reach others.
    if (!email_address_ok(addr)) {
        wmsg("Not forwarding to email - user %d has no usable address\n", uid);
        return 0;
    }
    // Comes last because it counts the copy: a message refused by an earlier test must not use up
    // the user's allowance.
    return user_forward_to_email_add(uid);
}

// ---- Mail ----

int umsg_send_email(const char* rcpt, const char* to, const char* from, const umessage_parameters* p,
                    const char* subject) {
    // Null texts become empty ones here, so the helpers and the trace line can use them directly.
    // p itself must not be null.
    rcpt = rcpt ? rcpt : "";
    to = to ? to : "";
    from = from ? from : "";
    subject = subject ? subject : "";
    tmsg("umsg_send_email(%s,[%s],%s,[%s],(%s,%s,%d),%d,%d)\n", rcpt, to, from, subject,
         p->from_display ? p->from_display : "", p->to_display ? p->to_display : "", p->num_attachments, p->priority,
         p->email_count);
    // A message that came in by mail this often is not mailed out again.
    if (p->email_count >= smtp_max_kestrum_count()) return 0;
    if (!headers_ok(rcpt, to, from, p, subject)) {
        wmsg("Mail refused: a header value holds a line break or control character\n");
        return 0;
    }
    char path[5000];
    ncpy(path, file_work("email.tmp"), 4999);
    MFILE* f = mem_fopen(path, "wm");
    if (!f) {
        emsg("Unable to open %s %s\n", "mail file", path);
        return 0;
    }
    bool ok = write_mail(f, rcpt, to, from, p, subject);
    // The file is closed even after a failed write, and a failed close counts as a failed write.
    // This comes before the mail is queued, as email_file2 is given the path and not the open
    // file.
    ok = mem_fclose(&f) == 0 && ok;
    int queued = ok && email_file2(path, p->email_count, ini_true(INI_give_user_email_bounces), rcpt);
    if (!ok) emsg("Writing the mail file %s failed\n", path);
    // The work file is removed whether or not the mail was queued; the result is 1 only if it was.
    mem_remove(path);
    return queued;
}

const char* user_outgoing_subject() { return lang_get(ini_get(INI_instant_message_email_subject)); }

int user_match_outgoing_subject(const char* subject) {
    // Only the pointer is kept, so subject must stay valid until lang_for_each2 returns.
    S.match_subject = subject ? subject : "";
    return lang_for_each2(subject_matches);
}

// ---- Delivery ----

int umsg_email_to_address(const umessage_parameters* p, const char* display, char* err) {
    // Sends straight to an outside address. An '@' selects mail, anything else must be a phone
    // number. err, of 5000 bytes, receives the text for the sender on success too, so the result
    // code and not err tells the outcome.
    const char* a = p->to_address ? p->to_address : "";
    const bool at = strchr(a, '@') != nullptr;
    if (!mivra_users_can_send_email()) {
        if (at) ncpy(err, lang_get("Can't send to email addresses on this system."), 4999);
        else lang_nsprintf(err, 4999, "Unknown user name (%s)", a);
        return UMSG_FAILED;
    }
    char from[5000], email[1000];
    from_text(p, display, true, from, email);
    imsg("sending as email to [%s] from [%s][%s]\n", a, display, email);
    if (!at) {
        if (!user_is_phone_number(a)) {
            lang_nsprintf(err, 4999, "Unknown user name (%s)", a);
            return UMSG_FAILED;
        }
        int64_t max = ini_get_int(INI_phone_max_length);
        // A negative setting is a total that includes the sender's address: -160 with an address
        // of 20 characters leaves 140 for the text. If the address alone exceeds the total, max is
        // below zero and even an empty message is refused. The 64-bit type keeps the negation from
        // overflowing.
        if (max < 0) max = -max - static_cast<int64_t>(strlen(email));
        imsg("max_phone_len=%d for [%s]\n", static_cast<int>(max), email);
        const int len = p->message ? static_cast<int>(strlen(p->message)) : 0;
        if (len > max) {
            lang_nsprintf(err, 4999, "Maximum length for SMS (phone) messages is %d characters. Your message is %d characters.",
                          static_cast<int>(max), len);
            return UMSG_FAILED;
        }
        char gateway[5000];
        if (!user_phone_to_email(a, gateway)) {
            lang_nsprintf(err, 4999, "Sorry - can't send to that phone number (%s)", a);
            return UMSG_FAILED;
        }
        imsg("sending as email(phone) to [%s] from [%s]\n", gateway, from);
        // The phone message keeps an empty subject instead of taking the standard one that mail
        // gets.
        if (!umsg_send_email(gateway, gateway, from, p, p->subject ? p->subject : "")) {
            lang_nsprintf(err, 4999, "Failed to send to phone number email address (%s)", gateway);
            return UMSG_FAILED;
        }
        lang_nsprintf(err, 4999, "Sent to phone number %s via email to %s", a, gateway);
        return UMSG_TO_PHONE;
    }
    const char* subject = p->subject && p->subject[0] ? p->subject : user_outgoing_subject();
    // The address itself stands in for a missing display name in the To header.
    const char* to = p->to_display && p->to_display[0] ? p->to_display : a;
    imsg("sending as email to [%s] from [%s]\n", a, from);
    // One address only: a list or a header in it would reach others.
    if (!email_address_ok(a) || !umsg_send_email(a, to, from, p, subject)) {
        lang_nsprintf(err, 4999, "Failed to send email to [%s]", a);
        return UMSG_FAILED;
    }
    char who[5000];
    gmsg(LOG_ACTIONS, "Instant Message as email from %s to \"%s\"\n", umsg_log_user(who, p->fromhid, p->fromuid, display),
         a);
    lang_nsprintf(err, 4999, "Sent email to %s", a);
    return UMSG_TO_EMAIL;
}

// Sends the copy that umsg_send_as_email approved, with the addr, is_phone and drop it filled in.
// A result other than 0 means the copy was queued and drop was set; 0 covers both a failure and a
// copy sent without drop.
int umsg_email_forward(const umessage_parameters* p, const char* display, const char* addr, int is_phone, int drop) {
    char from[5000], email[1000];
    from_text(p, display, false, from, email);
    const char* to = to_display_of(p);
    char to_copy[1000];
    ncpy(to_copy, to, 999);
    imsg("sending as email to [%s][%s] from [%s][%s]\n", to_copy, addr, display, email);
    char name[1000], fwd[5000];
    name_part(to_copy, name);
    // The recipient is passed as "Name <addr>", while to_copy alone goes in as the display text;
    // to_value joins them again for the header.
    nsprintf(fwd, 4999, "%s <%s>", name, addr);
    imsg("sending as email to [%s] as [%s] from [%s]\n", to_copy, fwd, from);
    char who[5000];
    gmsg(LOG_ACTIONS, "Instant Message as email from %s to [%s] as [%s]\n",
         umsg_log_user(who, p->fromhid, p->fromuid, display), to_copy, fwd);
    const char* subject = p->subject && p->subject[0] ? p->subject : is_phone ? "" : user_outgoing_subject();
    // A failed copy clears drop, so the caller is not told that the mail took the place of the
    // message.
    if (!umsg_send_email(fwd, to_copy, from, p, subject)) drop = 0;
    if (!drop) return 0;
    return is_phone ? UMSG_TO_PHONE : UMSG_TO_EMAIL;
}
