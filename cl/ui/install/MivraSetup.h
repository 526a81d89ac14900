// The set-up run (-setup): the licence, then the copy into the hand-over
// folder, the folder of the command line, or the one chosen in the install
// window, and the start of the installed copy.
#pragma once

#include "core/command_line.h"

#include <memory>

namespace cl {

class TKSInstall;
class TLicense;

struct InstallationForms {
    std::unique_ptr<TKSInstall> install;
    std::unique_ptr<TLicense> license;
    InstallationForms();
    InstallationForms(InstallationForms&&) noexcept;
    ~InstallationForms();
};

// The install window first, then the licence window: in a set-up run no
// other form exists, so the install window is the application's main form.
InstallationForms CreateInstallationForms();

// The run's exit status: 0 when the user refused or cancelled; a copy that
// starts the installed program ends the process there.
int RunSetup(const CommandLine& line);

}  // namespace cl
