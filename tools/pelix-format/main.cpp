// pelix-format: formats a log image at hand into the files a service engineer
// reads, with the same request and formatter the debug control runs for its
// clients, in-process and without a port.
#include "tools/pelix-format/FormatMain.h"

int main(int argc, char** argv) { return RunPelixFormat(argc, argv, "pelix-format"); }
