#include "core/admin_slaves.h"

#include "core/args.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/startconfig.h"

namespace cl {

slaves_listing ParseSlaves(const std::string& body, int next_hid, const slave_values& defaults) {
    slaves_listing out;
    out.next_hid = next_hid;
    out.defaults = defaults;
    std::string text = body, name, value;
    slave_values pending;
    while (NextLine(text, name, value)) {
        if (name.empty()) {  // a bare word: that item with an empty value
            name.swap(value);
            value.clear();
        }
        if (name == "hid") pending.hid = value;
        else if (name == "host") pending.host = value;
        else if (name == "password") pending.password = value;
        else if (name == "maxgroups") pending.maxgroups = value;
        else if (name == "ip") pending.ip = value;
        else if (name == "port") pending.port = value;
        else if (name == "program") {
            pending.program = value;
            if (pending.hid.empty()) {
                ++out.skipped;
                LogInfo("A slave without a host id was left out");
            } else {
                out.slaves.push_back(pending);
            }
            pending = slave_values{};
        } else if (name == "next_hid") out.next_hid = StrToIntDef(value, 1);
        else if (name == "default_host") out.defaults.host = value;
        else if (name == "default_password") out.defaults.password = value;
        else if (name == "default_ip") out.defaults.ip = value;
        else if (name == "default_maxgroups") out.defaults.maxgroups = value;
        else if (name == "default_port") out.defaults.port = value;
        else if (name == "default_program") out.defaults.program = value;
    }
    return out;
}

namespace {
void AddGroup(std::string& args, int n, const slave_values& v, std::vector<std::string>* password_names) {
    const std::string i = std::to_string(n);
    AddArgs(args, "c_i_" + i, n);
    AddArgs(args, "c_hid_" + i, v.hid);
    AddArgs(args, "c_host_" + i, v.host);
    AddArgs(args, "c_password_" + i, v.password);
    AddArgs(args, "c_maxgroups_" + i, v.maxgroups);
    AddArgs(args, "c_ip_" + i, v.ip);
    AddArgs(args, "c_port_" + i, v.port);
    AddArgs(args, "c_program_" + i, v.program);
    if (password_names) password_names->push_back("c_password_" + i);
}
}  // namespace

std::string SlavesSaveArgs(const std::vector<slave_values>& rows, std::vector<int>& deleted_hids,
                           const slave_values& add_row, std::vector<std::string>* password_names) {
    std::string args;
    AddArgs(args, "cmd_slave_save");
    int n = 0;
    for (const slave_values& r : rows) {
        const int hid = StrToIntDef(r.hid, -1);
        // A row whose host id is no number is not sent; its position still counts.
        if (hid >= 0) {
            // A host id in use again is not deleted: each entry of it gives
            // way to the last entry, and that place is looked at again.
            for (size_t k = 0; k < deleted_hids.size();) {
                if (deleted_hids[k] != hid) {
                    ++k;
                    continue;
                }
                deleted_hids[k] = deleted_hids.back();
                deleted_hids.pop_back();
            }
            AddGroup(args, n, r, password_names);
        }
        ++n;
    }
    for (int hid : deleted_hids) {
        const std::string i = std::to_string(n);
        AddArgs(args, "c_i_" + i, n);
        AddArgs(args, "c_hid_" + i, hid);
        AddArgs(args, "c_del_" + i, "ON");
        ++n;
    }
    // The add row is saved even when "Add" was not pressed.
    if (!add_row.host.empty()) AddGroup(args, n, add_row, password_names);
    return args;
}

}  // namespace cl
