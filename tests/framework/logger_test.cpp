// The trace logger on real files in a temporary directory.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <regex>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "SmallDisk.h"
#include "TextFiles.h"
#include "framework/TovBase.h"
#include "framework/TovLogger.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"

// Allocation probe for the out-of-memory trace path: counts operator new on
// the current thread and can make it fail there.
namespace {
thread_local long tNewCalls = 0;
thread_local bool tFailNew = false;
}  // namespace

// clang links the thread checker's own operator new statically: there the
// probe cannot replace it, and the tests that need it are skipped.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELIX_NO_NEW_PROBE 1
#endif
#endif

#ifndef PELIX_NO_NEW_PROBE
// The replacement pairs malloc with free on purpose; GCC's -O2 check cannot
// see that both halves are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  ++tNewCalls;
  if (tFailNew) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  ++tNewCalls;
  if (tFailNew) return nullptr;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) { return support::ReadText(p.string()); }
void WriteFile(const fs::path& p, const std::string& content) { support::WriteText(p.string(), content); }

// Collects the logger's message boxes instead of showing them.
struct BoxRecorder : plat::MessageBoxHandler {
  std::mutex m;
  std::vector<std::string> texts;
  int Show(const std::string& text, const std::string&, uint32_t) override {
    std::lock_guard<std::mutex> lk(m);
    texts.push_back(text);
    return plat::kIdOk;
  }
};

// A traced object whose trace goes to the logger under test.
class CTraceProbe : public CTovBase {
 public:
  explicit CTraceProbe(CTovLogger* logger) : logger_(logger) {}
  const char* GetClassName() const override { return "CTraceProbe"; }
  CTovLogger* GetLogger() override { return logger_; }

 private:
  CTovLogger* logger_;
};

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    ASSERT_FALSE(dir_.empty());
    plat::SetMessageBoxHandler(&boxes_);
  }
  void TearDown() override {
    plat::SetMessageBoxHandler(nullptr);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  // A logger on both channels with fixed names in the temp directory.
  void Configure(CTovCtrlLogger& logger) {
    logger.SetFileName(kTovChannelFlow, Path("PelixErr.TOVLOG").string());
    logger.SetFileName(kTovChannelPort, Path("PelixPio.TOVLOG").string());
  }

  void FullDiskRun(support::SmallDisk& disk);

  support::ScratchDir scratch_{"pelix_logger"};
  fs::path dir_;
  BoxRecorder boxes_;
};

TEST_F(LoggerTest, EntryLayoutOnDiskWithCrLf) {
  CTovCtrlLogger logger;
  Configure(logger);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  CTraceProbe probe(&logger);
  const int line = __LINE__ + 1;
  probe.TOV_TRACE(kTovChannelFlow, 5, 0, "Begin processing task 'GetLog'.");
  probe.TOV_TRACE(kTovChannelFlow, 1, 0x20200005, "Failed.");
  ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));

  std::string all = ReadFile(Path("PelixErr.TOVLOG"));
  std::regex entry(
      "LEVEL05: [^\\r\\n]+\\.\\d{3},0x[0-9a-f]{8}\\r\\n"
      "  logger_test\\.cpp\\(" + std::to_string(line) + "\\) : CTraceProbe\\r\\n"
      "  RC\\(00000000\\), The operation completed successfully\\.\\r\\n"
      "  Begin processing task 'GetLog'\\.\\r\\n"
      "LEVEL01: [^\\r\\n]+\\.\\d{3},0x[0-9a-f]{8}\\r\\n"
      "  logger_test\\.cpp\\(\\d+\\) : CTraceProbe\\r\\n"
      "  RC\\(20200005\\), Thread terminated\\.\\r\\n"
      "  Failed\\.\\r\\n"
      "\\r\\n\\r\\n");
  EXPECT_TRUE(std::regex_match(all, entry)) << all;
  // Every line feed on disk is part of a CR LF pair.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\n') {
      EXPECT_TRUE(i > 0 && all[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

TEST_F(LoggerTest, LevelsAndChannelsTable) {
  const struct {
    int channel;
    int channelLevel;
    int entryLevel;
    const char* file;  // where the entry must land, or nullptr
  } cases[] = {
      {1, 4, 5, nullptr},
      {1, 4, 4, "PelixErr.TOVLOG"},
      {1, 7, 7, "PelixErr.TOVLOG"},
      {1, 0, 1, nullptr},
      {2, 5, 5, "PelixPio.TOVLOG"},
      {2, 5, 6, nullptr},
      {0, 7, 1, "PelixErr.TOVLOG"},
      {3, 7, 7, "PelixErr.TOVLOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << "/" << c.channelLevel << "/" << c.entryLevel);
    fs::remove(Path("PelixErr.TOVLOG"));
    fs::remove(Path("PelixPio.TOVLOG"));
    CTovCtrlLogger logger;
    Configure(logger);
    logger.SetLevel(c.channel, c.channelLevel);
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow, 1));
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort, 1));
    CTraceProbe probe(&logger);
    probe.TOV_TRACE(c.channel, c.entryLevel, 0, "probe entry");
    for (const char* name : {"PelixErr.TOVLOG", "PelixPio.TOVLOG"}) {
      bool expected = c.file && std::string(c.file) == name;
      EXPECT_EQ(expected, ReadFile(Path(name)).find("probe entry") != std::string::npos) << name;
    }
  }
}

