// What the foundation reads of the connection manager: the main server's
// record, the force-next-connection flag and the logging-out flag. The manager (in the transport
// layer above) registers its own members; with none registered,
// process-wide defaults serve (start-up, tests of the foundation).
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

server& main_host();
// Asks for a fresh connection on the next dispatch: sets the force flag.
// The person starting a connection (the login button, Reconnect) also
// forgets the certificates they refused, so that one is asked about again.
void ConsForceNextConnection();
// The SHA-256 fingerprints of the server certificates the person refused
// since they last started a connection: a connection the client makes on its
// own (a retry, a reconnection) that meets one is refused without asking.
std::vector<std::string>& RefusedCertificates();
// The force flag, cleared by the reading.
bool ConsTakeForceFlag();
// nullptrs go back to the defaults.
void SetConsState(server* main_host_record, bool* force_flag);
// The manager's logging-out flag: while it is set no re-login notice is queued.
bool& ConsLoggingOut();
void SetConsLoggingOutFlag(bool* flag);  // nullptr: the default

}  // namespace cl
