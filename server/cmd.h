// Request dispatch: the handler of every complete web request, the end of a
// request that waited for another server, and the pages sent on refused
// connections. For now each request gets one short fixed reply; routing by
// path, forms, sessions and templates take its place later.
#pragma once

struct chan;

// Handles the request whose head and body are complete on the channel: the
// reply is queued on the channel's output.
void cmd_web(chan* c);
// Ends the wait of channel id (when it still waits): continuation, result
// page when show (or the channel's wait_show) holds, then the next request.
void wait_command_results(int id, int wait_id, int ok, int show, const char* text);
// Writes the page straight to a bare socket and soft-closes it.
void cmd_show_and_close(int sock, const char* page);
// Writes the page straight to the channel's socket and starts its orderly shutdown.
void cmd_show_and_socket_shutdown(chan* c, const char* page);
