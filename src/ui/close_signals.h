#pragma once
// SIGINT and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing the console)
// stand for the window's close button in both front ends.

namespace lks::ui {

void installCloseSignalHandlers();
// How many close signals have arrived so far; the loops compare it with what they saw.
int closeSignalCount();

}  // namespace lks::ui
