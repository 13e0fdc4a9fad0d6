// Line speeds without a termios constant. Kept apart from Serial.cpp because
// the kernel's termios2 header cannot share a translation unit with the C
// library's <termios.h>.
#pragma once

#include <cstdint>

namespace plat::detail {

/// Sets input and output speed of the tty fd to baud bits per second through
/// termios2 and BOTHER, keeping every other setting. Returns 0 or errno.
int SetCustomSpeed(int fd, uint32_t baud);

/// The output speed the tty fd reports through termios2, 0 on failure.
uint32_t GetCustomSpeed(int fd);

}  // namespace plat::detail
