/*
 * Hands the command line to RunAppTests and returns its result as the exit code.
 */
#include "tests/support/AppTestMain.h"

int main(int argc, char** argv)
{
    return RunAppTests(argc, argv);
}
