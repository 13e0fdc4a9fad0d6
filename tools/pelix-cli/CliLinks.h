// The links pelix-cli runs the application's jobs over: a session per socket
// connection to a running pelix-debctrl, and a wrapper that remembers why the
// port (or socket) did not open so that the program can say so in its own
// words.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/MurPxLink.h"

/// Sessions over pelix-debctrl's socket: every session is a connection of
/// its own (identified as "pelix-cli"); its task records go to the debug
/// control, which runs them on its port, and the replies come back as the
/// tasks' outputs. The port counts as open while the socket answers. No
/// progress records travel over the socket.
std::unique_ptr<CMurPxLink> MakePipeLink(const std::string& path);

/// Passes everything to inner; a failed OpenPort calls onOpenFailure with
/// its code first (GUI thread).
std::unique_ptr<CMurPxLink> WatchOpen(std::unique_ptr<CMurPxLink> inner,
                                      std::function<void(TovResult)> onOpenFailure);
