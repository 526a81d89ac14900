// The permission-group page's reply and save without widgets: the groups
// with their permission flags, the rows of permission labels, the save
// arguments and the rule that one group only is the default (and one the
// default for invited users).
#pragma once

#include <string>
#include <vector>

namespace cl {

struct PGValueType {
    std::string name;  // the permission's key
    bool on = false;
};

struct PGType {
    int id = 0;
    bool is_default = false;
    bool is_default_invited = false;
    std::string name, quota;  // the quota as the server writes it
    std::vector<PGValueType> values;  // value i belongs to permission row i
};

// The server's template entry, never saved while it keeps this name.
extern const char* const kNewPermissionGroup;

void ClearPGStruct(PGType& g);

struct pgroups_listing {
    std::string top_help;
    std::vector<std::string> labels;  // one permission row each, in reply order
    std::vector<PGType> groups;       // only groups closed by their "pg_id" line
};
// Reads a successful reply's body; malformed "cb"/"pg_cb" lines are skipped,
// a "pg_id" that is no number gives id 0.
pgroups_listing ParsePermissionGroups(const std::string& body);

// "&cmd=cmd_set_permissions" then each group but the template entry under
// its position in the whole list; permissions that are off are not sent.
std::string PermissionGroupsSaveArgs(const std::vector<PGType>& groups);

// After group s was read back from the controls: a default mark on it clears
// that mark on every other group.
void KeepOneDefault(std::vector<PGType>& groups, std::size_t s);

}  // namespace cl
