/*
 * Passes the process arguments to RunZQ and returns its exit code.
 */
#include "multireplace/program.h"

int main(int argc, char** argv) { return RunZQ(argc, argv); }
