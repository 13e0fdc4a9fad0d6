#include "framework/TovLogger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"

namespace {

constexpr int kDefaultLevel = 7;
constexpr int kDefaultGenerations = 8;
constexpr int kDefaultMaxDump = 82896;
constexpr uint32_t kNoLimit = 0xFFFFFFFF;
constexpr uint32_t kMinFileSize = 1024;
// The generation number is written with three digits; more generations than
// that would only make rotation crawl through names that cannot exist.
constexpr int kMaxGenerations = 999;
// Bytes an entry is collected in before it goes to disk. Entries written with
// flush-each-write reach the file at once.
constexpr size_t kFileBufferSize = 32 * 1024;
constexpr size_t kFixedEntrySize = 512;
constexpr const char* kMessageCaption = "Pelix";

const char* BaseName(const char* file) {
  if (!file) return "";
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// "%x,%X" of the current second, formatted once per second and thread: trace
// entries come in bursts and the date rarely changes between them.
struct TimeStamp {
  const char* text;
  int milliseconds;
};

TimeStamp CurrentTimeStamp() {
  thread_local time_t cachedSecond = static_cast<time_t>(-1);
  thread_local char cachedText[96];
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != cachedSecond) {
    std::tm tm{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    if (strftime(cachedText, sizeof cachedText, "%x,%X", &tm) == 0) cachedText[0] = '\0';
    cachedSecond = ts.tv_sec;
  }
  return {cachedText, static_cast<int>(ts.tv_nsec / 1000000)};
}

// The entry for the two out-of-memory codes and for a failed formatting: built
// in a fixed stack buffer with no heap allocation at all.
void WriteFixedEntry(CTovLogger* logger, int channel, int level, const char* file,
                     const char* className, TovResult code, const char* text) {
  char buf[kFixedEntrySize];
  TimeStamp now = CurrentTimeStamp();
  int n = std::snprintf(buf, sizeof buf,
                        "LEVEL%02d: %s.%03d,0x%08x\n  %s : %s\n  RC(%08x), Not enough storage is "
                        "available to complete this operation.\n",
                        level, now.text, now.milliseconds, plat::CurrentThreadId(), BaseName(file),
                        className ? className : "", code);
  size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buf - 1);
  if (len + 4 < sizeof buf) {
    buf[len++] = ' ';
    buf[len++] = ' ';
    const char* t = text ? text : "";
    size_t room = sizeof buf - 1 - len;
    size_t tl = strnlen(t, room);
    std::memcpy(buf + len, t, tl);
    len += tl;
  }
  buf[len] = '\0';
  logger->Write(channel, level, buf, len);
}

// printf appended to out. Short results go through a stack buffer so that a
// reused string is never cleared or zero-filled beyond what is written.
void AppendV(std::string& out, const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  size_t old = out.size();
  out.resize(old + static_cast<size_t>(n));
  va_copy(copy, ap);
  std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, fmt, copy);
  va_end(copy);
}

uint32_t ErrnoCode() { return plat::SetLastErrorFromErrno(); }

constexpr char kHexDigits[] = "0123456789abcdef";

// Lower-case hex of v with at least width digits ("%0*x"), into p; returns the
// end. The entry builder formats by hand: printf is most of its cost.
char* PutHex(char* p, uint64_t v, int width) {
  char tmp[16];
  int n = 0;
  do {
    tmp[n++] = kHexDigits[v & 0xF];
    v >>= 4;
  } while (v);
  while (n < width) tmp[n++] = '0';
  while (n) *p++ = tmp[--n];
  return p;
}

