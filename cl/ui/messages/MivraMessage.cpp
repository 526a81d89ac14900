#include "ui/messages/MivraMessage.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "DComponents/IListBox.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QListWidget>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

namespace cl {

namespace {
std::vector<QPointer<TMivraMessageForm>> readers;
}  // namespace

TMivraMessageForm::TMivraMessageForm(QWidget* owner) : TForm(owner) {
    setObjectName("MivraMessageForm");
    setWindowTitle(QStr(alang_get("Message")));
    auto* layout = new QVBoxLayout(this);
    Headers = new IListBox(this);
    Headers->setObjectName("Headers");
    Headers->ItemHeight = 16;
    data = new QTextEdit(this);
    data->setObjectName("data");
    data->setReadOnly(true);
    layout->addWidget(Headers);
    layout->addWidget(data);
    resize(480, 360);
}

void TMivraMessageForm::SetMessage(const message& m) {
    mid = m.mid;
    msg = m;
    ReAddHeaders();
    message copy = m;
    data->setPlainText(QStr(TMain_Menu::GetMessageDataP(copy, false)));
}

void TMivraMessageForm::ReAddHeaders() {
    if (Main_MenuExists()) Main_Menu()->AddIMHeaderItems(Headers, msg);
}

namespace TMain_Menu {

TMivraMessageForm* ViewMessageWindow(int index) {
    CL_FN("TMain_Menu::ViewMessageWindow");
    if (index < 0 || index >= messages_len) return nullptr;
    const message m = messagesi(index);
    TMivraMessageForm* form = nullptr;
    for (const QPointer<TMivraMessageForm>& r : readers)
        if (r && r->mid == m.mid) form = r;
    if (!form) {
        form = new TMivraMessageForm;
        readers.emplace_back(form);
    }
    form->SetMessage(m);
    if (TMain::OpenWindow(form) < 0) form->show();
    return form;
}

std::vector<TMivraMessageForm*> MessageReaders() {
    std::vector<TMivraMessageForm*> out;
    for (const QPointer<TMivraMessageForm>& r : readers)
        if (r) out.push_back(r);
    return out;
}

std::vector<std::string>& MessageCommands() {
    static std::vector<std::string> calls;
    return calls;
}

void MessageCommand(const std::string& name) {
    LogDebug("message command %s", name.c_str());
    MessageCommands().push_back(name);
}

}  // namespace TMain_Menu

}  // namespace cl
