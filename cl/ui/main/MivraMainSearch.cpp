// The controller's opener of the full-text search window (one per group
// text, brought up again when asked once more) and the registry's calls into
// such a window: its preferences saved at closing, its language applied again.
#include "core/log.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/search/mivrafts.h"

namespace cl::TMain {

void FTSWindow(const std::string& group, const std::string& words) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    TFTS* shown = nullptr;
    for (const ui::window& w : main->windows) {
        if (w.wind_type != ui::kWindowFullTextSearch) continue;
        auto* fts = qobject_cast<TFTS*>(w.form);
        if (!fts) continue;
        const bool both_all = group.empty() && fts->start_group.empty();
        if (!both_all && StdStr(fts->match_groups->text()) != group) continue;
        if (!words.empty()) fts->search_for->setText(QStr(words));
        shown = fts;
    }
    if (shown) {
        main->OpenWindow(shown);
    } else {
        shown = new TFTS();
        main->AdoptWindow(shown);
        ui::OpenWindowParameters p = ui::DefaultOpenWindowParameters();
        p.show_while_modal = false;
        p.spare = false;
        if (const local_prefs* block = TMain_Menu::LocalPrefsBlock()) p = ui::Placed(p, block->search_window);
        const int opened = main->OpenWindow(shown, p);
        if (opened >= 0) main->windows[static_cast<size_t>(opened)].wind_type = ui::kWindowFullTextSearch;
        shown->search_for->setText(QStr(words));
        shown->SetGroup(group);
    }
    shown->setEnabled(true);
}

bool FTSSavePrefs(QWidget* form) {
    auto* fts = qobject_cast<TFTS*>(form);
    if (!fts) return false;
    LogDebug("Closing a FTS ...");
    fts->SavePrefs();
    return true;
}

void FTSDoLang(QWidget* form) {
    if (auto* fts = qobject_cast<TFTS*>(form)) fts->DoLang(false);
}

}  // namespace cl::TMain
