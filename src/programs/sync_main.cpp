/*
 * Runs cSync on the command line, writing to the standard streams.
 */
#include <iostream>

#include "sync/csync.h"

int main(int argc, char* argv[]) {
    cSync sync(std::cout, std::cerr);
    return sync.run(argc, argv);
}
