/*
 * Hands the command line to cMain and returns its status.
 */
#include "programs/cmain.h"

int main(int argc, char* argv[]) {
    cMain app;
    return app.start(argc, argv);
}
