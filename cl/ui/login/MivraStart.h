// The client proper between its first steps and its exit order: the one-shot
// modes of the command line, the forms, the single-instance check, the loop
// and the end of the session. MivraClient's main is RunClient.
#pragma once

#include "core/command_line.h"

#include <memory>
#include <string>

class QWidget;

namespace cl::ui {

class TLoginForm;
class TMainForm;
struct ClientContext;

int RunClient(int argc, char** argv);

// The main forms of a normal, test or uninstall start, in their order (the
// comment at its definition says what the order guarantees).
void CreateMainForms(std::unique_ptr<TLoginForm>& login, std::unique_ptr<TMainForm>& controller,
                     ClientContext& context);

// -sendfile: with a running instance, writes send_file.txt and posts
// "KestrumSendFile"; false when there is none or the file was not written.
bool SendFileToRunning(const std::string& path);
// The path a running instance was handed, "" when the file is not a regular
// file of this user.
std::string ReadSendFile();
// The running instance's side of "KestrumSendFile": the handed path, when a
// user is logged in, opens an empty message window with that file; the file
// is deleted whenever it was there.
void SendFile();

// The single-instance check of a normal start: true to go on, false when the
// first instance was brought forward and this one is to end.
bool SingleInstanceCheck(TLoginForm& login);

}  // namespace cl::ui
