#include "core/address.h"

#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <locale>

namespace cl {

namespace {
constexpr int kEmailBuffer = 500;
char extract_bf[kEmailBuffer];
char fix_bf[kEmailBuffer];

// Each byte lowered by the system's locale-aware lower-casing.
std::string LocaleLower(const std::string& s) {
    static const std::locale loc = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    std::string out(s);
    for (char& c : out) c = std::tolower(c, loc);
    return out;
}
}  // namespace

const char* lib_extract_email(const char* text) {
    CL_FN_HERE();
    std::snprintf(extract_bf, sizeof extract_bf, "%s", text);
    bool quoted = false;
    char* p = extract_bf;
    for (; *p; p++) {
        if (*p == '"') quoted = !quoted;
        else if (*p == '<' && !quoted) break;
    }
    if (!*p) return text;
    char* close = std::strchr(p + 1, '>');
    if (!close) return text;
    *close = '\0';
    return p + 1;
}

const char* lib_fix_email(const char* text) {
    CL_FN_HERE();
    // The extracted text may be the argument itself or the other buffer.
    std::snprintf(fix_bf, sizeof fix_bf, "<%s>", lib_extract_email(text));
    return fix_bf;
}

int lib_email_compare(const char* a, const char* b) {
    CL_FN_HERE();
    char fa[kEmailBuffer], fb[kEmailBuffer];
    std::snprintf(fa, sizeof fa, "%s", lib_fix_email(a));
    std::snprintf(fb, sizeof fb, "%s", lib_fix_email(b));
    return std::strcmp(fa, fb) == 0 ? 1 : 0;
}

bool LibEmailCompare(const std::string& a, const std::string& b) {
    CL_FN_HERE();
    return lib_email_compare(a.c_str(), b.c_str()) != 0;
}

std::string CombineDisplayAndEmail(const std::string& display, const std::string& email) {
    CL_FN_HERE();
    if (email.empty() || display == email) return display;
    std::string out = "\"";
    out += RemoveChars(display, "\"");
    out += "\" <";
    out += email;
    out += '>';
    return out;
}

std::string GetGlobalUserName(user u) {
    CL_FN_HERE();
    std::string numeric = "0-" + std::to_string(MainHostId());
    std::string named = "0-" + main_host().host;
    if (u.global_user_name == numeric) return named;
    if (!u.global_user_name.empty()) return u.global_user_name;
    if (u.uid == kEmailUid) {
        UserFixIfEmail(u);
        if (!u.email.empty()) return u.email;
    }
    if (u.uid == 0 && u.hid == OwnUser().hid) return named;
    return std::to_string(u.uid) + "-" + std::to_string(u.hid);
}

std::string MessageUserDisplay(user u) {
    CL_FN_HERE();
    LogDebug("Get Display=[%s]", u.global_user_name.c_str());
    std::string name = GetGlobalUserName(u);
    if (Prefs().show_user_names && !name.empty()) {
        if (u.uid == kEmailUid && !IsTransportUser(u)) name = alang_get("email - ") + name;
        LogDebug("Get Display2=[%s]", name.c_str());
        return u.display + " (" + name + ")";
    }
    return u.display;
}

bool IsEmailAddress(const std::string& text) {
    CL_FN_HERE();
    return lib_is_email_address(text.c_str());
}

bool IsTransportUserDo(user u) {
    CL_FN_HERE();
    UserFixIfEmail(u);
    if (u.global_user_name.empty() && !u.email.empty()) u.global_user_name = u.email;
    if (u.uid != kEmailUid) return false;
    if (IsEmailAddress(u.global_user_name)) return false;
    return u.global_user_name.find('@') != std::string::npos;
}

bool IsTransportUser(const user& u) {
    CL_FN_HERE();
    bool answer = IsTransportUserDo(u);
    LogStep("IsTransportUser(%d:%d:%s:%s:%s)=%d", u.hid, u.uid, u.global_user_name.c_str(), u.display.c_str(),
            u.email.c_str(), answer ? 1 : 0);
    return answer;
}

bool IsEmailUser(user u) {
    CL_FN_HERE();
    LogStep("IsEmailUser(%d:%d:%s:%s:%s)", u.hid, u.uid, u.global_user_name.c_str(), u.display.c_str(),
            u.email.c_str());
    if (u.global_user_name.empty() && !u.email.empty()) u.global_user_name = u.email;
    return u.uid == kEmailUid && IsEmailAddress(u.global_user_name);
}

std::string AddRePrefix(const std::string& subject) {
    CL_FN_HERE();
    std::string prefix = alang_get("Re:");
    if (LocaleLower(subject.substr(0, prefix.size())) == LocaleLower(prefix)) return subject;
    return prefix + " " + subject;
}

}  // namespace cl
