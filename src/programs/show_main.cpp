/*
 * Runs cShow on the command line, writing to the standard streams.
 */
#include <iostream>

#include "show/cshow.h"

int main(int argc, char* argv[]) {
    cShow show(std::cout, std::cerr);
    return show.run(argc, argv);
}
