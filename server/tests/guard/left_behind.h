// What every server test program shares to start from a clean process.
#pragma once

namespace guard {

// The request context as between two requests: no user, channel, group or
// client flags of the request before. What a test that drives a request in
// the process calls at its end.
void reset_request();

} // namespace guard
