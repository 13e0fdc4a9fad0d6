// Library "Get Logs" end to end: every log of every node of the default
// simulated library (all offered types, the statistics included) and the
// VPD report, through the workflow runner with a scripted UI, against the
// simulator serving a pty paced as a 115200-baud line (the q470-sim
// --baud 115200 server, run in this process on a thread of its own).
//
// Reports:
//   ratio          line-time floor / wall time, where the floor is the
//                  payload (bytes of every log file) at the protocol's limit
//                  on that line, 11,082 B/s (253 data bytes per 258-byte
//                  packet and its 5-byte acknowledgement, 10 bits a byte);
//                  the goal is at least 0.95;
//   gui_block_ms   the longest the GUI thread was kept from its event loop
//                  by the tool's own work: the longest event it handled
//                  (session notifications, timers) or the longest stretch of
//                  workflow code between two jobs' event loops; the goal is
//                  at most 100 ms;
//   tick_gap_ms    the longest gap between two ticks of a 10 ms timer on the
//                  GUI thread: the same, plus the time the machine did not
//                  schedule the thread (grows with the machine's load).
// Trace channels at level 7, written to files, as the tool runs.
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/MurPxDoc.h"
#include "app/MurPxLink.h"
#include "app/MurPxUi.h"
#include "app/workflows/MurPxWorkflow.h"
#include "platform/MessageBox.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

constexpr unsigned kBaud = 115200;
/// Data bytes per second the protocol can move on the line.
constexpr double kLineLimit = kBaud / 10.0 / (258 + 5) * 253;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// Times every event the GUI thread handles.
class TimedApp final : public QCoreApplication {
 public:
  TimedApp(int& argc, char** argv) : QCoreApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    const auto start = Clock::now();
    const bool r = QCoreApplication::notify(receiver, event);
    longestEventMs = std::max(longestEventMs, Ms(Clock::now() - start));
    return r;
  }
  double longestEventMs = 0;
};

/// Answers like an engineer who takes every log: all offered logs, the
/// given folder, batch "bench". Counts boxes (none is expected).
class BenchUi final : public CMurPxUi {
 public:
  explicit BenchUi(QString folder) : folder_(std::move(folder)) {}
  int MessageBox(const QString& text, const QString&, uint32_t flags) override {
    boxes << text;
    return (flags & 0x0F) == plat::kMbYesNo ? plat::kIdYes : plat::kIdOk;
  }
  std::optional<QString> PickFolder(const QString&, const QString&) override { return folder_; }
  std::optional<QString> OpenFile(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QStringList> OpenFiles(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override { return {}; }
  void RunProgress(CMurPxProgressOwner& owner) override {
    longestBetweenLoopsMs = std::max(longestBetweenLoopsMs, Ms(Clock::now() - lastLoopEnd));
    CMurPxLoopProgress display;
    display.Run(owner);
    lastLoopEnd = Clock::now();
  }
  QStringList boxes;
  /// Workflow code run between two jobs' loops (set lastLoopEnd when the
  /// workflow starts).
  Clock::time_point lastLoopEnd = Clock::now();
  double longestBetweenLoopsMs = 0;

 protected:
  std::any AskDialog(const DialogQuestion& q) override {
    if (q.type == typeid(SelectLogsRequest)) {
      std::vector<LogChoice> all;
      for (const LogTreeNode& n : q.As<SelectLogsRequest>().available) {
        LogChoice c{n.id, {}};
        for (const auto& l : n.logs) c.types.push_back(l.type);
        all.push_back(c);
      }
      return all;
    }
    if (q.type == typeid(BatchNameRequest)) return QStringLiteral("bench");
    return {};
  }

 private:
  QString folder_;
};

/// The longest gap between two ticks of a 10 ms timer on the GUI thread.
class GuiWatch {
 public:
  GuiWatch() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      max_ = std::max(max_, clock_.restart());
    });
    clock_.start();
    timer_.start();
  }
  qint64 MaxGapMs() const { return std::max(max_, clock_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 max_ = 0;
};

void BM_LibraryGetLogsAllPaced115200(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("XDG_STATE_HOME", (dir.path() + "/state").toUtf8());
  const QString logs = dir.path() + "/logs";
  QDir().mkpath(logs);

  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  q470sim::ServerOptions opt;
  opt.link = (dir.path() + "/ttyQ470").toStdString();
  opt.baud = kBaud;
  q470sim::Server server;
  if (!q470sim::LoadScenario("{}", &cfg, &faults, &err) || !server.Open(cfg, faults, opt, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  server.Start();
  BenchUi ui(logs);
  ToolSettings s = ToolSettings::Defaults();
  s.port = QString::fromStdString(opt.link);
  {
    CMurPxDoc doc(s, MakeDebCtrlLink(), ui);
    doc.ConnectionSetUp();
    ui.boxes.clear();  // the firmware advisory
    auto* app = static_cast<TimedApp*>(QCoreApplication::instance());
    for (auto _ : state) {
      GuiWatch watch;
      app->longestEventMs = 0;
      ui.longestBetweenLoopsMs = 0;
      const auto start = Clock::now();
      ui.lastLoopEnd = start;
      const Outcome outcome = RunCommandWorkflow(doc, kBtnLibraryGetLogs);
      const auto end = Clock::now();
      const double wall = std::chrono::duration<double>(end - start).count();
      ui.longestBetweenLoopsMs = std::max(ui.longestBetweenLoopsMs, Ms(end - ui.lastLoopEnd));
      state.SetIterationTime(wall);
      if (outcome != Outcome::Completed || !ui.boxes.isEmpty()) {
        state.SkipWithError(("the collection did not complete: " + ui.boxes.join(" | ")).toStdString().c_str());
        break;
      }
      double payload = 0;
      int files = 0;
      for (const QFileInfo& f : QDir(logs).entryInfoList(QDir::Files)) {
        if (f.fileName().endsWith(QLatin1String(" VPD Data.txt"))) continue;
        payload += static_cast<double>(f.size());
        ++files;
      }
      const double floor = payload / kLineLimit;
      state.counters["logs"] = files;
      state.counters["payload_B"] = payload;
      state.counters["floor_s"] = floor;
      state.counters["ratio"] = floor / wall;
      state.counters["gui_block_ms"] = std::max(app->longestEventMs, ui.longestBetweenLoopsMs);
      state.counters["tick_gap_ms"] = static_cast<double>(watch.MaxGapMs());
    }
  }
  server.Stop();
}

}  // namespace

// One collection takes several minutes on the paced line.
BENCHMARK(BM_LibraryGetLogsAllPaced115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  TimedApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
