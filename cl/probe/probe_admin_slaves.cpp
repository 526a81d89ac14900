// The administration probe's slaves page: "row N hid=.. host=.. password=set|empty
// maxgroups=.. ip=.. port=.. program=.." per slave row, "item add ..." for the
// add row (a password's text is never printed), and with save an unedited save.
#include "forms/qtext.h"
#include "probe/probe_admin.h"
#include "ui/admin/MivraMainConfig.h"

#include <cstdio>

namespace cl::probe {

namespace {
void PrintSlave(const char* head, const std::string& hid, const QLineEdit* host, const QLineEdit* password,
                const QLineEdit* maxgroups, const QLineEdit* ip, const QLineEdit* port, const QLineEdit* program) {
    std::printf("%s hid=%s host=%s password=%s maxgroups=%s ip=%s port=%s program=%s\n", head, hid.c_str(),
                StdStr(host->text()).c_str(), password->text().isEmpty() ? "empty" : "set",
                StdStr(maxgroups->text()).c_str(), StdStr(ip->text()).c_str(), StdStr(port->text()).c_str(),
                StdStr(program->text()).c_str());
}
}  // namespace

bool AdminSlavesPage(cl::ui::TMainConfig* w, bool save) {
    if (!AdminReply(w, [&] { w->Tabs->setCurrentWidget(w->SlaveTab); })) return false;
    int i = 0;
    for (const cl::ui::SLAVESETTING& s : w->slaves) {
        const std::string head = "row " + std::to_string(i++);
        PrintSlave(head.c_str(), StdStr(s.hid_label->text()), s.host_edit, s.password_edit, s.maxgroups_edit,
                   s.ip_edit, s.port_edit, s.program_edit);
    }
    if (!w->add_panel->isHidden())
        PrintSlave("item add", StdStr(w->add_hid->text()), w->add_host, w->add_password, w->add_maxgroups, w->add_ip,
                   w->add_port, w->add_program);
    if (save && !AdminReply(w, [&] { w->SaveSlaves(); })) return false;
    return true;
}

}  // namespace cl::probe