TEST_F(LoggerTest, DumpLayouts) {
  const struct {
    size_t length;
    const char* dump;
  } cases[] = {
      {20,
       "    0000: 00 01 02 03 04 05 06 07-08 09 0a 0b 0c 0d 0e 0f\n"
       "    0010: 10 11 12 13\n"},
      {9, "    0000: 00 01 02 03 04 05 06 07-08\n"},
      {32,
       "    0000: 00 01 02 03 04 05 06 07-08 09 0a 0b 0c 0d 0e 0f\n"
       "    0010: 10 11 12 13 14 15 16 17-18 19 1a 1b 1c 1d 1e 1f\n"
       "\n"},
      {1, "    0000: 00\n"},
  };
  uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i);
  for (const auto& c : cases) {
    std::string out = "x";
    TovAppendDump(out, bytes, c.length);
    EXPECT_EQ(std::string("x") + c.dump, out) << c.length;
  }
  // Offsets beyond 16 bits keep growing rather than wrapping.
  std::vector<uint8_t> big(0x10010, 0xAB);
  std::string out;
  TovAppendDump(out, big.data(), big.size());
  EXPECT_NE(std::string::npos, out.find("\n    10000: ab ab"));
}

TEST_F(LoggerTest, DumpFollowsTheEntryAndIsCapped) {
  CTovCtrlLogger logger;
  Configure(logger);
  logger.SetMaxDumpLength(kTovChannelPort, 20);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort, 1));
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(i);
  CTraceProbe probe(&logger);
  probe.TOV_TRACE_DUMP(kTovChannelPort, 5, 0, "Sent debug port packet.", bytes, sizeof bytes);
  std::string all = ReadFile(Path("PelixPio.TOVLOG"));
  const std::string tail =
      "  Sent debug port packet.\r\n"
      "    0000: 00 01 02 03 04 05 06 07-08 09 0a 0b 0c 0d 0e 0f\r\n"
      "    0010: 10 11 12 13\r\n";
  ASSERT_GE(all.size(), tail.size());
  EXPECT_EQ(tail, all.substr(all.size() - tail.size()));
}

