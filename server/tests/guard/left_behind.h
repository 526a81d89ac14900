// What every server test program shares to start from a clean process.
#pragma once

namespace guard {

// The request context as between two requests: no user, channel, group or
// client flags of the request before. What a test that drives a request in
// the process calls at its end.
void reset_request();

// The group stores a test opened in its data folder, closed before the
// folder goes: the members' cache keeps its file open, the expiry list its own.
void close_group_stores();

} // namespace guard
