// The platform's start and end: each of its units comes up once, in the
// order they depend on one another, and goes down in reverse. This is the
// one place that names them all; none of them names another above it.
#pragma once

namespace platform {

// The crash reporter first, so that it takes every failure from here on;
// then the class library (display, classes, screen, application object);
// then the JPEG picture format. Afterwards the crash reporter shows its
// reports in the class library's message box.
void Initialize();

// The reverse: the crash reporter gives up the message box, the class
// library frees its objects and closes the display. The crash reporter
// stays until the process ends.
void Finalize();

}  // namespace platform
