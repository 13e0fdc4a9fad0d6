#include "app/MurPxCommands.h"
#include "app/workflows/ErrorLogWorkflow.h"

// Each workflow module adds its handlers here, one line per module, e.g.
//   RegisterLogCollection(catalogue);
// Commands without a handler tell the engineer their procedure is not
// available in this build.
void RegisterWorkflows(CMurPxCommandCatalogue& catalogue) {
  catalogue.SetHandler(kCmdViewErrorLog, &RunViewErrorLog);
}
