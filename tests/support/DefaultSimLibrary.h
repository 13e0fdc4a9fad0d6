// The simulated library as q470-sim serves it without a scenario, in-process:
// for tests that want the bytes it hands out without the line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/Model.h"
#include "sim/Scenario.h"

namespace support {

/// The default library; null, with a test failure, when the built-in
/// scenario does not load.
inline std::unique_ptr<q470sim::Library> DefaultSimLibrary() {
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  if (!q470sim::LoadScenario(q470sim::DefaultScenarioText(), &cfg, &faults, &err)) {
    ADD_FAILURE() << err;
    return nullptr;
  }
  return std::make_unique<q470sim::Library>(cfg, faults);
}

}  // namespace support
