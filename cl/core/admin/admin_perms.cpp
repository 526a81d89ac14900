/*
 * Reads the permission groups from a reply and writes them back as save arguments. A "pg" line
 * starts a group, the lines after it fill it in, and "pg_id" stores it, so that line has to come
 * last. The "cb" labels are collected separately from the groups. KeepOneDefault works on the same
 * list between reading and saving.
 */
#include "core/admin_perms.h"

#include "core/args.h"
#include "core/reply.h"

#include <cctype>
#include <cstdlib>

namespace cl {

const char* const kNewPermissionGroup = "Create New Permission Group";

void ClearPGStruct(PGType& g) { g = PGType{}; }

pgroups_listing ParsePermissionGroups(const std::string& body) {
    pgroups_listing out;
    std::string text = body, name, value;
    PGType pending;
    while (UtilNextLine(text, name, value, true)) {
        if (name == "top_help") {
            out.top_help = value;
        } else if (name == "cb") {
            size_t blank = value.find(' ');
            // Only the text after the first blank is kept: "key Some label" gives "Some label".
            if (blank != std::string::npos && blank > 0) out.labels.push_back(value.substr(blank + 1));
        } else if (name == "pg") {
            ClearPGStruct(pending);
            pending.name = value;
        } else if (name == "pg_default") {
            pending.is_default = value == "1";
        } else if (name == "pg_default2") {
            pending.is_default_invited = value == "1";
        } else if (name == "pg_quota") {
            pending.quota = value;
        } else if (name == "pg_cb") {
            size_t blank = value.find(' ');
            if (blank == std::string::npos || blank == 0) continue;
            // Only the one character after the blank counts: "10" is on, a letter off.
            char d = blank + 1 < value.size() ? value[blank + 1] : '\0';
            // "key 1" is on; "key 0" and a key followed by nothing but the blank are off. The cast
            // matters because isdigit is undefined for negative char values.
            pending.values.push_back({value.substr(0, blank), std::isdigit(static_cast<unsigned char>(d)) && d != '0'});
        } else if (name == "pg_id") {
            int n = WholeNumber(value);
            // Of the negative results only a literal "-1" is kept; the others become 0.
            pending.id = n < 0 && value != "-1" ? 0 : n;
            out.groups.push_back(pending);
        }
    }
    return out;
}

std::string PermissionGroupsSaveArgs(const std::vector<PGType>& groups) {
    std::string args;
    AddArgs(args, "cmd", "cmd_set_permissions");
    for (size_t i = 0; i < groups.size(); ++i) {
        const PGType& g = groups[i];
        // The index still counts the entry passed over: with the template first, the next group is
        // sent with the suffix 1.
        if (g.name == kNewPermissionGroup) continue;
        const std::string n = std::to_string(i);
        AddArgs(args, "c_i_" + n, static_cast<long long>(i));
        AddArgs(args, "c_uid_" + n, static_cast<long long>(g.id));
        if (g.is_default) AddArgs(args, "c_default_" + n, "1");
        if (g.is_default_invited) AddArgs(args, "c_default2_" + n, "1");
        AddArgs(args, "c_name_" + n, g.name);
        AddArgs(args, "c_quota_" + n, g.quota);
        for (const PGValueType& v : g.values)
            if (v.on) AddArgs(args, "c_" + v.name + "_" + n, "1");
    }
    return args;
}

// The two marks are handled independently. If group s carries neither, nothing changes, and an
// index past the end is ignored.
void KeepOneDefault(std::vector<PGType>& groups, std::size_t s) {
    if (s >= groups.size()) return;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i == s) continue;
        if (groups[s].is_default) groups[i].is_default = false;
        if (groups[s].is_default_invited) groups[i].is_default_invited = false;
    }
}

}  // namespace cl
