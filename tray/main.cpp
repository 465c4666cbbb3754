#include "tray/tray_program.h"

int main(int argc, char** argv) {
    return pellux::runTrayProgram(argc, argv);
}
