/*
 * Holds one settings object, built at first use and shared by reference.
 */
#include "core/settings_seam.h"
#include "core/standins.h"

namespace cl {
SettingsSeam& settings_seam() {
    static SettingsSeam s;
    return s;
}
}  // namespace cl