// Decimal of v with at least width digits ("%0*d"); negatives get a sign.
char* PutDec(char* p, long long v, int width) {
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  if (v < 0) *p++ = '-';
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  while (n < width) tmp[n++] = '0';
  while (n) *p++ = tmp[--n];
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTovLogger

int CTovLogger::GetLevel(int) { return 0; }
int CTovLogger::GetMaxDumpLength(int) { return 0; }
TovResult CTovLogger::StartLogging(int) { return 0; }
TovResult CTovLogger::StopLogging(int) { return 0; }
TovResult CTovLogger::RestartLogging(int) { return 0; }

// ---------------------------------------------------------------------------
// CTovCtrlLogger

struct CTovCtrlLogger::Channel {
  // Level and dump length are read by every tracing thread before it formats
  // anything, so they are atomics rather than a trip through the mutex.
  std::atomic<int> level{kDefaultLevel};
  std::atomic<int> maxDump{kDefaultMaxDump};
  int generations = kDefaultGenerations;
  int open = 0;
  int flushEachWrite = 0;
  uint32_t maxSize = kNoLimit;
  std::string pattern;
  std::string path;  // current or last file; empty until the first open
  int fd = -1;
  uint64_t onDisk = 0;  // file size at open plus what was written since
  std::unique_ptr<char[]> buffer;
  size_t used = 0;

  uint64_t Position() const { return onDisk + used; }

  uint32_t FlushBuffer() {
    size_t off = 0;
    while (off < used) {
      ssize_t n = ::write(fd, buffer.get() + off, used - off);
      if (n < 0) {
        if (errno == EINTR) continue;
        used = 0;
        return ErrnoCode();
      }
      off += static_cast<size_t>(n);
      onDisk += static_cast<uint64_t>(n);
    }
    used = 0;
    return 0;
  }

  // Appends text with every line feed written as CR LF, as a text-mode file
  // stores it.
  uint32_t Append(const char* text, size_t length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* segEnd = lf ? lf : end;
      while (p < segEnd) {
        if (used == kFileBufferSize) {
          if (uint32_t err = FlushBuffer()) return err;
        }
        size_t n = std::min(static_cast<size_t>(segEnd - p), kFileBufferSize - used);
        std::memcpy(buffer.get() + used, p, n);
        used += n;
        p += n;
      }
      if (lf) {
        if (kFileBufferSize - used < 2) {
          if (uint32_t err = FlushBuffer()) return err;
        }
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        ++p;
      }
    }
    return 0;
  }

  // Closes the file; with trailer the closing "\n\n" is written first.
  uint32_t Close(bool trailer) {
    uint32_t err = 0;
    if (open && fd >= 0) {
      if (trailer) err = Append("\n\n", 2);
      if (!err) err = FlushBuffer();
    }
    if (fd >= 0) {
      if (::close(fd) != 0 && !err) err = ErrnoCode();
      fd = -1;
    }
    used = 0;
    open = 0;
    return err;
  }

  std::string Generation(const std::string& tmpl, size_t insertAt, int k) const {
    char num[16];
    std::snprintf(num, sizeof num, ".%03d", k);
    std::string name = tmpl;
    name.insert(insertAt, num);
    return name;
  }

  // Shifts the numbered generations up by one and moves the current file to
  // generation 1; the oldest generation is deleted.
  void Rotate() {
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    size_t insertAt = (dot == std::string::npos || dot < nameStart) ? path.size() : dot;
    int n = std::min(generations, kMaxGenerations);
    for (int k = n; k >= 2; --k) {
      std::string newer = Generation(path, insertAt, k);
      ::unlink(newer.c_str());
      ::rename(Generation(path, insertAt, k - 1).c_str(), newer.c_str());
    }
    ::rename(path.c_str(), Generation(path, insertAt, 1).c_str());
  }

  uint32_t Open() {
    try {
      if (!buffer) buffer.reset(new char[kFileBufferSize]);
      if (path.empty()) {
        // First open since construction: name the file after the current
        // local time and append to it if it exists.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        time_t secs = ts.tv_sec;
        localtime_r(&secs, &tm);
        char name[4096];
        size_t n = pattern.empty() ? 0 : strftime(name, sizeof name, pattern.c_str(), &tm);
        if (n == 0) {
          plat::SetLastError(plat::kErrInvalidName);
          return plat::kErrInvalidName;
        }
        path.assign(name, n);
      } else if (generations > 0) {
        Rotate();
      } else {
        ::unlink(path.c_str());
      }
    } catch (const std::bad_alloc&) {
      plat::SetLastError(plat::kErrOutOfMemory);
      return plat::kErrOutOfMemory;
    }

    int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (f < 0) return ErrnoCode();
    // Other writers are kept out as a share mode would: a second instance of
    // the tool must not interleave its entries into this file.
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
      uint32_t err = errno == EWOULDBLOCK ? plat::kErrSharingViolation : ErrnoCode();
      ::close(f);
      plat::SetLastError(err);
      return err;
    }
    off_t end = ::lseek(f, 0, SEEK_END);
    if (end < 0) {
      uint32_t err = ErrnoCode();
      ::close(f);
      return err;
    }
    fd = f;
    onDisk = static_cast<uint64_t>(end);
    used = 0;
    open = 1;
    return 0;
  }
};

