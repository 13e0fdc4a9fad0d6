// The logs the built-in simulated library hands out, for tests that read
// real log images without going through the port. Needs q470sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Model.h"
#include "sim/Scenario.h"

namespace support {

/// The log of type a node of the default library keeps; empty when the
/// node keeps no such log.
inline std::vector<uint8_t> SimLibraryLog(uint8_t node, uint8_t type) {
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  if (!q470sim::LoadScenario(std::string(), &cfg, &faults, &err)) return {};
  q470sim::Library lib(cfg, faults);
  bool ok = false;
  std::vector<uint8_t> log = lib.Log(node, type, &ok);
  return ok ? log : std::vector<uint8_t>{};
}

}  // namespace support
