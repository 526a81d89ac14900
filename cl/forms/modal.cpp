/*
 * Keeps one process-wide hook that answers modal dialogs in their place, set by a caller or from
 * an environment variable.
 */
#include "forms/modal.h"

#include "core/trace.h"

#include <cstdlib>

namespace cl {

namespace {
// A function-local static is built on first use, so the hook can be set from another file's static
// initialiser.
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

void InstallEnvModalHook() {
    const char* path = std::getenv("MIVRA_E2E_SAVE_AS");
    if (!path || !*path) return;
    const std::string answer = path;
    SetModalHook([answer](const ModalQuestion& q) {
        ModalAnswer a;
        if (q.kind == "save") a.text = answer;
        return a;
    });
}

}  // namespace cl