struct CTovCtrlLogger::Impl {
  std::mutex m;
  Channel channels[2];
};

CTovCtrlLogger::CTovCtrlLogger() : impl_(new Impl) {
  impl_->channels[0].pattern = "ERR%y%m%d%H%M%S.TOVLOG";
  impl_->channels[1].pattern = "PIO%y%m%d%H%M%S.TOVLOG";
}

CTovCtrlLogger::~CTovCtrlLogger() {
  for (Channel& c : impl_->channels) c.Close(false);
  delete impl_;
}

CTovCtrlLogger::Channel& CTovCtrlLogger::ChannelFor(int channel) {
  return impl_->channels[channel == kTovChannelPort ? 1 : 0];
}

int CTovCtrlLogger::GetLevel(int channel) {
  return ChannelFor(channel).level.load(std::memory_order_relaxed);
}

int CTovCtrlLogger::GetMaxDumpLength(int channel) {
  return ChannelFor(channel).maxDump.load(std::memory_order_relaxed);
}

TovResult CTovCtrlLogger::StartLogging(int channel) { return StartLogging(channel, 0); }

TovResult CTovCtrlLogger::RestartLogging(int channel) { return StartLogging(channel); }

TovResult CTovCtrlLogger::StartLogging(int channel, int flushEachWrite) {
  StopLogging(channel);
  uint32_t err;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    Channel& c = ChannelFor(channel);
    c.flushEachWrite = flushEachWrite;
    err = c.Open();
  }
  if (err) plat::ShowMessageBox("Failed to start logging.\n" + FormatResultCode(err), kMessageCaption, plat::kMbOk);
  return err;
}

TovResult CTovCtrlLogger::StopLogging(int channel) {
  uint32_t err;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    err = ChannelFor(channel).Close(true);
  }
  if (err) plat::ShowMessageBox("Failed to stop logging.\n" + FormatResultCode(err), kMessageCaption, plat::kMbOk);
  return err;
}

void CTovCtrlLogger::Write(int channel, int level, const char* text, size_t length) {
  uint32_t err = 0;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    Channel& c = ChannelFor(channel);
    if (!c.open || level > c.level.load(std::memory_order_relaxed)) return;
    if (c.maxSize != kNoLimit && c.Position() + length >= c.maxSize) {
      err = c.Close(true);
      if (!err) err = c.Open();
    }
    if (!err) {
      err = c.Append(text, length);
      if (!err && c.flushEachWrite) err = c.FlushBuffer();
    }
    if (err) c.Close(false);
  }
  // The box waits for the user, so it comes after the mutex is released.
  if (err) plat::ShowMessageBox("Failed to start logging.\n" + FormatResultCode(err), kMessageCaption, plat::kMbOk);
}

void CTovCtrlLogger::SetFileName(int channel, const std::string& pattern) {
  std::lock_guard<std::mutex> lk(impl_->m);
  Channel& c = ChannelFor(channel);
  // A new name takes effect at the next start; without forgetting the last
  // path the old file would be rotated and reopened for ever.
  if (pattern != c.pattern) c.path.clear();
  c.pattern = pattern;
}

void CTovCtrlLogger::SetLevel(int channel, int level) {
  std::lock_guard<std::mutex> lk(impl_->m);
  ChannelFor(channel).level.store(level, std::memory_order_relaxed);
}

void CTovCtrlLogger::SetLimits(int channel, uint32_t maximumSize, int generations) {
  std::lock_guard<std::mutex> lk(impl_->m);
  Channel& c = ChannelFor(channel);
  c.maxSize = std::max(maximumSize, kMinFileSize);
  c.generations = std::max(generations, 0);
}

void CTovCtrlLogger::SetMaxDumpLength(int channel, int length) {
  std::lock_guard<std::mutex> lk(impl_->m);
  ChannelFor(channel).maxDump.store(std::max(length, 0), std::memory_order_relaxed);
}

std::string CTovCtrlLogger::GetFilePath(int channel) {
  std::lock_guard<std::mutex> lk(impl_->m);
  return ChannelFor(channel).path;
}

// ---------------------------------------------------------------------------
// Entry builder

