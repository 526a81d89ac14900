// Stand-in of the contents of the preferences window's hot-key page ("System
// Wide Hot Keys") until the preferences pages land: one hot-key field per
// client action with its caption. While a field has the focus every system-wide hot key is
// off, so the field receives the combination; Apply stores the changed values,
// registers them and saves the preferences on the server.
#pragma once

#include "DComponents/IHotKey.h"
#include "DComponents/TIForm.h"

#include <QPushButton>
#include <vector>

namespace cl::ui {

class THotKeyPrefsForm : public TIForm {
    Q_OBJECT
public:
    THotKeyPrefsForm();
    std::vector<IHotKey*> fields;  // in the order of the preferences' hot-key list
    QPushButton* ApplyButton;
    void Apply();
};

// The preferences window at its hot-key page, holding a new form made from
// the current values (the "Hot Keys >>" button's "Preferences" entry).
THotKeyPrefsForm* OpenHotKeyPreferences();

}  // namespace cl::ui
