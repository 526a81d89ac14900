// The slave-server page's reply reader and save request, without widgets.
#pragma once

#include <string>
#include <vector>

namespace cl {

// One slave's values as the texts the server sent or the user typed.
struct slave_values {
    std::string hid, host, password, maxgroups, ip, port, program;
};

struct slaves_listing {
    std::vector<slave_values> slaves;
    int next_hid = 1;
    slave_values defaults;  // hid unused
    int skipped = 0;        // groups closed without a host id
};

// The slave groups of a list body, each closed by its "program" line, and
// the "next_hid" and "default_*" lines. The fields of one group never carry
// into the next, and a group without a host id is left out (and logged).
// next_hid and the defaults start as given and change only where a line
// names them; a "next_hid" that is no number gives 1.
slaves_listing ParseSlaves(const std::string& body, int next_hid, const slave_values& defaults);

// The save: "&cmd_slave_save=cmd_slave_save", then each row with a host id
// of 0 or more as the group c_i_N, c_hid_N, c_host_N, c_password_N,
// c_maxgroups_N, c_ip_N, c_port_N, c_program_N (N its position, counted for
// every row), then each deleted host id as c_i_N, c_hid_N, c_del_N=ON, then
// the add row as one more group when its address is not empty. A host id in
// use by a row is taken out of deleted_hids, which the caller keeps.
// password_names, when given, gets the (encoded) names of the password
// arguments, which no request log may show.
std::string SlavesSaveArgs(const std::vector<slave_values>& rows, std::vector<int>& deleted_hids,
                           const slave_values& add_row, std::vector<std::string>* password_names = nullptr);

}  // namespace cl
