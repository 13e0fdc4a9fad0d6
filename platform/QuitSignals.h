// Requests to quit from outside the program (SIGTERM, SIGINT, SIGHUP) turned
// into a readable file descriptor, so that an event loop can quit the normal
// way instead of dying inside a signal handler.
#pragma once

namespace plat {

/// Installs handlers for SIGTERM, SIGINT and SIGHUP that do nothing but write
/// the signal's number into a pipe, and returns the pipe's read end
/// (non-blocking, close-on-exec); -1 when the pipe cannot be made. The same
/// descriptor on every call.
int WatchQuitSignals();

/// The number of the next signal waiting on fd, 0 when none is.
int TakeQuitSignal(int fd);

}  // namespace plat