// Codes 8 and 14 take the fixed 512-byte entry, built without any heap
// allocation; the text is cut to what fits and gets no line end of its own.
TEST_F(LoggerTest, OutOfMemoryCodesUseTheFixedEntryWithoutAllocating) {
#ifdef PELIX_NO_NEW_PROBE
  GTEST_SKIP() << "operator new cannot be probed in this build";
#endif
  for (TovResult code : {8u, 14u}) {
    SCOPED_TRACE(code);
    fs::remove(Path("PelixErr.TOVLOG"));
    CTovCtrlLogger logger;
    Configure(logger);
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow, 1));
    CTraceProbe probe(&logger);
    probe.TOV_TRACE(kTovChannelFlow, 1, 0, "warm-up");  // first-use setup of the thread
    std::string longText(1000, 'x');
    long before = tNewCalls;
    probe.TOV_TRACE(kTovChannelFlow, 1, code, "Failed to allocate buffer.");
    probe.Trace(kTovChannelFlow, 1, 1, "/some/dir/source.cpp", longText.c_str(), code, "dump", 4);
    EXPECT_EQ(before, tNewCalls);
    ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));

    std::string all = ReadFile(Path("PelixErr.TOVLOG"));
    char rc[32];
    std::snprintf(rc, sizeof rc, "RC\\(%08x\\)", code);
    std::regex fixed(
        "LEVEL01: [^\\r\\n]+\\.\\d{3},0x[0-9a-f]{8}\\r\\n"
        "  logger_test\\.cpp : CTraceProbe\\r\\n"
        "  " + std::string(rc) +
        ", Not enough storage is available to complete this operation\\.\\r\\n"
        "  Failed to allocate buffer\\."
        "LEVEL01: [^\\r\\n]+\\r\\n  source\\.cpp : CTraceProbe\\r\\n  RC[^\\r\\n]+\\r\\n  (x+)"
        "\\r\\n\\r\\n");
    size_t start = all.find("LEVEL01", all.find("warm-up"));
    ASSERT_NE(std::string::npos, start);
    std::smatch m;
    std::string rest = all.substr(start);
    ASSERT_TRUE(std::regex_match(rest, m, fixed)) << rest;
    // The second entry fills the 512-byte buffer, terminator included.
    size_t secondEntry = rest.find("LEVEL01", 1);
    size_t onDisk = rest.size() - 4 - secondEntry;
    EXPECT_EQ(511u + 3u, onDisk);  // three line feeds became CR LF
    EXPECT_LT(m[1].length(), longText.size());
  }
}

// When formatting an entry runs out of memory the fixed entry reports it.
TEST_F(LoggerTest, FormattingWithoutMemoryWritesFormatLogTextFailed) {
#ifdef PELIX_NO_NEW_PROBE
  GTEST_SKIP() << "operator new cannot be probed in this build";
#endif
  CTovCtrlLogger logger;
  Configure(logger);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow, 1));
  CTraceProbe probe(&logger);
  // A fresh thread has no entry buffer yet, so its first entry must allocate.
  std::thread t([&] {
    tFailNew = true;
    probe.TOV_TRACE(kTovChannelFlow, 7, 0x20200004, "Some text.");
    tFailNew = false;
  });
  t.join();
  std::string all = ReadFile(Path("PelixErr.TOVLOG"));
  EXPECT_NE(std::string::npos,
            all.find(" : CTraceProbe\r\n  RC(0000000e), Not enough storage is available to "
                     "complete this operation.\r\n  FormatLogText Failed.\r\n"))
      << all;
  EXPECT_EQ(std::string::npos, all.find("Some text."));
}

