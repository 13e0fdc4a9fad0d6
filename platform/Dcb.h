// The 28-byte serial device control block, kept in the layout the tool's
// settings and port API have always used (DCBlength, BaudRate, flag word,
// XonLim ...). The serial device maps it onto termios.
#pragma once

#include <cstdint>

namespace plat {

struct Dcb {
  uint32_t DCBlength = 28;
  uint32_t BaudRate = 38400;
  uint32_t fBinary : 1 = 1;
  uint32_t fParity : 1 = 0;
  uint32_t fOutxCtsFlow : 1 = 0;
  uint32_t fOutxDsrFlow : 1 = 0;
  uint32_t fDtrControl : 2 = 0;
  uint32_t fDsrSensitivity : 1 = 0;
  uint32_t fTXContinueOnXoff : 1 = 0;
  uint32_t fOutX : 1 = 0;
  uint32_t fInX : 1 = 0;
  uint32_t fErrorChar : 1 = 0;
  uint32_t fNull : 1 = 0;
  uint32_t fRtsControl : 2 = 0;
  uint32_t fAbortOnError : 1 = 0;
  uint32_t fDummy2 : 17 = 0;
  uint16_t wReserved = 0;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 8;
  uint8_t Parity = 0;    ///< 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t StopBits = 0;  ///< 0 one, 1 one and a half, 2 two
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  uint16_t wReserved1 = 0;
};
static_assert(sizeof(Dcb) == 28, "the device control block is 28 bytes");

}  // namespace plat
