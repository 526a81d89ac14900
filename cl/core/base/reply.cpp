#include "core/reply.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cl {

namespace {

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsTrimChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsTrimChar(s[b])) b++;
    while (e > b && IsTrimChar(s[e - 1])) e--;
    return s.substr(b, e - b);
}

void ParseInto(const std::string& text, std::string* const* outs, int n) {
    std::string rest = text;
    for (int i = 0; i < n; i++) {
        if (i == n - 1) {
            *outs[i] = rest;
            break;
        }
        size_t colon = rest.find(':');
        if (colon == std::string::npos) {
            *outs[i] = rest;
            for (int k = i + 1; k < n; k++) outs[k]->clear();
            break;
        }
        *outs[i] = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
}

}  // namespace

bool ReplyNameIsSecret(const std::string& name) {
    CL_FN_HERE();
    std::string n = Lower(name);
    if (n.rfind("pass", 0) == 0) return true;
    for (const char* exact : {"pwd", "password", "tok", "ctok", "user_data"})
        if (n == exact) return true;
    return n.find("key") != std::string::npos || n.find("cert") != std::string::npos;
}

const char* lib_first_pos_in(const char* text, const char* set) {
    CL_FN_HERE();
    return text + std::strcspn(text, set);
}

namespace {
// The lookup of the item readers; a quiet one, or a secret's, logs only the length.
std::string FindItem(const std::string& reply, const std::string& name, bool decode, bool quiet) {
    const std::string key = Lower(name) + " ";
    const char* p = reply.c_str();
    const char* end = p + reply.size();
    while (p < end) {
        const char* stop = lib_first_pos_in(p, "\r\n");
        std::string line(p, stop);
        p = stop;
        while (p < end && (*p == '\r' || *p == '\n')) p++;
        if (Lower(line.substr(0, key.size())) == key) {
            std::string value = line.substr(key.size());
            if (decode) value = TplUnencode(value);
            if (quiet || ReplyNameIsSecret(name))
                LogNmsg(10, "GetItem [%s] Returning [%zu characters]", name.c_str(), value.size());
            else
                LogNmsg(10, "GetItem [%s] Returning [%s]", name.c_str(), value.c_str());
            return value;
        }
        // A NUL inside the reply ends the reading, as the C text did.
        if (p < end && stop < end && *stop == '\0') break;
    }
    LogNmsg(10, "GetItem [%s] Returning []", name.c_str());
    return "";
}
}  // namespace

std::string GetItem4(const std::string& reply, const std::string& name, bool decode) {
    CL_FN_HERE();
    return FindItem(reply, name, decode, false);
}

std::string GetItemQuiet(const std::string& reply, const std::string& name, bool decode) {
    CL_FN_HERE();
    return FindItem(reply, name, decode, true);
}

std::string GetItem(const std::string& reply, const std::string& name) {
    CL_FN_HERE();
    return GetItem4(reply, name, true);
}

std::string GetItemNoDecode(const std::string& reply, const std::string& name) {
    CL_FN_HERE();
    return GetItem4(reply, name, false);
}

std::string GetItem2(const std::string& reply, const std::string& name, bool decode) {
    CL_FN_HERE();
    return GetItem4(reply, name, decode);
}

bool IsTrue(const std::string& value) {
    CL_FN_HERE();
    if (value.empty() || value == "0") return false;
    return !std::strchr("fF0uU", value[0]);
}

bool GetTrue(const std::string& reply, const std::string& name) {
    CL_FN_HERE();
    return IsTrue(GetItem(reply, name));
}

int WholeNumber(const std::string& text) {
    CL_FN_HERE();
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    if (i == text.size()) return -1;
    for (size_t k = i; k < text.size(); k++)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return -1;
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno || v > 2147483647L || v < -2147483647L - 1) return -1;
    return static_cast<int>(v);
}

int GetInt(const std::string& reply, const std::string& name) {
    CL_FN_HERE();
    return WholeNumber(GetItem(reply, name));
}

std::string GetHeaderItem(const std::string& header, const std::string& name) {
    CL_FN_HERE();
    return Trim(GetItem(header, name + ":"));
}

