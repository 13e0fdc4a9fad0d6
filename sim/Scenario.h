// Scenarios: JSON descriptions of a library (nlohmann-json). A scenario is
// applied on top of the built-in default (sim/scenarios/default.json): objects
// merge key by key, arrays replace the default's. Every key is listed in
// sim/README.md; an unknown key is an error, so typos do not pass silently.
#pragma once

#include <string>

#include "sim/Faults.h"
#include "sim/Model.h"

namespace q470sim {

/// The built-in default scenario (the text of sim/scenarios/default.json).
const std::string& DefaultScenarioText();

/// Builds the configuration and faults from scenario text (empty: the
/// default alone). False with err set (naming the key) on bad input.
bool LoadScenario(const std::string& text, LibraryConfig* cfg, Faults* faults, std::string* err);

/// Reads a scenario file and loads it.
bool LoadScenarioFile(const std::string& path, LibraryConfig* cfg, Faults* faults, std::string* err);

}  // namespace q470sim
