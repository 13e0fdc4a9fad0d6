// The formatter's command line, shared by pelix-format and "pelix-cli format":
// the same options, output and exit status under either name.
#pragma once

/// Runs the formatter on argv[1..argc-1] (argv[0] is not read); messages
/// begin with program. 0 on success, 1 when formatting failed, 2 for a
/// command line it does not accept.
int RunPelixFormat(int argc, char** argv, const char* program);
