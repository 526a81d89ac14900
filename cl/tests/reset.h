// The one reset of the client's shared state, as a process of its own starts
// with it: the controller's values, no pending calls (their timer is the
// running test's loop's: a set-up on a loop of its own makes it again), no
// account's local preferences block, the preferences' defaults, and what the
// program's other layers add to ClientResets (the widget tests: real
// questions again, no modal hook). Every test starts with it (main.cpp); a
// fixture runs it again where it puts things back, its own set-up after.
#pragma once

#include <functional>
#include <vector>

namespace cltest {

void ResetClient();
std::vector<std::function<void()>>& ClientResets();

}  // namespace cltest
