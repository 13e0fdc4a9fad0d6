// "View Error Log": the error-log viewer over the main window. It needs no
// library connection and changes nothing in the document.
#pragma once

class CMurPxDoc;

/// Opens the viewer on a log file the engineer picks (the picker starts in
/// the logs folder) and returns when it is closed. GUI thread.
void RunViewErrorLog(CMurPxDoc& doc);
