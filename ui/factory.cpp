/*
 * Exports the entry point that creates the handler; returns null if allocation fails.
 */
#include <new>

#include "ui/handler.h"

extern "C" __attribute__((visibility("default"))) pellux::IComponent* pelluxCreateComponent() {
    return new (std::nothrow) pellux::ClientUIHandler();
}
