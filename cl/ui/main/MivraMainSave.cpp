// Saving one message as a text file or viewing it as text, and notices
// wrapped to the question box's width.
#include "core/files.h"
#include "core/handoff_files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_text.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/text.h"
#include "forms/dialogs.h"
#include "forms/linkview.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

namespace cl::TMain_Menu {

std::function<bool(const std::string& path, const std::string& text)>& MessageSaveWriter() {
    static std::function<bool(const std::string&, const std::string&)> writer = [](const std::string& path,
                                                                                   const std::string& text) {
        return SaveFile(path, text);
    };
    return writer;
}

void MessageSave(message m, QWidget* owner) {
    const std::string text = MessageToText(m);
    const std::string path = MySaveDialog(owner, alang_get("message.txt"), "txt");
    if (path.empty()) return;
    SetBusy();
    // Through a temporary file renamed over the old one: a failure leaves
    // any old file whole, and the user hears of it.
    const bool saved = MessageSaveWriter()(path, text);
    ClearBusy();
    if (!saved) AddOKMessageWrapped(LangAnsiStringf("Can't save to %s", path.c_str()));
}

void AddOKMessageWrapped(const std::string& text) {
    AddOKMessage(TMain::ConfirmWrapMessageToWidth(text, 400), false, true);
}

}  // namespace cl::TMain_Menu

namespace cl::ui {

void TMain_MenuForm::SaveMessageExecute() {
    const int index = TMain_Menu::CurIndex();
    if (index < 0) return;
    TMain_Menu::MessageSave(messagesi(index), this);
}

void TMain_MenuForm::MessageViewAsText() {
    const int index = TMain_Menu::CurIndex();
    if (index < 0) return;
    TMain::OpenDataAsText(alang_get("Message"), TMain_Menu::MessageToText(messagesi(index)));
}

void TMain_MenuForm::SaveMessagesAsText() {
    const std::string path = MySaveDialog(this, alang_get("messages.txt"), "txt");
    if (path.empty()) return;
    SetBusy();
    StatusText(status, alang_get("Saving Messages..."));
    // Every write and the close are checked: "Messages Saved" only when the
    // whole file is stored.
    const bool saved = TMain_Menu::MessageSaveWriter()(path, TMain_Menu::SavedMessagesText());
    StatusText(status, saved ? alang_get("Messages Saved") : LangAnsiStringf("Can't save to %s", path.c_str()));
    ClearBusy();
}

void TMain_MenuForm::PrintMessageExecute() {
    const int index = TMain_Menu::CurIndex();
    if (index < 0) return;
    DoPrintLines(this, TMain_Menu::MessageToLines(messagesi(index)), message_data->font().pixelSize(), nullptr);
}

}  // namespace cl::ui
