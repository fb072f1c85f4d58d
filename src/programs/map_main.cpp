/*
 * Runs cMapTool on the command line, writing to the standard streams.
 */
#include <iostream>

#include "map/cmaptool.h"

int main(int argc, char* argv[]) {
    cMapTool tool(std::cout, std::cerr);
    return tool.run(argc, argv);
}
