#include "loader.h"

#include <dlfcn.h>

#include <map>

#include "../common/interfaces.h"
#include "paths.h"

namespace platform {

namespace {
std::map<std::string, ComponentFactory>& factories() {
    static std::map<std::string, ComponentFactory> map;
    return map;
}
}  // namespace

void registerFactory(const std::string& libraryFile, ComponentFactory factory) {
    factories()[libraryFile] = std::move(factory);
}

void clearFactories() {
    factories().clear();
}

CreateResult createComponent(const std::string& libraryFile) {
    CreateResult result;
    auto it = factories().find(libraryFile);
    if (it != factories().end()) {
        result.component = it->second();
        if (!result.component) {
            result.result = pellux::REGDB_E_CLASSNOTREG;
            result.error = "Class not registered";
        }
        return result;
    }
    const std::string path = executableDir() + "/" + libraryFile;
    // Libraries stay loaded for the life of the process, as in-process servers do.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.result = pellux::REGDB_E_CLASSNOTREG;
        const char* error = dlerror();
        result.error = error ? error : "cannot load " + path;
        return result;
    }
    using Factory = pellux::IComponent* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(handle, pellux::kFactorySymbolName));
    if (!factory) {
        result.result = pellux::REGDB_E_CLASSNOTREG;
        result.error = "no factory in " + path;
        return result;
    }
    result.component = factory();
    if (!result.component) {
        result.result = pellux::E_OUTOFMEMORY;
        result.error = "factory of " + path + " created nothing";
    }
    return result;
}

}  // namespace platform
