// The pelix-format program end to end: arguments to request, produced names
// on standard output, the result code's text and the exit status on failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "format_test_support.h"

using namespace fmt_test;

namespace {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

Outcome RunTool(const std::string& args) {
  Outcome o;
  const std::string cmd = std::string(PELIX_BIN_DIR) + "/pelix-format " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.output.append(buf, n);
  const int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

class PelixFormatTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(std::string(PELIX_BIN_DIR) + "/pelix-format")) GTEST_SKIP() << "pelix-format not built";
  }
  ScratchDir dir;
};

TEST_F(PelixFormatTool, Runs) {
  std::vector<uint8_t> servo(20, 0);
  servo[0] = 1;
  const std::string in = dir.Write("servo.bin", servo);
  std::vector<uint8_t> bundle = {26, 0x31, 0, 0, 0, 16, 'A', '1', '0', '0'};
  bundle.resize(bundle.size() + 16, 0x01);
  std::vector<uint8_t> event = {31, 0x12, 0, 0, 0, 2, 'A', '1', '0', '0', 'o', 'k'};
  bundle.insert(bundle.end(), event.begin(), event.end());
  const std::string bin = dir.Write("lib.bin", bundle);
  const std::string defs = " --system " + DefsDir() + "/system.h --hec " + DefsDir() +
                           "/hecq.h --event-table " + DefsDir() + "/eventtable.txt ";
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"four-word servo", "4 " + in + " " + dir.File("s4.fmt"), 0, dir.File("s4.fmt") + "\n"},
      {"five-word servo", "--src 4 " + in + " " + dir.File("s5.fmt"), 0, dir.File("s5.fmt") + "\n"},
      {"bundle", defs + "241 " + bin + " " + dir.File("Lib.bin"), 0,
       dir.File("Lib_ServoLog_ACC1.fmt") + "\n" + dir.File("Lib_CartridgeStats_00.csv") + "\n"},
      {"unknown type", "7 " + in + " " + dir.File("x.fmt"), 1,
       "pelix-format: RC(20420011), The input parameters are invalid.\n"},
      {"missing input", "4 " + dir.File("none.bin") + " " + dir.File("x.fmt"), 1,
       "pelix-format: RC(20420020), CreateFile is failed.\n"
       "pelix-format: RC(00000002), The system cannot find the file specified.\n"},
      {"missing definitions", "1 " + in + " " + dir.File("x.fmt"), 1,
       "pelix-format: RC(20420022), ReadFile is failed.\n"},
      {"bad type", "300 " + in + " " + dir.File("x.fmt"), 2, "pelix-format: bad log type '300'\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunTool(c.args);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_EQ(o.output, c.output) << c.what;
  }
  EXPECT_THAT(ReadFile(dir.File("s5.fmt")), ::testing::EndsWith("\r\n;\r\n1000000 0000 0000 0000 0000\r\n"));
}

TEST_F(PelixFormatTool, HelpNamesEveryLogType) {
  const Outcome o = RunTool("--help");
  EXPECT_EQ(o.status, 0);
  for (const char* t : {"  1 ", "  2, 3, 32", "  4 ", "  5 ", "  9 ", "  21 ", "  22, 23", "  10, 24, 25", "  241 ",
                        "--system", "--hec", "--event-table"})
    EXPECT_THAT(o.output, ::testing::HasSubstr(t));
}

}  // namespace