TEST_F(LoggerTest, SetLimitsRaisesSizeTo1024AndGenerationsToZero) {
  CTovCtrlLogger logger;
  Configure(logger);
  logger.SetLimits(kTovChannelFlow, 100, -3);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow, 1));
  // 200 characters and a line feed: 202 bytes on disk per entry.
  std::string line(200, 'a');
  line += '\n';
  for (int i = 0; i < 5; ++i) logger.Write(kTovChannelFlow, 1, line.data(), line.size());
  EXPECT_EQ(5u * 202u, fs::file_size(Path("PelixErr.TOVLOG")));  // 100 would have rotated
  line[0] = 'b';
  logger.Write(kTovChannelFlow, 1, line.data(), line.size());
  // 1010 + 201 reached 1024: the file was replaced, no generation kept.
  std::string all = ReadFile(Path("PelixErr.TOVLOG"));
  EXPECT_EQ(202u, all.size());
  EXPECT_EQ('b', all[0]);
  EXPECT_FALSE(fs::exists(Path("PelixErr.001.TOVLOG")));
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(LoggerTest, RotationShiftsFiveGenerations) {
  for (int g = 1; g <= 5; ++g) {
    WriteFile(Path("PelixErr.00" + std::to_string(g) + ".TOVLOG"), "gen" + std::to_string(g));
  }
  WriteFile(Path("PelixErr.TOVLOG"), "current");
  CTovCtrlLogger logger;
  Configure(logger);
  logger.SetLimits(kTovChannelFlow, 1024, 5);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  std::string first(600, '1');
  first += '\n';
  std::string second(600, '2');
  second += '\n';
  logger.Write(kTovChannelFlow, 1, first.data(), first.size());
  EXPECT_EQ("gen1", ReadFile(Path("PelixErr.001.TOVLOG")));  // the first open appends
  logger.Write(kTovChannelFlow, 1, second.data(), second.size());
  ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));

  const struct {
    const char* name;
    std::string content;
  } expected[] = {
      {"PelixErr.005.TOVLOG", "gen4"},
      {"PelixErr.004.TOVLOG", "gen3"},
      {"PelixErr.003.TOVLOG", "gen2"},
      {"PelixErr.002.TOVLOG", "gen1"},
      {"PelixErr.001.TOVLOG", "current" + std::string(600, '1') + "\r\n\r\n\r\n"},
      {"PelixErr.TOVLOG", std::string(600, '2') + "\r\n\r\n\r\n"},
  };
  for (const auto& e : expected) EXPECT_EQ(e.content, ReadFile(Path(e.name))) << e.name;
  EXPECT_FALSE(fs::exists(Path("PelixErr.006.TOVLOG")));
}

// Every start after the first rotates; a name without a dot gets the number
// at its end.
TEST_F(LoggerTest, RestartRotatesAndNamesWithoutDot) {
  CTovCtrlLogger logger;
  logger.SetFileName(kTovChannelPort, Path("portlog").string());
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort));
  logger.Write(kTovChannelPort, 1, "one\n", 4);
  ASSERT_EQ(0u, logger.RestartLogging(kTovChannelPort));
  logger.Write(kTovChannelPort, 1, "two\n", 4);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort));
  EXPECT_EQ("one\r\n\r\n\r\n", ReadFile(Path("portlog.002")));
  EXPECT_EQ("two\r\n\r\n\r\n", ReadFile(Path("portlog.001")));
  EXPECT_EQ(Path("portlog").string(), logger.GetFilePath(kTovChannelPort));

  // A new name is used from the next start on, appended to, not rotated.
  WriteFile(Path("newlog.txt"), "old\r\n");
  logger.SetFileName(kTovChannelPort, Path("newlog.txt").string());
  logger.SetFileName(kTovChannelPort, Path("newlog.txt").string());
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort));
  logger.Write(kTovChannelPort, 1, "new\n", 4);
  ASSERT_EQ(0u, logger.StopLogging(kTovChannelPort));
  EXPECT_EQ("old\r\nnew\r\n\r\n\r\n", ReadFile(Path("newlog.txt")));
  EXPECT_FALSE(fs::exists(Path("newlog.001.txt")));
  EXPECT_EQ("\r\n\r\n", ReadFile(Path("portlog")));
}

// With one generation the old generation is replaced at every rotation.
TEST_F(LoggerTest, SingleGenerationIsReplaced) {
  CTovCtrlLogger logger;
  Configure(logger);
  logger.SetLimits(kTovChannelFlow, 0xFFFFFFFF, 1);
  for (const char* text : {"first\n", "second\n", "third\n"}) {
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
    logger.Write(kTovChannelFlow, 1, text, std::strlen(text));
  }
  ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));
  EXPECT_EQ("second\r\n\r\n\r\n", ReadFile(Path("PelixErr.001.TOVLOG")));
  EXPECT_EQ("third\r\n\r\n\r\n", ReadFile(Path("PelixErr.TOVLOG")));
  EXPECT_FALSE(fs::exists(Path("PelixErr.002.TOVLOG")));
}

// Without a fixed name the file is named after the start time; destroying the
// logger closes it without the closing blank lines.
TEST_F(LoggerTest, DefaultPatternAndCloseOnDestruction) {
  fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  {
    CTovCtrlLogger logger;
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
    logger.Write(kTovChannelFlow, 1, "entry\n", 6);
    std::string name = logger.GetFilePath(kTovChannelFlow);
    EXPECT_TRUE(std::regex_match(name, std::regex("ERR\\d{12}\\.TOVLOG"))) << name;
  }
  fs::current_path(cwd);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path());
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ("entry\r\n", ReadFile(files[0]));
}

