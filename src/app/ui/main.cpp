/*
 * Hands the arguments to runSolvera and returns its exit status.
 */
#include "program.h"

int main(int argc, char *argv[])
{
    return runSolvera(argc, argv);
}
