// The crash reporter: receives the failures that nothing else handles. It
// stands on the runtime library alone and takes its place there as the
// reporter of unhandled failures; the class library never names it.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace crash {

// Installs the handlers: a failure that escapes a message is reported, and
// an exception that leaves main() and a fatal signal are reported and end
// the process with a non-zero status, without a core dump.
void Install();

// Reports a failure on stderr ("<class>: <message>") and, when a dialog is
// installed, in a message box; the program goes on afterwards.
void Report(std::exception_ptr failure);

// The text the reporter shows for a failure.
std::string Describe(std::exception_ptr failure);

// Where a report is shown besides stderr: the class library's message box
// once it can show one, nothing before. Returns the dialog it replaces.
std::function<void(const std::string& text)> SetDialog(std::function<void(const std::string& text)> dialog);

// The number of failures reported so far (tests).
int ReportCount();

}  // namespace crash
