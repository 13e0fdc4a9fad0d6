#include "framework/TovLogger.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/Errors.h"
#include "platform/File.h"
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

namespace {

// Builds the text of one entry ("LEVEL%02d: ..." and the dump) into entry,
// which is cleared first. May throw std::bad_alloc.
void FormatEntry(std::string& entry, int level, int line, const char* file, const char* className,
                 const char* text, TovResult code, const void* data, size_t dumpLength);

// The folder part of a file name is taken literally; only the name after
// the last "/" is a strftime pattern. 0, or 123 when the name formats to
// nothing.
uint32_t FormatFileName(const std::string& pattern, std::string* path) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &tm);
  const size_t slash = pattern.rfind('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  char name[4096];
  const std::string namePattern = pattern.substr(nameAt);
  if (namePattern.empty() && !pattern.empty()) {
    // A folder and no name: opening it fails as opening a folder does.
    *path = pattern;
    return 0;
  }
  const size_t n = namePattern.empty() ? 0 : strftime(name, sizeof name, namePattern.c_str(), &tm);
  if (n == 0) {
    plat::SetLastError(plat::kErrInvalidName);
    return plat::kErrInvalidName;
  }
  *path = pattern.substr(0, nameAt);
  path->append(name, n);
  return 0;
}

}  // namespace

struct CTovCtrlLogger::Channel {
  // Level and dump length are read by every tracing thread before it formats
  // anything, so they are atomics rather than a trip through the mutex.
  std::atomic<int> level{kDefaultLevel};
  std::atomic<int> maxDump{kDefaultMaxDump};
  int generations = kDefaultGenerations;
  int open = 0;  // started and not stopped; the file itself may be closed after a failure
  int flushEachWrite = 0;
  uint32_t maxSize = kNoLimit;
  std::string pattern;
  std::string path;  // current or last file; empty until the first open
  plat::OutFile file;
  uint64_t size = 0;  // of the open file
  char stage[16384];  // an entry on its way to disk, with CR LF

  // Entries lost since writing last worked, the error that lost the first,
  // and whether a lost entry was cut off inside its text.
  uint64_t dropped = 0;
  uint32_t dropError = 0;
  bool cutOff = false;
  bool told = false;  // the user saw a box for a loss since the start

  // Writes text with every line feed as CR LF: one write for an entry that
  // fits the staging buffer, more for long dumps. Allocates nothing, so the
  // out-of-memory entries get through.
  uint32_t Put(const char* text, size_t length) {
    if (!file.IsOpen()) return plat::kErrInvalidHandle;
    size_t used = 0;
    auto flush = [&]() -> uint32_t {
      if (used == 0) return 0;
      const uint32_t err = file.Write(stage, used);
      if (err != 0) {
        // Part of the entry may have reached the file.
        const uint64_t before = size;
        if (file.Size(&size) == 0 && size != before) cutOff = true;
        return err;
      }
      size += used;
      used = 0;
      return 0;
    };
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* segEnd = lf ? lf : end;
      while (p < segEnd) {
        if (used == sizeof stage) {
          if (const uint32_t err = flush()) return err;
        }
        const size_t n = std::min(static_cast<size_t>(segEnd - p), sizeof stage - used);
        std::memcpy(stage + used, p, n);
        used += n;
        p += n;
      }
      if (lf) {
        if (sizeof stage - used < 2) {
          if (const uint32_t err = flush()) return err;
        }
        stage[used++] = '\r';
        stage[used++] = '\n';
        ++p;
      }
    }
    if (const uint32_t err = flush()) return err;
    if (flushEachWrite) return file.Sync();
    return 0;
  }

  // Closes the file; with trailer the closing "\n\n" is written first.
  uint32_t Close(bool trailer) {
    uint32_t err = 0;
    if (file.IsOpen() && trailer) err = Put("\n\n", 2);
    if (const uint32_t c = file.Close(); c != 0 && err == 0) err = c;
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
      plat::RemoveFile(newer);
      plat::RenameFile(Generation(path, insertAt, k - 1), newer);
    }
    plat::RenameFile(path, Generation(path, insertAt, 1));
  }

  // Opens the file at path for appending, created private to its owner.
  uint32_t OpenFile() {
    if (uint32_t err = file.OpenAppend(path, 0600)) return err;
    // Other writers are kept out as a share mode would: a second instance of
    // the tool must not interleave its entries into this file.
    uint32_t err = file.LockExclusive();
    if (err == 0) err = file.Size(&size);
    if (err != 0) {
      file.Close();
      plat::SetLastError(err);
    }
    return err;
  }

  uint32_t Open() {
    try {
      if (path.empty()) {
        // First open since construction: name the file after the current
        // local time and append to it if it exists.
        if (uint32_t err = FormatFileName(pattern, &path)) return err;
      } else if (generations > 0) {
        Rotate();
      } else {
        plat::RemoveFile(path);
      }
    } catch (const std::bad_alloc&) {
      plat::SetLastError(plat::kErrOutOfMemory);
      return plat::kErrOutOfMemory;
    }
    if (uint32_t err = OpenFile()) return err;
    open = 1;
    return 0;
  }

  // Counts an entry that could not be written. True for the first loss
  // since the channel was started, which the user is told about; later runs
  // of losses (a disk at its limit) are only counted in the file, not shown
  // box after box.
  bool Drop(uint32_t err) {
    if (dropped++ == 0) dropError = err;
    if (told) return false;
    told = true;
    return true;
  }

  // Writes the count of entries lost, once writing works again; 0 when the
  // count is written (or there is none).
  uint32_t WriteDropped() {
    if (dropped == 0) return 0;
    std::string note = cutOff ? "\n" : "";
    try {
      std::string entry;
      const std::string text = TovFormat("%llu trace entries were lost while the trace file could not be written.",
                                         static_cast<unsigned long long>(dropped));
      FormatEntry(entry, kTovLevelError, __LINE__, __FILE__, "CTovCtrlLogger", text.c_str(), dropError,
                  nullptr, 0);
      note += entry;
    } catch (const std::bad_alloc&) {
      return plat::kErrOutOfMemory;
    }
    if (uint32_t err = Put(note.data(), note.size())) return err;
    dropped = 0;
    dropError = 0;
    cutOff = false;
    return 0;
  }
};

