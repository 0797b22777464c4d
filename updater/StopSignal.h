#pragma once
#include <functional>

// Calls onStop on the window thread when the system asks the program to end
// (SIGTERM / SIGINT on POSIX, console close or break on Windows).
void installStopHandler(std::function<void()> onStop);
