// The crash reporter: receives the failures that nothing else handles.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace crash {

// Installs the handlers: an exception that leaves main() and a fatal signal
// are reported and end the process with a non-zero status, without a core
// dump.
void Install();

// Reports a failure on stderr ("<class>: <message>") and, when a dialog is
// installed, in a message box; the program goes on afterwards.
void Report(std::exception_ptr failure);

// The text the reporter shows for a failure.
std::string Describe(std::exception_ptr failure);

// The class library installs its message box here once it can show one.
void SetDialog(std::function<void(const std::string& text)> dialog);

// The number of failures reported so far (tests).
int ReportCount();

}  // namespace crash
