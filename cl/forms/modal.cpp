#include "forms/modal.h"

#include "core/trace.h"

namespace cl {

namespace {
ModalHook& hook() {
    static ModalHook h;
    return h;
}
}  // namespace

void SetModalHook(ModalHook h) {
    CL_FN_HERE();
    hook() = std::move(h);
}

std::optional<ModalAnswer> AskModalHook(const ModalQuestion& q) {
    CL_FN_HERE();
    if (!hook()) return std::nullopt;
    return hook()(q);
}

}  // namespace cl
