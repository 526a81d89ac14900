// Stand-ins for the replies and the message status requests until they
// land: each call is recorded by name among the message commands.
#include "ui/messages/ReaderAnswers.h"

#include "ui/messages/MivraMessage.h"

#include <string>

namespace cl {
namespace {
std::string Call(const char* name, int mid, int flag = -1) {
    std::string s = std::string(name) + "(" + std::to_string(mid);
    if (flag >= 0) s += "," + std::to_string(flag);
    return s + ")";
}
}  // namespace

void TMain::ReplyMessage(const message& m, bool all) { TMain_Menu::MessageCommand(Call("ReplyMessage", m.mid, all)); }
void TMain::ReplyMessageUGroup(const message& m, bool all) {
    TMain_Menu::MessageCommand(Call("ReplyMessageUGroup", m.mid, all));
}

namespace TMain_Menu {
void* modify_status_bar = nullptr;
void ReplyMessageGroup(const message& m) { MessageCommand(Call("ReplyMessageGroup", m.mid)); }
void ReplyMessageGroupAccept(const message& m) { MessageCommand(Call("ReplyMessageGroupAccept", m.mid)); }
void ReplyMessageGroupDelete(const message& m) { MessageCommand(Call("ReplyMessageGroupDelete", m.mid)); }
void DeleteMessageID(int mid) { MessageCommand(Call("DeleteMessageID", mid)); }
}  // namespace TMain_Menu

}  // namespace cl
