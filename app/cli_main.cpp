// Entry point of the console-only rvsetup, for machines without a desktop:
// the program's start-up steps and console commands on the terminal, built
// without any window library.
#include "app/text_host.h"

int main(int argc, char** argv) { return RunWithoutDisplay(argc, argv); }