TEST_F(LoggerTest, FailuresAreReportedInMessageBoxes) {
  const struct {
    std::string name;  // file name set before start
    TovResult code;
    std::string box;
  } cases[] = {
      {Path("missing/dir/PelixErr.TOVLOG").string(), 2,
       "Failed to start logging.\nRC(00000002), The system cannot find the file specified.\n"},
      {Path("").string(), 5, "Failed to start logging.\nRC(00000005), Access is denied.\n"},
      {"", 123,
       "Failed to start logging.\nRC(0000007b), The filename, directory name, or volume label "
       "syntax is incorrect.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.texts.clear();
    CTovCtrlLogger logger;
    logger.SetFileName(kTovChannelFlow, c.name);
    EXPECT_EQ(c.code, logger.StartLogging(kTovChannelFlow));
    ASSERT_EQ(1u, boxes_.texts.size());
    EXPECT_EQ(c.box, boxes_.texts[0]);
    // A closed channel swallows entries silently.
    logger.Write(kTovChannelFlow, 1, "x\n", 2);
    EXPECT_EQ(1u, boxes_.texts.size());
  }
}

// A second logger on the same file is kept out, as the share mode did, and
// says so plainly.
TEST_F(LoggerTest, SecondWriterOfTheSameFileIsRefused) {
  CTovCtrlLogger first, second;
  Configure(first);
  Configure(second);
  ASSERT_EQ(0u, first.StartLogging(kTovChannelFlow));
  const TovResult r = second.StartLogging(kTovChannelFlow);
  EXPECT_EQ(32u, r);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ(
      "Failed to start logging.\nRC(00000020), The process cannot access the file because it is "
      "being used by another process.\n",
      boxes_.texts[0]);
  EXPECT_EQ("No trace is written to " + Path("PelixErr.TOVLOG").string() +
                ": another instance of Pelix is writing it.",
            TovTraceStartNotice(second, kTovChannelFlow, r));
  EXPECT_EQ("", TovTraceStartNotice(first, kTovChannelFlow, 0));
}

// Every entry reaches the file when it is written, not when a buffer fills
// or the logger stops: a reader of the file (or a crash) sees all of it.
TEST_F(LoggerTest, EntriesReachTheFileAsTheyAreWritten) {
  const struct {
    int channel;
    int level;
    int flushEachWrite;
    const char* file;
  } cases[] = {
      {kTovChannelFlow, kTovLevelError, 0, "PelixErr.TOVLOG"},
      {kTovChannelFlow, kTovLevelDetail, 0, "PelixErr.TOVLOG"},
      {kTovChannelPort, kTovLevelTask, 0, "PelixPio.TOVLOG"},
      {kTovChannelPort, kTovLevelTask, 1, "PelixPio.TOVLOG"},
  };
  CTovCtrlLogger logger;
  Configure(logger);
  CTraceProbe probe(&logger);
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(0u, logger.StartLogging(c.channel, c.flushEachWrite));
    const std::string text = "entry " + std::to_string(++n);
    probe.TOV_TRACE(c.channel, c.level, 0, text);
    EXPECT_NE(std::string::npos, ReadFile(Path(c.file)).find(text + "\r\n")) << text;
  }
}

// New trace files are readable by their owner only: a dump may hold what
// other users must not read.
TEST_F(LoggerTest, TraceFilesArePrivate) {
  CTovCtrlLogger logger;
  Configure(logger);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort));
  for (const char* name : {"PelixErr.TOVLOG", "PelixPio.TOVLOG"}) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(Path(name).c_str(), &st)) << name;
    EXPECT_EQ(0600u, st.st_mode & 0777) << name;
  }
}

