/*
 * Bundles references to four services that live elsewhere; it owns none.
 */
#include "ui/common/ClientContext.h"

namespace cl::ui {

ClientContext CurrentContext() {
    return ClientContext{net::loop(), platform::folders(), platform::registry(), platform::online()};
}

}  // namespace cl::ui
