/*
 * Starts the UI tests through RunUiTests, whose result becomes the exit status.
 */
#include "tests/support/UiTestMain.h"

int main(int argc, char** argv)
{
    return RunUiTests(argc, argv);
}
