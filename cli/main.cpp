// orodorev-cli: the scriptable face of the reader. Data to stdout, errors to stderr.

#include "cli/CommandLine.h"

int main(int argc, char** argv) { return orodorev::cli::runCommandLine(argc, argv); }
