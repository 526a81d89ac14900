#include "ui/prefs/PrefsWindowState.h"

#include "core/startconfig.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace cl::ui {

bool prefs_valid = false;
bool selected_by_keyboard = false;
bool first_paint = true;

namespace {

constexpr const char* kFixedFontBoxes[] = {"IMFixedFont", "DiscFixedFont", "DataFixedFont"};

template <class W>
W* Control(QWidget* form, const char* name) {
    return form ? form->findChild<W*>(name) : nullptr;
}

}  // namespace

void PrefsWindowState::ClearDetailsComponents() {
    for (INFO_VALUE& row : details_components) {
        if (!row.row_panel) continue;
        row.row_panel->hide();
        row.row_panel->setParent(nullptr);
        RecursiveComponentDelete(row.row_panel);
    }
    details_components.clear();
}

void PrefsWindowState::CEOneToForm(int index) {
    if (index < 0 || index >= static_cast<int>(ce_values.size())) return;
    const CEValue& v = ce_values[index];
    auto text = [this](const char* name, const std::string& value) {
        if (auto* e = Control<QLineEdit>(form_, name)) e->setText(QStr(value));
    };
    auto check = [this](const char* name, bool on) {
        if (auto* c = Control<QCheckBox>(form_, name)) c->setChecked(on);
    };
    text("CEHost", v.host);
    text("CEUser", v.user);
    text("CEPass", v.pass);
    if (auto* m = Control<QPlainTextEdit>(form_, "CERules")) m->setPlainText(QStr(v.match));
    check("CEEnabled", v.enabled);
    check("CENotify", v.notify_offline);
    check("CEFetch", v.send_full_message);
    text("CEInterval", std::to_string(v.interval));
}

void PrefsWindowState::CEOneFromForm(int index) {
    if (index < 0 || index >= static_cast<int>(ce_values.size())) return;
    CEValue& v = ce_values[index];
    auto text = [this](const char* name, std::string& value) {
        if (auto* e = Control<QLineEdit>(form_, name)) value = StdStr(e->text());
    };
    auto check = [this](const char* name, bool& on) {
        if (auto* c = Control<QCheckBox>(form_, name)) on = c->isChecked();
    };
    text("CEHost", v.host);
    text("CEUser", v.user);
    text("CEPass", v.pass);
    if (auto* m = Control<QPlainTextEdit>(form_, "CERules")) v.match = StdStr(m->toPlainText());
    check("CEEnabled", v.enabled);
    check("CENotify", v.notify_offline);
    check("CEFetch", v.send_full_message);
    if (auto* e = Control<QLineEdit>(form_, "CEInterval")) v.interval = StrToIntDef(StdStr(e->text()), 60);
}

void PrefsWindowState::CheckUseFont2() {
    for (const char* name : {"FontLabel2", "FontSizeLabel2", "FontName2", "FontSize2"})
        if (auto* w = Control<QWidget>(form_, name)) w->setEnabled(true);
}

void PrefsWindowState::WatchFixedFontBoxes() {
    for (const char* name : kFixedFontBoxes)
        if (auto* box = Control<QCheckBox>(form_, name))
            QObject::connect(box, &QCheckBox::clicked, box, [this] { CheckUseFont2(); });
}

}  // namespace cl::ui
