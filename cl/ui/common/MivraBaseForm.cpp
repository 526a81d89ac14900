/*
 * Gives derived windows a shared menu bar and routes their closing through the controller. The
 * constructor makes the four menus without items, each activation has them filled, and MenuLang
 * sets their captions again in the current language.
 */
#include "ui/common/MivraBaseForm.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/userwin.h"
#include "ui/main/MivraMain.h"

namespace cl::ui {

TMivraForm::TMivraForm(QWidget* parent) : TIForm(parent) {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = MainMenu1->addMenu(QStr(alang_get(caption)));
        m->setObjectName(name);
        return m;
    };
    File1 = menu("File1", "File");
    Edit1 = menu("Edit1", "Edit");
    Windows1 = menu("Windows1", "Windows");
    Help1 = menu("Help1", "Help");
    // Assigning OnActivate again replaces this handler, so a form that does must call FormActivate
    // itself.
    OnActivate = [this] { FormActivate(); };
}

void TMivraForm::log(const std::string& text) {
    std::string name = metaObject()->className();
    // For "cl::ui::TMainConfig" the last colon is at index 7, so eight characters go and
    // "TMainConfig" stays.
    if (size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
    LogDebug("%s:%s", name.c_str(), text.c_str());
}

void TMivraForm::FormActivate() {
    GetMenuItems(File1, Edit1, Windows1, Help1);
    log("Base Activate");
}

void TMivraForm::MenuLang() {
    menu_fix_font(MainMenu1);
    // Measured after the font change, since the size hint depends on it.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    File1->setTitle(QStr(alang_get("&File")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Windows1->setTitle(QStr(alang_get("&Windows")));
    Help1->setTitle(QStr(alang_get("&Help")));
}

void TMivraForm::OpenStuff() { log("Base Open Stuff"); }
// Leaves allow as the caller set it.
void TMivraForm::CloseStuff(int&) { log("Base Close Stuff"); }
void TMivraForm::InitStuff() { log("Base Init Stuff"); }
void TMivraForm::DeleteStuff() { log("Base Delete Stuff"); }

void TMivraForm::reject() {
    log("Form Close Event");
    // The controller hides (or frees) the window when it closes it.
    TMain::CloseWindow(this);
}

}  // namespace cl::ui
