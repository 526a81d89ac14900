#include "ui/install/MivraSetup.h"

#include "core/files.h"
#include "core/install.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/wutil.h"
#include "ui/install/MivraLicense.h"
#include "ui/install/ksinstallform.h"

#include <QApplication>

namespace cl {

InstallationForms::InstallationForms() = default;
InstallationForms::InstallationForms(InstallationForms&&) noexcept = default;
InstallationForms::~InstallationForms() = default;

InstallationForms CreateInstallationForms() {
    CL_FN_HERE();
    InstallationForms forms;
    forms.install = std::make_unique<TKSInstall>();
    forms.license = std::make_unique<TLicense>();
    lang_set_created(2);
    return forms;
}

int RunSetup(const CommandLine& line) {
    CL_FN_HERE();
    const std::string handed = GetInstallDirectory();
    InstallationForms forms = CreateInstallationForms();
    ConfigIniLangSet();
    SetApplicationTitle(LangAnsiStringf("%s Installation", CProgramName()));
    if (!LicenseShow(forms.license.get(), AddPath("license.txt"))) return 0;
    TKSInstall& window = *forms.install;
    window.stop = line.stop;
    InstallCopyQuestion() = [&window](const std::string& text) {
        int answer = InstallMessageBox(&window, text, alang_get("Error"),
                                       {{3, alang_get("Abort")}, {4, alang_get("Retry")}, {5, alang_get("Ignore")}});
        return answer == 4 ? CopyErrorAnswer::retry : answer == 5 ? CopyErrorAnswer::ignore : CopyErrorAnswer::abort;
    };
    std::string error;
    if (!handed.empty()) {
        // An upgrade: the folder the running client named, without its site files.
        if (InstallDirectoryOK(handed)) {
            if (!InstallCopyAndRun(handed, false, error, false, line.stop)) window.SetDefaultPath(handed);
        } else {
            LogError("Not an install folder: [%s]", handed.c_str());
        }
    } else if (!line.setup_folder.empty()) {
        std::string folder = line.setup_folder == "x" ? ProgramFilesDir() + "/" + ProgramName() : line.setup_folder;
        if (!InstallDirectoryOK(folder) || !InstallCopyAndRun(folder, true, error, false, line.stop))
            window.SetDefaultPath(folder);
    }
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    CentreToDesktop(&window);
    window.show();
    int status = QApplication::exec();
    InstallCopyQuestion() = nullptr;
    return status;
}

}  // namespace cl
