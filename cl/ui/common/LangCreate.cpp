#include "ui/common/LangCreate.h"

#include "core/config.h"
#include "core/lang.h"
#include "core/trace.h"
#include "forms/lang_forms.h"
#include "ui/common/ClientContext.h"
#include "ui/login/MivraConfig.h"
#include "ui/tray/MivraAlerter.h"
#include "ui/tray/MivraMessageFrom.h"

namespace cl::ui {

void lang_do_create() {
    CL_FN_HERE();
    lang_set_adding();
    // The windows of the table that exist so far, in its order; the others
    // join as they land.
    ClientContext context = CurrentContext();
    TConfigForm config(context, Config);
    FormLangDo(&config, "Config");
    CreateAlertWindows();
    FormLangDo(Alerter(), "Alerter");
    FormLangDo(MessageFrom(), "MessageFrom");
}

}  // namespace cl::ui
