#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pellux {
class IComponent;
}

namespace platform {

// Creates components from their libraries in the executable's directory. Each library
// exports extern "C" pellux::IComponent* pelluxCreateComponent().
using ComponentFactory = std::function<pellux::IComponent*()>;

struct CreateResult {
    pellux::IComponent* component = nullptr;
    int32_t result = 0;  // HRESULT
    std::string error;   // what went wrong, for the debug output
};

CreateResult createComponent(const std::string& libraryFile);

// In-process factories take precedence over libraries; a factory returning null reports a
// component that cannot be created.
void registerFactory(const std::string& libraryFile, ComponentFactory factory);
void clearFactories();

}  // namespace platform
