#pragma once

namespace pellux {

// The whole tray program: start-up, command line, message loop and end. Returns the exit
// code.
int runTrayProgram(int& argc, char** argv);

}  // namespace pellux
