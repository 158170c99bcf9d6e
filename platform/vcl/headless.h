// The headless backend's side door for tests: its windows are memory
// images, and its events are the ones a test posts here. Posted events wait
// in a queue until the message loop takes them, as a desktop's would.
#pragma once

#include <functional>

#include "backend.h"

namespace vcl::backend::headless {

// An event for window `w`, handed to its TWindowEvents when taken; dropped
// when the window is gone by then.
void Post(TNativeWindow* w, std::function<void(TWindowEvents&)> event);
// A quit request of the desktop (SIGTERM, the session's end).
void PostQuit();
// The window is destroyed by someone else (another client, the desktop).
void DestroyFromOutside(TNativeWindow* w);
int PendingEvents();
void DiscardEvents();

bool Shown(TNativeWindow* w);
// The window that has the keyboard: the last one raised while shown.
TNativeWindow* Focused();
// The screen's size; 1024 x 768 unless a test sets another.
void SetScreen(const TRect& screen);

}  // namespace vcl::backend::headless
