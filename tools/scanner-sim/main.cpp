// scanner-sim: a simulated network scanner, the peer of Pellux's tests, benchmarks and demo.

#include <cstdio>

#include "config.h"
#include "simulator.h"

int main(int argc, char** argv) {
    sim::Config config;
    bool help = false;
    if (!sim::parseCommandLine(argc, argv, &config, &help))
        return 2;
    if (help) {
        sim::printHelp();
        return 0;
    }
    sim::Simulator simulator(config);
    if (!simulator.open())
        return 1;
    return simulator.run();
}
