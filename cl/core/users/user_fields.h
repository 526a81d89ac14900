// The account fields the server defines: the "uf_start", "uf" and "heading"
// lines of an account reply read into UserField records, the rules by which
// a field's value is shown (ticked boxes, the chosen option) and sent back
// ("is_" + name, then name), the user-group picker's entry texts, and the
// request texts the account window sends. No widgets here: the account
// window and the preferences' details page build their rows from these.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

struct UserField {
    bool admin_only = false;  // set by the caller: fields after the second "heading"
    std::string name;
    std::string caption;
    std::string help;
    std::string value;
    std::string options;  // ',' separated captions of a selection
    int type = 0;         // 1 "t" text, 2 "p" password, 3 "c" check box, 4 "s" selection, 0 other
    bool editable = true;
    bool required = false;
};

// "t" 1, "p" 2, "c" 3, "s" 4; anything else 0.
int UserFieldType(const std::string& letter);

// The controller's flags from "uf_start" (users may delete their own
// account; this user may modify the account details).
struct account_permissions {
    bool delete_account_allowed = false;
    bool modify_account_allowed = false;
    // The server wants the account details completed; cleared by a save.
    bool details_required = false;
};
account_permissions& AccountPermissions();

// "uf_start": sets the two permissions and empties the list.
void ParseUserFieldOptionStart(const std::string& text, std::vector<UserField>& list);
// "uf": the eight ':'-separated parts (each unescaped) appended as a field.
// A password field's name is masked in every log line from then on.
void ParseUserFieldOption(const std::string& text, bool admin_only, std::vector<UserField>& list);

// The field list of the login reply (the preferences' User Details page
// reads it).
std::vector<UserField>& PrefsUserFields();

// An account reply (to "cmd_newuser", "cmd_newuser_admin", "u_modify", or a
// save that gives the details back) as the account window reads it: the
// fields before the second "heading" line are ordinary, those after it
// administrator-only.
struct account_reply {
    int hid = 0, uid = 0;
    bool has_hid = false, has_uid = false;
    bool can_delete = false;
    bool has_message = false;
    std::string message;  // unescaped
    int headings = 0;
    std::vector<UserField> fields;
};
account_reply ParseAccountReply(const std::string& reply);

// ---- Showing a value.
// A check box is ticked for "true" or "checked" only.
bool UserFieldTicked(const std::string& value);
// A selection's items ("No Options", translated, when there are none) and
// the index its value chooses, kept within the items.
std::vector<std::string> UserFieldOptions(const std::string& options);
int UserFieldIndex(const std::string& value, int count);

// ---- Sending a value.
// What a row holds: its field name and type, and per type the edit text,
// the box's tick or the chosen index.
struct field_input {
    std::string name;
    int type = 0;
    std::string text;
    bool ticked = false;
    int index = 0;
};
// The account window's names recorded on submit.
struct submitted_names {
    std::string user_name;     // value of "user"
    std::string display_name;  // value of "display"
};
// What a new row of the field holds before it is edited.
field_input FieldInputOf(const UserField& f);
// Appends "is_<name>=true" and "<name>=<value>"; a type it does not know
// logs "unknown field type (%d)" and adds nothing (false).
bool SubmitField(std::string& args, const field_input& row, submitted_names& names);

// ---- The account window's requests.
enum account_mode { kNewAccount, kAdminNewAccount, kModifyAccount };
// "is_must_exist=true", the rows, then the mode's command word.
std::string AccountRequestArgs(const std::vector<field_input>& rows, account_mode mode, submitted_names& names);

// ---- The user-group picker.
// "12 (Sales)".
std::string UGroupEntryText(const ugroup& g);
// Adds the entry after ", " unless the text already holds it as a whole
// entry; false when nothing changed.
bool UGroupEntryAdd(std::string& text, const std::string& entry);

}  // namespace cl
