// What the foundation reads of the connection manager: the main server's
// record, the force-next-connection flag and the logging-out flag. The manager (in the transport
// layer above) registers its own members; with none registered,
// process-wide defaults serve (start-up, tests of the foundation).
#pragma once

#include "core/records.h"

namespace cl {

server& main_host();
// Asks for a fresh connection on the next dispatch: sets the force flag.
void ConsForceNextConnection();
// The force flag, cleared by the reading.
bool ConsTakeForceFlag();
// nullptrs go back to the defaults.
void SetConsState(server* main_host_record, bool* force_flag);
// The manager's logging-out flag: while it is set no re-login notice is queued.
bool& ConsLoggingOut();
void SetConsLoggingOutFlag(bool* flag);  // nullptr: the default

}  // namespace cl
