// Subscription data on standard input ("name value" lines), read by the
// subscription reader as a reply's lines: groups and user groups fill the lists.
#pragma once

namespace cl::probe {

void ReadSubscriptionLines();

}  // namespace cl::probe
