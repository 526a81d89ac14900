#include "core/user_fields.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/trace.h"

#include <cstdlib>

namespace cl {

int UserFieldType(const std::string& letter) {
    if (letter == "t") return 1;
    if (letter == "p") return 2;
    if (letter == "c") return 3;
    if (letter == "s") return 4;
    return 0;
}

account_permissions& AccountPermissions() {
    static account_permissions p;
    return p;
}

void ParseUserFieldOptionStart(const std::string& text, std::vector<UserField>& list) {
    CL_FN_HERE();
    std::string rest = text;
    AccountPermissions().delete_account_allowed = NextValueFrom(rest) == "1";
    AccountPermissions().modify_account_allowed = NextValueFrom(rest) == "1";
    list.clear();
}

void ParseUserFieldOption(const std::string& text, bool admin_only, std::vector<UserField>& list) {
    CL_FN_HERE();
    std::string rest = text;
    UserField f;
    f.admin_only = admin_only;
    f.name = NextValueFrom(rest);
    f.caption = NextValueFrom(rest);
    f.type = UserFieldType(NextValueFrom(rest));
    f.help = NextValueFrom(rest);
    f.editable = NextValueFrom(rest) != "1";
    f.required = NextValueFrom(rest) == "1";
    f.options = NextValueFrom(rest);
    f.value = NextValueFrom(rest);
    // Whatever the server names its password fields, their values stay out of the logs.
    if (f.type == 2 && !f.name.empty()) LogAddSecretField(f.name);
    list.push_back(f);
}

std::vector<UserField>& PrefsUserFields() {
    static std::vector<UserField> fields;
    return fields;
}

account_reply ParseAccountReply(const std::string& reply) {
    CL_FN_HERE();
    account_reply r;
    std::string rest = reply, name, value;
    while (!rest.empty()) {
        if (!UtilNextLine(rest, name, value, false)) continue;
        // A "heading" line without a value has no blank to split at.
        if (name == "heading" || (name.empty() && value == "heading")) r.headings++;
        else if (name == "hid") {
            r.has_hid = true;
            r.hid = std::atoi(value.c_str());
        } else if (name == "uid") {
            r.has_uid = true;
            r.uid = std::atoi(value.c_str());
        }
        else if (name == "can_delete_account") r.can_delete = !value.empty();
        else if (name == "message") {
            r.has_message = true;
            r.message = TplUnencode(value);
        } else if (name == "uf_start") ParseUserFieldOptionStart(value, r.fields);
        else if (name == "uf") ParseUserFieldOption(value, r.headings >= 2, r.fields);
    }
    return r;
}

bool UserFieldTicked(const std::string& value) { return value == "true" || value == "checked"; }

std::vector<std::string> UserFieldOptions(const std::string& options) {
    std::vector<std::string> items;
    size_t start = 0;
    while (!options.empty()) {
        size_t comma = options.find(',', start);
        items.push_back(options.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (items.empty()) items.push_back(alang_get("No Options"));
    return items;
}

int UserFieldIndex(const std::string& value, int count) {
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || end == value.c_str()) n = 0;
    if (n >= count) n = count - 1;
    if (n < 0) n = 0;
    return static_cast<int>(n);
}

field_input FieldInputOf(const UserField& f) {
    field_input row;
    row.name = f.name;
    row.type = f.type;
    row.text = f.value;
    row.ticked = UserFieldTicked(f.value);
    row.index = UserFieldIndex(f.value, static_cast<int>(UserFieldOptions(f.options).size()));
    return row;
}

bool SubmitField(std::string& args, const field_input& row, submitted_names& names) {
    CL_FN_HERE();
    std::string value;
    switch (row.type) {
    case 1:
    case 2: value = row.text; break;
    case 3: value = row.ticked ? "checked" : ""; break;
    case 4: value = std::to_string(row.index); break;
    default: LogError("unknown field type (%d)", row.type); return false;
    }
    if (row.name == "user") names.user_name = value;
    if (row.name == "display") names.display_name = value;
    AddArgs(args, "is_" + row.name, "true");
    AddArgs(args, row.name, value);
    return true;
}

std::string AccountRequestArgs(const std::vector<field_input>& rows, account_mode mode, submitted_names& names) {
    CL_FN_HERE();
    std::string args;
    AddArgs(args, "is_must_exist", "true");
    for (const field_input& row : rows) SubmitField(args, row, names);
    switch (mode) {
    case kAdminNewAccount: AddArgs(args, "r_newuser_admin", "r_newuser_admin"); break;
    case kModifyAccount: AddArgs(args, "r_setuser", "Modify account details"); break;
    case kNewAccount: AddArgs(args, "r_newuser", "Create account"); break;
    }
    return args;
}

std::string UGroupEntryText(const ugroup& g) { return std::to_string(g.ugid) + " (" + g.name + ")"; }

bool UGroupEntryAdd(std::string& text, const std::string& entry) {
    // Whole entries only: "2 (Sales)" is not held by "12 (Sales)".
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
        bool starts = at == 0 || (at >= 2 && text.compare(at - 2, 2, ", ") == 0);
        size_t end = at + entry.size();
        bool ends = end == text.size() || text.compare(end, 2, ", ") == 0;
        if (starts && ends) return false;
    }
    if (!text.empty()) text += ", ";
    text += entry;
    return true;
}

}  // namespace cl
