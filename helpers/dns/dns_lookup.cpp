// kestrumdns: resolves host names for kestrumsvr, which must never block in
// the system resolver itself. The server starts this program with pipes on
// its standard input and output and hands it one name at a time.
//
// Protocol: one request a line on standard input (at most 998 characters;
// carriage returns and line feeds end it), one answer line on standard
// output for each, flushed at once, strictly in the order of the requests.
//
//   <id> <host>     ->  <id> <address>     the id is everything before the
//                                          first blank and comes back as sent;
//                                          the host is the rest, blanks and all
//   <host>          ->  <address>          a line without a blank
//   exit | quit     ->  (nothing)          the program ends with status 0
//
// <address> is the first IPv4 address of the host in dotted form, or empty
// when the name cannot be resolved ("<id> " and the line feed). End of input
// ends the program with status 0 as well. Nothing is kept between requests
// and nothing is logged.

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Socket start-up of platforms that need one; nothing to do here.
void tcp_startup() {}

// Dotted text of the first IPv4 address of host, or "" on any failure. The
// text stays valid until the next call.
const char* lookup(const char* host) {
    static char text[INET_ADDRSTRLEN];
    addrinfo hints {};
    hints.ai_family = AF_INET; // the answer line carries IPv4 only
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return "";
    const char* out = "";
    if (res->ai_family == AF_INET && res->ai_addr) {
        sockaddr_in sin {};
        memcpy(&sin, res->ai_addr, sizeof sin);
        if (inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text)) out = text;
    }
    freeaddrinfo(res);
    return out;
}

} // namespace

int main() {
    tcp_startup();
    char line[1000];
    while (fgets(line, 999, stdin)) {
        if (char* p = strchr(line, '\r')) *p = 0;
        if (char* p = strchr(line, '\n')) *p = 0;
        if (!strcmp(line, "exit") || !strcmp(line, "quit")) return 0;
        char* host = strchr(line, ' ');
        if (host) {
            *host++ = 0;
            printf("%s %s\n", line, lookup(host));
        } else {
            printf("%s\n", lookup(line));
        }
        // The server polls the pipe; an answer left in our buffer would stall it.
        if (fflush(stdout) != 0) return 0;
    }
    return 0;
}
