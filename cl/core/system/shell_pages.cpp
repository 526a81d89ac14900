#include "core/shell_pages.h"

#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/shell_exec.h"
#include "core/trace.h"

namespace cl::TMain {

namespace {
bool Open(const std::string& address, std::initializer_list<const char*> schemes, const char* error_caption,
          const char* error_text) {
    if (!LinkHasScheme(address, schemes)) {
        LogInfo("Not opening [%s]: not an address of that kind", address.c_str());
    } else if (platform::shell().open(LinkForShell(address))) {
        return true;
    }
    TMain_Menu::AddOKMessage(alang_get(error_caption), alang_get(error_text) + address + "]", false, true);
    return false;
}
}  // namespace

bool ShowWebPage(const std::string& address) {
    CL_FN("TMain::ShowWebPage");
    return Open(address, {"http:", "https:"}, "Web Browser Error", "Could not open Web Browser to view web page [");
}

bool ShowNewsGroup(const std::string& address) {
    CL_FN("TMain::ShowNewsGroup");
    return Open(address, {"news:", "nntp:"}, "News Reader Error",
                "Could not open News Reader to view group [");
}

}  // namespace cl::TMain
