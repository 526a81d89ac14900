// The "prefs" page of the administration probe.
#include "forms/qtext.h"
#include "probe/probe_admin.h"
#include "ui/admin/MivraMainConfig.h"

#include <cstdio>

namespace cl::probe {

bool AdminPrefsPage(cl::ui::TMainConfig* w, bool save) {
    if (!AdminReply(w, [&] { w->Tabs->setCurrentWidget(w->PrefsTab); })) return false;
    for (int i = 0; i < w->PrefsBox->count(); ++i)
        std::printf("item %s\n", AdminOneLine(cl::StdStr(w->PrefsBox->itemText(i))).c_str());
    std::fflush(stdout);
    return !save || AdminReply(w, [&] { w->SavePrefsButtonClick(); });
}

}  // namespace cl::probe
