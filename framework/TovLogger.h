// The trace logger: two channels (error and flow for every channel number
// other than 2, port traffic for channel 2), each its own file rotated by size
// into numbered generations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Sync.h"
#include "framework/TovResult.h"

/// Channel numbers and levels in use.
constexpr int kTovChannelFlow = 1;
constexpr int kTovChannelPort = 2;
constexpr int kTovLevelError = 1;
constexpr int kTovLevelTask = 5;
constexpr int kTovLevelDetail = 7;

/// Abstract logger. A base logger writes nothing.
class CTovLogger {
 public:
  virtual ~CTovLogger() = default;
  /// Level threshold of the channel; entries above it are dropped. Thread-safe.
  virtual int GetLevel(int channel);
  /// Most bytes dumped per entry on the channel. Thread-safe.
  virtual int GetMaxDumpLength(int channel);
  virtual TovResult StartLogging(int channel);
  virtual TovResult StopLogging(int channel);
  virtual TovResult RestartLogging(int channel);
  /// Appends one finished entry. Thread-safe.
  virtual void Write(int channel, int level, const char* text, size_t length) = 0;
};

/// The file logger. One mutex guards both channels and every file operation.
/// Each entry reaches the operating system when it is written (every "\n"
/// stored as CR LF), so a crash loses nothing written before it and a reader
/// of the file sees it at once; with flush-each-write it is also synced to
/// disk. Files are created readable by their owner only. An open file is
/// locked against other writers (a second logger on the same file fails with
/// 32). A write that fails (a full disk) keeps the channel: the entries lost
/// are counted, and the count is written as soon as writing works again.
/// A failure to start or stop is shown in a message box, and so is the first
/// lost entry after each start (plat::ShowMessageBox, after the mutex is
/// released).
class CTovCtrlLogger : public CTovLogger {
 public:
  CTovCtrlLogger();
  /// Closes the files without the closing "\n\n".
  ~CTovCtrlLogger() override;

  int GetLevel(int channel) override;
  int GetMaxDumpLength(int channel) override;
  TovResult StartLogging(int channel) override;
  TovResult StopLogging(int channel) override;
  TovResult RestartLogging(int channel) override;
  void Write(int channel, int level, const char* text, size_t length) override;
  /// Stops the channel, then opens its file: the first open since
  /// construction (or since a new file name) appends, every later one
  /// rotates. Returns 0 or the platform error (also shown in a box).
  virtual TovResult StartLogging(int channel, int flushEachWrite);

  /// Name of the channel's file: its folder part (up to the last "/") is
  /// taken literally, its file-name part is a strftime pattern (or a plain
  /// name); a relative name is relative to the working directory. Takes
  /// effect at the next start; a name different from the current one starts
  /// a fresh file there.
  void SetFileName(int channel, const std::string& pattern);
  void SetLevel(int channel, int level);
  /// Size raised to at least 1024 (0xFFFFFFFF = no limit), generations to at least 0.
  void SetLimits(int channel, uint32_t maximumSize, int generations);
  void SetMaxDumpLength(int channel, int length);
  /// Path of the channel's current (or last) file; empty before the first start.
  std::string GetFilePath(int channel);
  /// Entries lost on the channel since writing last worked (0 while it works).
  uint64_t GetDroppedCount(int channel);

  /// Keeps byte dumps out of both channels until the matching ReleaseDumps:
  /// while any hold is taken GetMaxDumpLength answers 0. Holds of several
  /// threads and tasks nest; the channels' own dump lengths stay as set.
  /// Thread-safe.
  void HoldDumps();
  void ReleaseDumps();

 private:
  struct Channel;
  Channel& ChannelFor(int channel);
  struct Impl;
  Impl* impl_;
};

/// One line for the user when StartLogging(channel) returned result: "" when
/// it is 0; otherwise which file receives no trace and why ("another instance
/// of Pelix is writing it" when the file is held by another logger).
std::string TovTraceStartNotice(CTovCtrlLogger& logger, int channel, TovResult result);

/// Builds one trace entry on the calling thread and writes it to the logger:
/// "LEVEL%02d: %s.%03d,0x%08x\n  %s : %s\n  %s\n" plus an optional hex dump
/// capped at the channel's maximum dump length. Codes 8 and 14 take the
/// allocation-free fixed-buffer path. Does nothing without a logger or when
/// the level is above the channel's.
void TovTraceEntry(CTovLogger* logger, int channel, int level, int line, const char* file,
                   const char* className, const char* text, TovResult code, const void* data,
                   size_t length);

/// Appends the dump of data in the trace dump format to out ("    %04x: "
/// lines of 16 bytes with a dash after the eighth, then one closing "\n").
void TovAppendDump(std::string& out, const void* data, size_t length);

/// printf into a std::string, for trace texts with arguments.
std::string TovFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