// The folder of a trace file is taken as it is, a '%' included; only the
// file name is a time pattern.
TEST_F(LoggerTest, PercentInTheFolderIsLiteral) {
  const fs::path folder = dir_ / "100%d %H%%";
  fs::create_directory(folder);
  CTovCtrlLogger logger;
  logger.SetFileName(kTovChannelFlow, (folder / "PelixErr.TOVLOG").string());
  logger.SetFileName(kTovChannelPort, (folder / "PIO%Y.TOVLOG").string());
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelPort));
  logger.Write(kTovChannelFlow, 1, "kept\n", 5);
  EXPECT_EQ("kept\r\n", ReadFile(folder / "PelixErr.TOVLOG"));
  const std::string pio = logger.GetFilePath(kTovChannelPort);
  EXPECT_EQ((folder / "PIO").string(), pio.substr(0, pio.size() - 11));
  EXPECT_TRUE(std::regex_match(pio.substr(pio.size() - 11), std::regex("\\d{4}\\.TOVLOG"))) << pio;
  EXPECT_TRUE(fs::exists(pio));
  EXPECT_TRUE(boxes_.texts.empty());
}

// A full disk does not end the channel: the entries lost meanwhile are
// counted, the user is told once, and the count is written when the disk
// has room again.
TEST_F(LoggerTest, FullDiskCountsLostEntriesAndResumes) {
  for (const auto kind : {support::SmallDisk::kTmpfs, support::SmallDisk::kSimulated}) {
    support::SmallDisk disk(kind);
    if (disk.Ready()) FullDiskRun(disk);
  }
}

void LoggerTest::FullDiskRun(support::SmallDisk& disk) {
  SCOPED_TRACE(disk.KindName());
  boxes_.texts.clear();
  CTovCtrlLogger logger;
  logger.SetFileName(kTovChannelFlow, disk.File("PelixErr.TOVLOG"));
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  CTraceProbe probe(&logger);
  probe.TOV_TRACE(kTovChannelFlow, 1, 0, "before the disk filled");

  disk.Fill();
  // A tmpfs may still take what fits in the page the file already has.
  for (int i = 0; i < 1000 && logger.GetDroppedCount(kTovChannelFlow) == 0; ++i) {
    probe.TOV_TRACE(kTovChannelFlow, 1, 0, "while the disk is full");
  }
  ASSERT_EQ(1u, logger.GetDroppedCount(kTovChannelFlow));
  probe.TOV_TRACE(kTovChannelFlow, 1, 0, "lost too");
  probe.TOV_TRACE(kTovChannelFlow, 1, 0, "lost as well");
  EXPECT_EQ(3u, logger.GetDroppedCount(kTovChannelFlow));
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ("Failed to write the trace file " + disk.File("PelixErr.TOVLOG") +
                ".\nLost entries are counted until writing works again.\nRC(00000070), There is not "
                "enough space on the disk.\n",
            boxes_.texts[0]);

  disk.Free();
  probe.TOV_TRACE(kTovChannelFlow, 1, 0, "after the disk was freed");
  EXPECT_EQ(0u, logger.GetDroppedCount(kTovChannelFlow));
  const std::string all = ReadFile(disk.File("PelixErr.TOVLOG"));
  const size_t note = all.find("3 trace entries were lost while the trace file could not be written.\r\n");
  ASSERT_NE(std::string::npos, note) << all;
  // The count is an entry of its own, on a line of its own, with the cause.
  const size_t head = all.rfind("LEVEL01: ", note);
  ASSERT_NE(std::string::npos, head);
  EXPECT_TRUE(head == 0 || all.compare(head - 2, 2, "\r\n") == 0);
  EXPECT_NE(std::string::npos, all.find("RC(00000070), There is not enough space on the disk.", head));
  EXPECT_LT(note, all.find("after the disk was freed"));
  EXPECT_EQ(std::string::npos, all.find("lost too"));

  // A second run of losses is counted in the file, without another box.
  disk.Fill();
  for (int i = 0; i < 1000 && logger.GetDroppedCount(kTovChannelFlow) == 0; ++i) {
    probe.TOV_TRACE(kTovChannelFlow, 1, 0, "full again");
  }
  EXPECT_EQ(1u, logger.GetDroppedCount(kTovChannelFlow));
  EXPECT_EQ(1u, boxes_.texts.size());
  disk.Free();
  EXPECT_EQ(0u, logger.StopLogging(kTovChannelFlow));
  EXPECT_NE(std::string::npos, ReadFile(disk.File("PelixErr.TOVLOG")).find("1 trace entries were lost"));
}

