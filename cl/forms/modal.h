// The one way modal dialogs are asked: a test puts a hook in place that
// answers them; without one the real dialog is shown.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cl {

struct ModalQuestion {
    std::string kind;     // "save" (a save-file dialog), "question" (yes or no)
    std::string title;
    std::string text;     // the question, or the suggested file name
    std::string extension;
};

struct ModalAnswer {
    int result = 0;       // for a question: 1 yes, 0 no
    std::string text;     // for a file dialog: the chosen path, empty when cancelled
};

using ModalHook = std::function<ModalAnswer(const ModalQuestion&)>;
// An empty hook goes back to real dialogs.
void SetModalHook(ModalHook hook);
// The hook's answer, or nothing when no hook is in place.
std::optional<ModalAnswer> AskModalHook(const ModalQuestion& q);
// For the end-to-end runs: with MIVRA_E2E_SAVE_AS set, every save-file
// dialog answers that path (any other question is answered no or empty).
void InstallEnvModalHook();

}  // namespace cl
