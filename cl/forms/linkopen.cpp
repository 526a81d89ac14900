#include "forms/linkopen.h"

#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/shell_exec.h"
#include "core/standins.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/modal.h"
#include "forms/qtext.h"

#include <QMessageBox>
#include <algorithm>
#include <cctype>

namespace cl {

bool dolink(const std::string& target) {
    std::string link = LinkAddScheme(target);
    if (!LinkMayOpen(link)) {
        LogInfo("Not opening (%s): not a web, ftp or mail address", link.c_str());
        return false;
    }
    if (!TMain::ConfirmOpenLink(link)) return false;
    return platform::shell().open(link);
}

namespace TMain {

namespace {
// A program file by its extension, web, mail and ftp links excepted.
bool is_executable(const std::string& name) {
    std::string l = name;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    int type = LinkTypeAt(l);
    if (type == kLinkWeb || type == kLinkFtp || l.size() <= 3) return false;
    std::string tail = l.substr(l.size() - 4);
    return tail == ".exe" || tail == ".bat" || tail == ".cmd" || tail == ".com";
}
}  // namespace

bool ConfirmOpenLink(const std::string& link) {
    if (showing_modal) return false;
    if (auto answer = AskModalHook(ModalQuestion{"openlink", ProgramName(), link, ""})) return answer->result == 1;
    if (!is_executable(link)) return true;
    std::string text = LangAnsiStringf("WARNING - The link (%s) is to a program file.\n", link.c_str()) +
                       alang_get("You should only run this if you trust the sender of the link.\n") +
                       alang_get("Do you want to run this link?");
    return QMessageBox::question(nullptr, QStr(ProgramName()), QStr(text)) == QMessageBox::Yes;
}

}  // namespace TMain

}  // namespace cl