// Holds on dumps nest and leave the channels' own dump lengths alone.
TEST_F(LoggerTest, UnmappedErrnoIsTracedWithItsRawValue) {
  {
    CTovCtrlLogger logger;
    Configure(logger);
    CTovCtrlLogger second;  // a later logger leaves the report to the first
    ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
    EXPECT_EQ(plat::kErrGenFailure, plat::ErrorFromErrno(EHOSTDOWN));
    EXPECT_EQ(plat::kErrFileNotFound, plat::ErrorFromErrno(ENOENT));
    ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));
  }
  const std::string all = ReadFile(Path("PelixErr.TOVLOG"));
  EXPECT_NE(std::string::npos, all.find("errno " + std::to_string(EHOSTDOWN) + " (" + std::strerror(EHOSTDOWN) +
                                         ") has no platform error number; reported as 31"))
      << all;
  EXPECT_EQ(std::string::npos, all.find("errno " + std::to_string(ENOENT) + " ")) << all;
  // Without a logger the mapping stays silent and works.
  EXPECT_EQ(plat::kErrGenFailure, plat::ErrorFromErrno(EHOSTDOWN));
}

TEST_F(LoggerTest, DumpHoldsNest) {
  CTovCtrlLogger logger;
  logger.SetMaxDumpLength(kTovChannelPort, 20);
  logger.HoldDumps();
  logger.HoldDumps();
  EXPECT_EQ(0, logger.GetMaxDumpLength(kTovChannelPort));
  EXPECT_EQ(0, logger.GetMaxDumpLength(kTovChannelFlow));
  logger.SetMaxDumpLength(kTovChannelPort, 30);  // set while held: kept for later
  logger.ReleaseDumps();
  EXPECT_EQ(0, logger.GetMaxDumpLength(kTovChannelPort));
  logger.ReleaseDumps();
  EXPECT_EQ(30, logger.GetMaxDumpLength(kTovChannelPort));
  EXPECT_EQ(82896, logger.GetMaxDumpLength(kTovChannelFlow));
}

// Entries of many threads never interleave.
TEST_F(LoggerTest, ConcurrentEntriesStayWhole) {
  CTovCtrlLogger logger;
  Configure(logger);
  ASSERT_EQ(0u, logger.StartLogging(kTovChannelFlow));
  CTraceProbe probe(&logger);
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i);
  const int kThreads = 4, kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEntries; ++i) {
        probe.TOV_TRACE_DUMP(kTovChannelFlow, 5, 0, TovFormat("thread %d entry %d", t, i), bytes,
                             sizeof bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(0u, logger.StopLogging(kTovChannelFlow));
  std::string all = ReadFile(Path("PelixErr.TOVLOG"));
  std::regex one(
      "LEVEL05: [^\\r\\n]+\\r\\n  logger_test\\.cpp\\(\\d+\\) : CTraceProbe\\r\\n"
      "  RC\\(00000000\\), The operation completed successfully\\.\\r\\n"
      "  thread \\d entry \\d+\\r\\n"
      "    0000: 00 01 02 03 04 05 06 07-08 09 0a 0b 0c 0d 0e 0f\\r\\n"
      "    0010: 10 11 12 13 14 15 16 17-18 19 1a 1b 1c 1d 1e 1f\\r\\n"
      "    0020: 20 21 22 23 24 25 26 27\\r\\n");
  size_t pos = 0;
  int entries = 0;
  while (pos < all.size() && all.compare(pos, 5, "LEVEL") == 0) {
    size_t next = all.find("LEVEL", pos + 5);
    std::string chunk = all.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (next == std::string::npos) chunk.resize(chunk.size() - 4);  // closing blank lines
    ASSERT_TRUE(std::regex_match(chunk, one)) << chunk;
    ++entries;
    pos = next == std::string::npos ? all.size() : next;
  }
  EXPECT_EQ(kThreads * kEntries, entries);
}

}  // namespace
