#include "framework/TovCommPort.h"

#include "platform/Errors.h"
#include "platform/Serial.h"
#include "framework/TovWorkerThread.h"

CTovOverlappedIO::~CTovOverlappedIO() {
  const int fd = handle_.exchange(-1);
  if (fd >= 0) plat::SerialClose(fd);
}

TovResult CTovOverlappedIO::Close() { return plat::SerialClose(handle_.exchange(-1)); }

bool CTovOverlappedIO::IsOpen() const { return handle_.load() >= 0; }

namespace {

TovResult Finish(const plat::IoOutcome& r, uint32_t count, uint32_t* transferred) {
  if (transferred) *transferred = static_cast<uint32_t>(r.transferred);
  switch (r.status) {
    case plat::IoStatus::kCancelled:
      return tov::kThreadTerminated;
    case plat::IoStatus::kFailed:
      return r.error;
    case plat::IoStatus::kDone:
      break;
  }
  return r.transferred == count ? 0 : plat::kErrMoreData;
}

plat::CancelCheck CancelOf(CTovWorkerThread* thread) {
  if (!thread) return {};
  return [thread] { return thread->IsTerminateRequested() != 0; };
}

}  // namespace

TovResult CTovOverlappedIO::Read(void* buffer, uint32_t count, uint32_t* transferred,
                                 CTovWorkerThread* cancelThread, uint32_t pollMs) {
  return Finish(plat::ReadExact(handle_.load(), buffer, count, CancelOf(cancelThread), pollMs),
                count, transferred);
}

TovResult CTovOverlappedIO::ReadSome(void* buffer, uint32_t max, uint32_t* transferred,
                                     uint32_t waitMs) {
  const plat::IoOutcome r = plat::ReadSome(handle_.load(), buffer, max, waitMs);
  *transferred = static_cast<uint32_t>(r.transferred);
  return r.status == plat::IoStatus::kFailed ? r.error : 0;
}

TovResult CTovOverlappedIO::Write(const void* buffer, uint32_t count, uint32_t* transferred,
                                  CTovWorkerThread* cancelThread, uint32_t pollMs) {
  plat::CancelCheck cancel = CancelOf(cancelThread);
  if (!cancel) cancel = [this] { return IsWriteAbandoned(); };
  return Finish(plat::WriteExact(handle_.load(), buffer, count, cancel, pollMs), count, transferred);
}

CTovCommPort::CTovCommPort() { SetName("COM1"); }

TovResult CTovCommPort::Open() {
  int fd = -1;
  TovResult result = plat::SerialOpen(GetName(), &fd);
  // The zero read and write time-outs the line needs (every read waits until
  // all requested bytes have come) are how ReadExact works on a raw tty, and
  // the kernel's queues take the place of explicit 4096-byte queue sizes and
  // a receive event mask; so configuring comes down to the line settings.
  if (result == 0) result = plat::SerialConfigure(fd, dcb_);
  if (fd >= 0) SetHandle(fd);
  return result;
}
