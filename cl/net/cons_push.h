// Free functions of the local push listener: the machine's name, the
// listener's key files, and the answer to one pushed request.
#pragma once

#include <functional>
#include <string>

namespace cl {

// This machine's host name, empty when the system cannot tell it.
std::string GetHostName();
// Makes the listener's key and certificate when missing (once per run) and
// gives them to the SSL layer.
void SSLKeysInit();
// Forgets that SSLKeysInit ran (tests).
void SSLKeysReset();
// The SHA-256 of the certificate SSLKeysInit gave the SSL layer, in
// lower-case hex over its DER form; "" before it ran or when the
// certificate could not be read. The listen request hands it to the
// server, which then takes this self-signed certificate and no other.
std::string ListenerCertificateSha256();

// The listener's answer to a pushed body, for the client token ctok and
// the login token tok. event is set to the event block to deliver (the text
// after the body's first line feed) when there is one.
struct PushAnswer {
    std::string reply;  // the reply text, "+OK\r\n", "-ERR ...\r\n", ...
    bool deliver = false;
    std::string event;
};
PushAnswer PushReply(const std::string& body, int ctok, const std::string& tok);
// The whole text written back: "Content-length: N\r\n\r\n" and the reply.
std::string PushReplyText(const std::string& reply);
// The reply as the log shows it: the login token as "[N characters]".
std::string PushReplyLogForm(const std::string& reply);
// A client token from the OpenSSL generator, 0 to 999,999,999.
int NewClientToken();
// Sees each reply the listener writes to a pushed body (probes and tests);
// none by default, nullptr removes it.
void SetPushAnswerObserver(std::function<void(const std::string& reply)> observer);

}  // namespace cl
