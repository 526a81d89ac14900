// The chat-room window's transcript: the kept items as plain text, saved to
// a file the user chooses, and for an encrypted room sent to the server when
// the window closes, encrypted for the user alone.
#include "ui/groups/MivraChatExample.h"

#include "core/args.h"
#include "core/chat_commands.h"
#include "core/encrypt.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/sizes.h"
#include "core/talk_lines.h"
#include "core/times.h"
#include "forms/dialogs.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"

#include <ctime>

namespace cl {

void TChatExample::GetTranscriptData(std::string& header, std::string& body) {
    const std::tm local = MvLocalTime(std::time(nullptr));
    header = LangAnsiStringf("Transcript of chat room session for %s at %s on %s", title.c_str(),
                             TimeString(local).c_str(), DateString(local).c_str());
    SetBusy();
    const ChatMessages& s = messages_state();
    body = ChatTranscriptBody(s.messages, s.message_count);
    ClearBusy();
}

void TChatExample::SaveExecute() {
    std::string header, body;
    GetTranscriptData(header, body);
    const std::string data = header + "\r\n\r\n" + body;
    // The title is the room's, chosen by others: no folder part, no hidden name.
    const std::string proposed = LangAnsiStringf("%s transcript.txt", SafeFileNamePart(title).c_str());
    const std::string path = MySaveDialog(this, proposed, "txt");
    if (path.empty()) return;
    SaveFileWithErrorBox(path, data, true);
}

void TChatExample::SaveTranscript1Click() { SaveExecute(); }

void TChatExample::SaveTranscript() {
    LogDebug("SaveTranscript.0");
    if (!is_encrypted) return;
    LogDebug("SaveTranscript.1");
    if (!said_something()) return;
    LogDebug("SaveTranscript.2");
    std::string header, body, msg, att;
    GetTranscriptData(header, body);
    ChatTranscriptServerForm(header, body, msg, att);
    // No recipients: the envelope is for the user's own certificate.
    if (encrypt_message(msg, {}) != 4) {
        LogError("chat room transcript encryption failed");
        return;
    }
    if (!att.empty() && encrypt_message(att, {}) != 4) {
        LogError("chat room attachment encryption failed");
        return;
    }
    std::string args;
    AddArgs(args, "cmd", "save_chat_transcript");
    AddArgs(args, "gid", gid);
    AddArgs(args, "hid", hid);
    AddArgs(args, "msg", msg);
    AddArgs(args, "is_encrypted", "1");
    if (!att.empty()) AddArgs(args, "att", att);
    TMain::MustDoCommand(args);
}

}  // namespace cl
