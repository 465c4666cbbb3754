#include <malloc.h>

#include "tray/tray_program.h"

int main(int argc, char** argv) {
    // A scan allocates and frees a record of about 80 KB per data block. With glibc's default
    // trim threshold (128 KB) every free hands the top of the heap back to the system and the
    // next block faults it in again; keeping a few megabytes costs nothing at rest.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    return pellux::runTrayProgram(argc, argv);
}