void TovAppendDump(std::string& out, const void* data, size_t length) {
  static constexpr const char* kHex = kHexDigits;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t full = length / 16;
  // Every complete line is 58 characters when the offset has four digits.
  out.reserve(out.size() + (full + 1) * 60 + 2);
  char line[96];
  for (size_t i = 0; i < full; ++i) {
    const uint8_t* b = p + i * 16;
    char* q = PutHex(line + 4, i * 16, 4);
    std::memset(line, ' ', 4);
    *q++ = ':';
    *q++ = ' ';
    for (int j = 0; j < 16; ++j) {
      if (j > 0) *q++ = j == 8 ? '-' : ' ';
      *q++ = kHex[b[j] >> 4];
      *q++ = kHex[b[j] & 0xF];
    }
    *q++ = '\n';
    out.append(line, static_cast<size_t>(q - line));
  }
  size_t rest = length % 16;
  if (rest) {
    const uint8_t* b = p + full * 16;
    char* q = PutHex(line + 4, full * 16, 4);
    std::memset(line, ' ', 4);
    *q++ = ':';
    for (size_t j = 0; j < rest; ++j) {
      *q++ = j == 8 ? '-' : ' ';
      *q++ = kHex[b[j] >> 4];
      *q++ = kHex[b[j] & 0xF];
    }
    out.append(line, static_cast<size_t>(q - line));
  }
  out += '\n';
}

void TovTraceEntry(CTovLogger* logger, int channel, int level, int line, const char* file,
                   const char* className, const char* text, TovResult code, const void* data,
                   size_t length) {
  if (!logger || logger->GetLevel(channel) < level) return;
  if (!className) className = "";
  if (!text) text = "";
  if (code == plat::kErrNotEnoughMemory || code == plat::kErrOutOfMemory) {
    WriteFixedEntry(logger, channel, level, file, className, code, text);
    return;
  }
  size_t dumpLength = 0;
  if (data && length) {
    int maxDump = logger->GetMaxDumpLength(channel);
    dumpLength = std::min(length, static_cast<size_t>(std::max(maxDump, 0)));
  }
  try {
    // Reused per thread, so that a steady stream of entries allocates nothing.
    thread_local std::string entry;
    entry.clear();
    TimeStamp now = CurrentTimeStamp();
    const char* base = BaseName(file);
    size_t baseLength = std::strlen(base);
    size_t classLength = std::strlen(className);
    size_t timeLength = std::strlen(now.text);
    // "LEVEL%02d: %s.%03d,0x%08x\n  %s(%d) : %s\n  "
    char head[160];
    char* p = head;
    std::memcpy(p, "LEVEL", 5);
    p = PutDec(p + 5, level, 2);
    *p++ = ':';
    *p++ = ' ';
    std::memcpy(p, now.text, timeLength);
    p += timeLength;
    *p++ = '.';
    p = PutDec(p, now.milliseconds, 3);
    std::memcpy(p, ",0x", 3);
    p = PutHex(p + 3, plat::CurrentThreadId(), 8);
    std::memcpy(p, "\n  ", 3);
    p += 3;
    entry.append(head, static_cast<size_t>(p - head));
    entry.append(base, baseLength);
    p = head;
    *p++ = '(';
    p = PutDec(p, line, 0);
    std::memcpy(p, ") : ", 4);
    p += 4;
    entry.append(head, static_cast<size_t>(p - head));
    entry.append(className, classLength);
    entry += "\n  ";
    char codeText[256];
    size_t codeLength = FormatResultCodeTo(code, codeText, sizeof codeText);
    if (codeLength < sizeof codeText) {
      entry.append(codeText, codeLength);
    } else {
      entry += FormatResultCode(code);
    }
    entry += "  ";
    entry += text;
    entry += '\n';
    if (dumpLength) TovAppendDump(entry, data, dumpLength);
    logger->Write(channel, level, entry.data(), entry.size());
  } catch (const std::bad_alloc&) {
    // The code printed is that of the failure met here, which the fixed
    // entry's text describes.
    WriteFixedEntry(logger, channel, level, file, className, plat::kErrOutOfMemory,
                    "FormatLogText Failed.\n");
  }
}

std::string TovFormat(const char* fmt, ...) {
  std::string out;
  va_list ap;
  va_start(ap, fmt);
  AppendV(out, fmt, ap);
  va_end(ap);
  return out;
}
