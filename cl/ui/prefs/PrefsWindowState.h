// What the preferences window keeps about itself beside its controls and the
// values: the apply's close flag, the User Details fields and the controls
// built for them, the working list of e-mail check accounts with the one
// shown, and three process-wide flags. The operations find their controls on
// the form by name, so a page built later only has to name them.
#pragma once

#include "core/prefs.h"
#include "core/user_fields.h"
#include "ui/accounts/MivraNewUser.h"

#include <vector>

class QWidget;

namespace cl::ui {

// From the window's creation to its destruction (the crash dump asks).
extern bool prefs_valid;
// A key went down in the tree or the gateway list last, not a mouse button.
extern bool selected_by_keyboard;
// Cleared by the window's first paint.
extern bool first_paint;

class PrefsWindowState {
public:
    explicit PrefsWindowState(QWidget* form) : form_(form) {}

    bool close_after_apply = false;
    bool details_changed = false;
    std::vector<UserField> user_fields;
    std::vector<INFO_VALUE> details_components;  // one per field shown in DetailsScrollBox
    bool refill_details = true;
    std::vector<CEValue> ce_values;
    int ce_index = -1;  // the account shown in the "Email - Incoming" controls

    // Deletes every record's row with its controls; user_fields stay for the next build.
    void ClearDetailsComponents();
    // Account index into the controls, and back; an index out of range does nothing.
    void CEOneToForm(int index);
    void CEOneFromForm(int index);
    // The second font's controls enabled, whatever the fixed-width boxes say.
    void CheckUseFont2();
    // A click on any of the three fixed-width boxes runs CheckUseFont2.
    void WatchFixedFontBoxes();

private:
    QWidget* form_;
};

}  // namespace cl::ui
