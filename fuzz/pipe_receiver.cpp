// The pipe message receiver against arbitrary bytes from a client: headers,
// fragment flags, data and total lengths in any combination. Messages are
// received one after another until the bytes run out or one is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Errors.h"
#include "framework/TovPipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  const TovPipeReadFn read = [&](void* buf, size_t n) -> TovResult {
    if (size - pos < n) return plat::kErrBrokenPipe;
    std::memcpy(buf, data + pos, n);
    pos += n;
    return 0;
  };
  for (;;) {
    CTovPipeData message;
    const TovResult r = TovReceivePipeMessage(read, &message);
    if (r != 0) break;
    // What was accepted never passes the total the client announced.
    if (message.Buffer.size() > message.TotalLength) __builtin_trap();
  }
  return 0;
}
