// The development mode (-dolang): the windows made as a normal start makes
// them, and each one's text statements written (forms/lang_forms.h).
#pragma once

namespace cl::ui {

// Turns translation off, makes each window that exists so far and writes its
// "Lang<base>.cpp" into the data folder.
void lang_do_create();

}  // namespace cl::ui
