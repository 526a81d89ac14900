#include "ui/prefs/PrefsPageGroup.h"

namespace cl::ui {

// Stand-in: the pages' controls come with the preferences pages; empty frames until then.
PrefsPageGroup* MakeMessagePages(TPreferencesForm* form) { return new PrefsPageGroup(form); }

}  // namespace cl::ui
