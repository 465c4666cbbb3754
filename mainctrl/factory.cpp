/*
 * Exported creator of the component object; null when allocation fails.
 */
#include <new>

#include "mainctrl/handler.h"

extern "C" __attribute__((visibility("default"))) pellux::IComponent* pelluxCreateComponent() {
    return new (std::nothrow) pellux::MainCtrlHandler();
}
