// errno mapping, texts and the per-thread last error.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"

namespace {

// Several errno values share a code: EMFILE and ENFILE both map to 4, EACCES and EPERM both map to
// 5. For a code with no known text, KnownErrorText returns null, while ErrorText still builds a
// text that contains the number.
TEST(ErrorsTest, ErrnoMapsToTheToolsNumbersWithTheirTexts) {
  const struct {
    int err;
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, 0, "The operation completed successfully."},
      {ENOENT, 2, "The system cannot find the file specified."},
      {ENOTDIR, 267, "The directory name is invalid."},
      {EACCES, 5, "Access is denied."},
      {EROFS, 19, "The media is write protected."},
      {EMFILE, 4, "The system cannot open the file."},
      {ENFILE, 4, "The system cannot open the file."},
      {EPERM, 5, "Access is denied."},
      {EBADF, 6, "The handle is invalid."},
      {ENOMEM, 14, "Not enough storage is available to complete this operation."},
      {EEXIST, 80, "The file exists."},
      {EINVAL, 87, "The parameter is incorrect."},
      {EPIPE, 109, "The pipe has been ended."},
      {ENOSPC, 112, "There is not enough space on the disk."},
      {EBUSY, 170, "The requested resource is in use."},
      {ENAMETOOLONG, 206, "The filename or extension is too long."},
      {ETIMEDOUT, 1460, "This operation returned because the timeout period expired."},
      {EHOSTDOWN, 31, "A device attached to the system is not functioning."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(c.code, plat::ErrorFromErrno(c.err));
    EXPECT_EQ(c.text, plat::ErrorText(c.code));
  }
  EXPECT_EQ(nullptr, plat::KnownErrorText(123456));
  EXPECT_NE(std::string::npos, plat::ErrorText(123456).find("123456"));
}

TEST(ErrorsTest, UnmappedErrnoReachesTheReporterOnce) {
  // seen is static because the reporter is a captureless lambda. The reporter should receive
  // EHOSTDOWN exactly once: the nested call inside it is not passed on, ENOENT is mapped, and the
  // call after the previous reporter and context are restored reaches only that reporter.
  static std::vector<int> seen;
  seen.clear();
  void* previousContext = nullptr;
  const plat::UnmappedErrnoReporter previous = plat::SetUnmappedErrnoReporter(
      [](void*, int err) {
        seen.push_back(err);
        plat::ErrorFromErrno(EHOSTDOWN);  // a nested call is not passed on
      },
      nullptr, &previousContext);
  EXPECT_EQ(31u, plat::ErrorFromErrno(EHOSTDOWN));
  EXPECT_EQ(2u, plat::ErrorFromErrno(ENOENT));
  plat::SetUnmappedErrnoReporter(previous, previousContext, nullptr);
  EXPECT_EQ(31u, plat::ErrorFromErrno(EHOSTDOWN));
  EXPECT_EQ(std::vector<int>{EHOSTDOWN}, seen);
}

TEST(ErrorsTest, LastErrorIsPerThread) {
  // The last error is per thread: a new thread starts at 0, and its own SetLastError leaves the
  // main thread's value of 2 unchanged.
  errno = ENOENT;
  EXPECT_EQ(2u, plat::SetLastErrorFromErrno());
  EXPECT_EQ(2u, plat::GetLastError());
  uint32_t other = 99;
  std::thread t([&] {
    other = plat::GetLastError();
    plat::SetLastError(1460);
  });
  t.join();
  EXPECT_EQ(0u, other);
  EXPECT_EQ(2u, plat::GetLastError());
}

TEST(MessageBoxTest, InstalledHandlerGetsTheBoxAndDefaultAnswers) {
  struct Recorder : plat::MessageBoxHandler {
    std::string text, caption;
    uint32_t flags = 0;
    int Show(const std::string& t, const std::string& c, uint32_t f) override {
      text = t;
      caption = c;
      flags = f;
      return plat::kIdNo;
    }
  } recorder;
  plat::SetMessageBoxHandler(&recorder);
  // The installed handler receives text, caption and flags, and its answer is returned. After the
  // handler is cleared, the defaults apply: Yes for kMbYesNo and Ok for kMbOk.
  EXPECT_EQ(plat::kIdNo, plat::ShowMessageBox("Question?", "Pelix", plat::kMbYesNo));
  plat::SetMessageBoxHandler(nullptr);
  EXPECT_EQ("Question?", recorder.text);
  EXPECT_EQ("Pelix", recorder.caption);
  EXPECT_EQ(plat::kMbYesNo, recorder.flags);
  // Without a handler the box goes to stderr and is answered positively.
  EXPECT_EQ(plat::kIdYes, plat::ShowMessageBox("Q", "C", plat::kMbYesNo));
  EXPECT_EQ(plat::kIdOk, plat::ShowMessageBox("Info", "C", plat::kMbOk | plat::kMbIconError));
}

TEST(TimeTest, LocalTimeAndLongPatterns) {
  plat::LocalTime now = plat::GetLocalTime();
  EXPECT_GE(now.milliseconds, 0);
  EXPECT_LE(now.milliseconds, 999);
  // tm_year counts from 1900, so 120 means the clock reads 2020 or later.
  EXPECT_GE(now.tm.tm_year, 120);
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 1;
  tm.tm_mday = 29;
  tm.tm_hour = 13;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  EXPECT_EQ("ERR240229130509.TOVLOG", plat::FormatTime("ERR%y%m%d%H%M%S.TOVLOG", tm));
  std::string longPattern(600, 'x');
  // A 600-character pattern comes back whole, with %Y expanded; an empty pattern gives an empty
  // string.
  EXPECT_EQ(longPattern + "2024", plat::FormatTime((longPattern + "%Y").c_str(), tm));
  EXPECT_EQ("", plat::FormatTime("", tm));
}

}  // namespace
