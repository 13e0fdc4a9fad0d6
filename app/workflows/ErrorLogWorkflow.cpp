/*
 * Builds the error-log viewer from the document's UI, logs folder and dialog parent, and runs it
 * only when it opens.
 */
#include "app/workflows/ErrorLogWorkflow.h"

#include "app/MurPxDoc.h"
#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgViewErrorLog.h"

void RunViewErrorLog(CMurPxDoc& doc) {
  CMurPxDlgViewErrorLog viewer(doc.Ui(), ViewErrorLogValue{doc.Settings().logsFolder}, doc.DialogParent());
  if (viewer.Open()) doc.Ui().Exec(viewer);
}
