// pelix-format: formats a log image at hand into the files a service engineer
// reads, with the same request and formatter the debug control runs for its
// clients, in-process and without a port.
#include "platform/File.h"
#include "tools/pelix-format/FormatMain.h"

int main(int argc, char** argv) {
  // Ended by a signal, the program takes its unfinished files with it.
  plat::RemoveTemporaryFilesOnSignals();
  return RunPelixFormat(argc, argv, "pelix-format");
}
