// "View Error Log": the error-log viewer over the main window. It needs no
// library connection and changes nothing in the document; its file picker
// opens on the logs folder.
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"

Outcome RunViewErrorLog(CMurPxWorkflowContext& ctx) {
  const std::optional<QString> shown = ctx.Ask(ViewErrorLogRequest{ctx.Settings().logsFolder});
  return shown ? Outcome::Completed : Outcome::Cancelled;
}
