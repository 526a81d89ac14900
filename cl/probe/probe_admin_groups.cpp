// The "groups" page of the admin probe: the permission groups as read, and
// with --save an unedited save.
#include "forms/qtext.h"
#include "probe/probe_admin.h"
#include "ui/admin/MivraMainConfig.h"

#include <QListWidget>

#include <cstdio>

namespace cl::probe {

namespace {
void PrintGroups(cl::ui::TMainConfig* w) {
    for (size_t i = 0; i < w->groups.size(); ++i) {
        const PGType& g = w->groups[i];
        std::printf("item %zu %s id %d default %d default2 %d quota %s\n", i, g.name.c_str(), g.id,
                    g.is_default ? 1 : 0, g.is_default_invited ? 1 : 0, g.quota.c_str());
    }
    for (int i = 0; i < w->PGChecks->count(); ++i) {
        QListWidgetItem* item = w->PGChecks->item(i);
        std::printf("row %d %s %s\n", i, item->checkState() == Qt::Checked ? "on" : "off",
                    cl::StdStr(item->text()).c_str());
    }
    std::printf("help %s\n", AdminOneLine(cl::StdStr(w->PMemo->toPlainText())).c_str());
}
}  // namespace

bool AdminGroupsPage(cl::ui::TMainConfig* w, bool save) {
    if (!AdminReply(w, [&] { w->Tabs->setCurrentWidget(w->PermissionGroupsPage); })) return false;
    PrintGroups(w);
    if (save && !AdminReply(w, [&] { w->SavePGroupsButtonClick(); })) return false;
    return true;
}

}  // namespace cl::probe