bool IsSuccess(const std::string& reply) {
    CL_FN_HERE();
    std::string value = GetItem(reply, "result");
    if (value.empty()) value = GetItem(reply, "+");
    return value == "success" || value == "OK";
}

std::string FetchMessage2(const std::string& reply, bool specials) {
    CL_FN_HERE();
    if (specials) IsSpecialMessage(reply);
    std::string message = GetItem(reply, "message");
    if (message.empty()) return alang_get("Failure - Unknown reason");
    return message;
}

std::string FetchMessage(const std::string& reply) {
    CL_FN_HERE();
    return FetchMessage2(reply, true);
}

bool Success(std::string& reply) {
    CL_FN_HERE();
    if (IsSuccess(reply)) return true;
    reply = FetchMessage(reply);
    return false;
}

bool SuccessNoSpecials(std::string& reply) {
    CL_FN_HERE();
    if (IsSuccess(reply)) return true;
    reply = FetchMessage2(reply, false);
    return false;
}

bool IsSpecialMessage(const std::string& reply) { return IsSpecialMessage(reply, false); }

bool IsSpecialMessage(const std::string& reply, bool from_verified_main) {
    CL_FN_HERE();
    std::string message = GetItem(reply, "message");
    if (!GetItem(reply, "is_expired_login").empty()) {
        LogInfo("Expired login");
        TMain_Menu::AddReLoginMessage(message);
        return true;
    }
    std::string file = GetItem(reply, "new_version_file_name");
    if (!file.empty()) {
        // Recorded here; the upgrade acts only on an offer of the main server
        // over verified TLS. One of a reply of unknown origin takes that
        // trust away unless it repeats the trusted offer.
        TLogin::Members& login = TLogin::self();
        std::string ver = GetItem(reply, "new_version_ver"), ref = GetItem(reply, "new_version_ref"),
                    sha = GetItem(reply, "new_version_sha256");
        bool same = login.UpgradeOffered && file == login.NewVersionFileName && ver == login.NewVersionVer &&
                    ref == login.NewVersionRef && sha == login.NewVersionSha256;
        login.UpgradeOfferVerified = from_verified_main || (same && login.UpgradeOfferVerified);
        login.NewVersionFileName = file;
        login.NewVersionVer = ver;
        login.NewVersionRef = ref;
        login.NewVersionSha256 = sha;
        login.UpgradeOffered = true;
        TLogin::CreateCaptions();
        if (login.LoggedIn)
            TMain_Menu::AddUpgradeMessage(message);
        else
            TLogin::AddUpgradeMessage(message);
        return true;
    }
    return false;
}

bool UtilNextLine(std::string& text, std::string& name, std::string& value, bool decode) {
    CL_FN_HERE();
    size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        text.clear();
        return false;
    }
    text.erase(0, start);
    size_t stop = text.find_first_of("\r\n");
    std::string line;
    if (stop == std::string::npos) {
        line.swap(text);
    } else {
        line = text.substr(0, stop);
        text.erase(0, stop + 1);
    }
    if (line.empty()) return false;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        name.clear();
        value = Trim(line);
    } else {
        name = Trim(line.substr(0, blank));
        value = Trim(line.substr(blank + 1));
    }
    if (decode) value = TplUnencode(value);
    return true;
}

bool NextLine(std::string& text, std::string& name, std::string& value) {
    CL_FN_HERE();
    return UtilNextLine(text, name, value, true);
}

int UtilNextLine3(char** cursor, char** name, char** value) {
    CL_FN_HERE();
    char* p = *cursor;
    if (!p) return 0;
    while (*p == '\r' || *p == '\n') p++;
    char* start = p;
    char* blank = nullptr;
    while (*p && *p != '\r' && *p != '\n') {
        if (*p == ' ' && !blank) blank = p;
        p++;
    }
    if (*p) {
        *p = '\0';
        *cursor = p + 1;
    } else {
        *cursor = nullptr;
    }
    if (p == start) return 0;
    *name = start;
    if (blank) {
        *blank = '\0';
        *value = blank + 1;
    } else {
        *value = p;  // the terminating zero: an empty value
    }
    return 1;
}

