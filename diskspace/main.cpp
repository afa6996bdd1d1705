/*
 * Hands the command line to RunTarnwick and returns its exit code.
 */
#include "diskspace/program.h"

int main(int argc, char** argv) { return RunTarnwick(argc, argv); }
