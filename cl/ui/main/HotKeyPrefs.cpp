#include "ui/main/HotKeyPrefs.h"

#include "core/hotkeys.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace cl::ui {

THotKeyPrefsForm::THotKeyPrefsForm() {
    setObjectName("HotKeyPage");
    setWindowTitle(QStr(alang_get("System Wide Hot Keys")));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const HotKeyEntry& e : Prefs().hotkey_list) {
        grid->addWidget(new QLabel(QStr(alang_get(e.label.c_str())), this), row, 0);
        auto* field = new IHotKey(this);
        field->setObjectName(QStr(e.name));
        field->SetHotKey(*e.value);
        field->OnFocusChanged = [](bool focused) { TMain_Menu::EnableAllHotKeys(!focused); };
        grid->addWidget(field, row++, 1);
        fields.push_back(field);
    }
    ApplyButton = new QPushButton(QStr(alang_get("Apply")), this);
    ApplyButton->setObjectName("ApplyButton");
    grid->addWidget(ApplyButton, row, 1);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
}

void THotKeyPrefsForm::Apply() {
    CL_FN("THotKeyPrefsForm::Apply");
    bool changed = false;
    std::vector<HotKeyEntry>& list = Prefs().hotkey_list;
    for (size_t i = 0; i < list.size() && i < fields.size(); i++) {
        HotKeyEntry& e = list[i];
        int key = fields[i]->HotKey();
        if (key == *e.value) continue;
        *e.value = key;
        e.pending_value = key;
        TMain_Menu::HotKeyEnabled(e.target, e.action, "", key);
        changed = true;
    }
    if (changed) Prefs().ServerSavePrefs();
}

THotKeyPrefsForm* OpenHotKeyPreferences() {
    CL_FN_HERE();
    TPreferencesForm* prefs = OpenPreferences("System Wide Hot Keys");
    ITabSheet* page = prefs->findChild<ITabSheet*>("HotKeyPage");
    if (!page) return nullptr;
    // The fields show the values as they are now.
    for (THotKeyPrefsForm* old : page->findChildren<THotKeyPrefsForm*>(Qt::FindDirectChildrenOnly)) delete old;
    auto* form = new THotKeyPrefsForm;
    form->setParent(page, Qt::Widget);
    if (auto* column = qobject_cast<QBoxLayout*>(page->layout())) column->insertWidget(0, form);
    form->show();
    return form;
}

}  // namespace cl::ui
