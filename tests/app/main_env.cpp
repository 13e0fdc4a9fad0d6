// Every application test runs with one offscreen QApplication.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Offscreen is forced only when the caller left QT_QPA_PLATFORM unset or empty, so a platform
    // chosen outside the tests still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of SetUp.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
