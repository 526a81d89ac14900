// What the program's observer hooks saw during the running test, in order;
// emptied at every test's start (main.cpp).
#pragma once

#include "core/main_calls.h"

#include <functional>
#include <string>
#include <vector>

namespace cltest {

// TMain::Post's arguments.
std::vector<std::string>& Posts();
// The steps the main window and the controller were asked for (TMain_Menu::Record).
std::vector<std::string>& MainCalls();
// TMain::SetMivraHost's arguments.
std::vector<cl::TMain::MivraHostCall>& MivraHostCalls();
// Run at every test's start, after the lists above are emptied: other
// programs' parts register their own resets here at start-up.
std::vector<std::function<void()>>& TestStartResets();
// Run at every test's end: each names what the test left behind for the next
// one ("" for nothing), which fails that test, and clears it.
std::vector<std::function<std::string()>>& TestEndChecks();

}  // namespace cltest