int UtilNextLine2(char** cursor, std::string& name, std::string& value) {
    CL_FN_HERE();
    char* n = nullptr;
    char* v = nullptr;
    if (!UtilNextLine3(cursor, &n, &v)) return 0;
    name = n;
    value = v;
    return 1;
}

std::string NextValueFrom(std::string& text) {
    CL_FN_HERE();
    size_t colon = text.find(':');
    std::string field;
    if (colon == std::string::npos) {
        field.swap(text);
    } else {
        field = text.substr(0, colon);
        text.erase(0, colon + 1);
    }
    return TplUnencode(field);
}

int NextIntValueFrom(std::string& text) {
    CL_FN_HERE();
    return WholeNumber(NextValueFrom(text));
}

char* next_value_from(char** cursor) {
    CL_FN_HERE();
    char* start = *cursor;
    char* colon = std::strchr(start, ':');
    if (colon) {
        *colon = '\0';
        *cursor = colon + 1;
    } else {
        *cursor = start + std::strlen(start);
    }
    tpl_unencode(start);
    return start;
}

int next_int_value_from(char** cursor) {
    CL_FN_HERE();
    return std::atoi(next_value_from(cursor));
}

void Parse(const std::string& t, std::string& a, std::string& b) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b};
    ParseInto(t, o, 2);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c};
    ParseInto(t, o, 3);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d};
    ParseInto(t, o, 4);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e};
    ParseInto(t, o, 5);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
           std::string& f) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e, &f};
    ParseInto(t, o, 6);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
           std::string& f, std::string& g) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e, &f, &g};
    ParseInto(t, o, 7);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
           std::string& f, std::string& g, std::string& h) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e, &f, &g, &h};
    ParseInto(t, o, 8);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
           std::string& f, std::string& g, std::string& h, std::string& i) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e, &f, &g, &h, &i};
    ParseInto(t, o, 9);
}
void Parse(const std::string& t, std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
           std::string& f, std::string& g, std::string& h, std::string& i, std::string& j) {
    CL_FN_HERE();
    std::string* o[] = {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j};
    ParseInto(t, o, 10);
}

void tpl_encode(const char* source, char* dest, int room) {
    CL_FN_HERE();
    if (room <= 0) return;
    char* d = dest;
    for (const char* s = source; *s; s++) {
        if (room <= 3) break;
        char esc = 0;
        switch (*s) {
        case '\n': esc = 'n'; break;
        case '\\': esc = '\\'; break;
        case '\r': esc = 'r'; break;
        case ':': esc = 'c'; break;
        case '|': esc = 'b'; break;
        default: break;
        }
        if (esc) {
            *d++ = '\\';
            *d++ = esc;
            room -= 2;
        } else {
            *d++ = *s;
            room -= 1;
        }
    }
    *d = '\0';
}

std::string TplEncode(const std::string& text) {
    CL_FN_HERE();
    std::string out(text.size() * 2 + 4, '\0');
    tpl_encode(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

int tpl_unencode(char* text) {
    CL_FN_HERE();
    char* d = text;
    for (const char* s = text; *s; s++) {
        if (*s != '\\') {
            *d++ = *s;
            continue;
        }
        s++;
        if (!*s) break;  // a lone backslash at the end is dropped
        switch (*s) {
        case 'n': *d++ = '\n'; break;
        case 'r': *d++ = '\r'; break;
        case '\\': *d++ = '\\'; break;
        case 'c': *d++ = ':'; break;
        case 'b': *d++ = '|'; break;
        default: break;  // unknown escapes vanish
        }
    }
    *d = '\0';
    return static_cast<int>(d - text);
}

void TplUnencode2(std::string& text) {
    CL_FN_HERE();
    text.push_back('\0');
    int n = tpl_unencode(text.data());
    text.resize(static_cast<size_t>(n));
}

std::string TplUnencode(const std::string& text) {
    CL_FN_HERE();
    if (text.find('\\') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case 'c': out += ':'; break;
        case 'b': out += '|'; break;
        default: LogErrorLine("Could not TplUnencode [" + text + "]"); break;
        }
    }
    return out;
}

}  // namespace cl
