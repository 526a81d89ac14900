// Version texts of this client and the machine's connection state.
#pragma once

#include <ctime>
#include <string>

namespace cl {

const char* MivraVersion();                      // "2.6k"
const char* MivraServerVersionRequired();        // "2.6b"
const char* MivraRemoteServerVersionRequired();  // "2.4c"
// "Version 2.6k" with "Version" translated; one buffer, overwritten by the next call.
const char* MivraProgramVersion();
std::string MivraBuildDate();  // the build's day, as "Feb  9 2004"
std::string MivraBuildTime();  // the build's time, as "09:57:28"
// The build day at 00:00 local time; 0 when the date cannot be read.
time_t MivraBuildTM();
// The build day from a date text in the compiler's form ("Feb  9 2004"); 0 when unreadable.
time_t MivraBuildTMOf(const std::string& date);

// True when the machine may be online: false only with a modem, no LAN and
// no connection reported. Every failure answers true.
bool IsConnectedToInternet();
// Set once a check found a modem (or no LAN); stays set for the run.
bool IsUsingModem();
// Unloads the connection-state service; the next check loads it again.
void IsConnectedToInternetFree();
// The connection manager opens a fresh connection for its next request.
void ForceNextConnection();
// Back to the start of the run (modem flag clear, service unloaded); tests.
void ConnectionStateReset();

}  // namespace cl