struct CTovCtrlLogger::Impl {
  std::mutex m;
  Channel channels[2];
  std::atomic<int> dumpHolds{0};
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
  if (impl_->dumpHolds.load(std::memory_order_acquire) > 0) return 0;
  return ChannelFor(channel).maxDump.load(std::memory_order_relaxed);
}

void CTovCtrlLogger::HoldDumps() { impl_->dumpHolds.fetch_add(1, std::memory_order_acq_rel); }

void CTovCtrlLogger::ReleaseDumps() { impl_->dumpHolds.fetch_sub(1, std::memory_order_acq_rel); }

TovResult CTovCtrlLogger::StartLogging(int channel) { return StartLogging(channel, 0); }

TovResult CTovCtrlLogger::RestartLogging(int channel) { return StartLogging(channel); }

TovResult CTovCtrlLogger::StartLogging(int channel, int flushEachWrite) {
  StopLogging(channel);
  uint32_t err;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    Channel& c = ChannelFor(channel);
    c.flushEachWrite = flushEachWrite;
    c.told = false;
    err = c.Open();
    // What was lost before the stop is history of the old file; the count
    // goes into the new one.
    if (err == 0) c.WriteDropped();
  }
  if (err) plat::ShowMessageBox("Failed to start logging.\n" + FormatResultCode(err), kMessageCaption, plat::kMbOk);
  return err;
}

TovResult CTovCtrlLogger::StopLogging(int channel) {
  uint32_t err;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    Channel& c = ChannelFor(channel);
    if (c.dropped != 0 && c.file.IsOpen() && c.WriteDropped() != 0) {
      // Writing still fails, and the user was told when it began.
      err = 0;
      c.Close(false);
    } else {
      err = c.Close(true);
    }
  }
  if (err) plat::ShowMessageBox("Failed to stop logging.\n" + FormatResultCode(err), kMessageCaption, plat::kMbOk);
  return err;
}

void CTovCtrlLogger::Write(int channel, int level, const char* text, size_t length) {
  uint32_t err = 0;
  bool tell = false;
  std::string path;
  {
    std::lock_guard<std::mutex> lk(impl_->m);
    Channel& c = ChannelFor(channel);
    if (!c.open || level > c.level.load(std::memory_order_relaxed)) return;
    // A file lost to a failed rotation is opened again, appending.
    if (!c.file.IsOpen()) err = c.OpenFile();
    if (!err && c.maxSize != kNoLimit && c.size + length >= c.maxSize) {
      c.Close(true);
      err = c.Open();
      c.open = 1;  // the channel stays, also when its new file cannot be opened yet
    }
    if (!err) err = c.WriteDropped();
    if (!err) err = c.Put(text, length);
    if (err) {
      tell = c.Drop(err);
      path = c.path;
    }
  }
  // The box waits for the user, so it comes after the mutex is released.
  if (tell) {
    plat::ShowMessageBox("Failed to write the trace file " + path +
                             ".\nLost entries are counted until writing works again.\n" +
                             FormatResultCode(err),
                         kMessageCaption, plat::kMbOk);
  }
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

uint64_t CTovCtrlLogger::GetDroppedCount(int channel) {
  std::lock_guard<std::mutex> lk(impl_->m);
  return ChannelFor(channel).dropped;
}

std::string TovTraceStartNotice(CTovCtrlLogger& logger, int channel, TovResult result) {
  if (result == 0) return {};
  std::string path = logger.GetFilePath(channel);
  if (path.empty()) path = channel == kTovChannelPort ? "the port-traffic trace" : "the error trace";
  if (result == plat::kErrSharingViolation) {
    return "No trace is written to " + path + ": another instance of Pelix is writing it.";
  }
  return "No trace is written to " + path + ": " + plat::ErrorText(result);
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

namespace {

void FormatEntry(std::string& entry, int level, int line, const char* file, const char* className,
                 const char* text, TovResult code, const void* data, size_t dumpLength) {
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
}

}  // namespace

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
    FormatEntry(entry, level, line, file, className, text, code, data, dumpLength);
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
