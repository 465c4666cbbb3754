/*
 * Creates components by library file name. A factory registered in the process wins; otherwise the
 * library beside the executable is opened, kept loaded, and its exported factory symbol is called.
 * Every failure comes back in CreateResult as an HRESULT with text, never as an exception.
 */
#include "loader.h"

#include <map>

#include "../common/interfaces.h"
#include "paths.h"
#include "shared_library.h"

namespace platform {

namespace {
// A function-local static exists from first use, whatever order static objects are initialized in,
// so registerFactory can run from another file's static setup.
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
        // A registered factory is final: if it returns null, the class is reported as not
        // registered, and the library on disk is never tried.
        result.component = it->second();
        if (!result.component) {
            result.result = pellux::REGDB_E_CLASSNOTREG;
            result.error = "Class not registered";
        }
        return result;
    }
    const std::string path = executableDir() + "/" + libraryFile;
    SharedLibrary library = SharedLibrary::open(path);
    if (!library) {
        result.result = pellux::REGDB_E_CLASSNOTREG;
        result.error = library.error();
        return result;
    }
    // Libraries stay loaded for the life of the process, as in-process servers do.
    library.keepLoaded();
    using Factory = pellux::IComponent* (*)();
    auto factory = library.function<Factory>(pellux::kFactorySymbolName);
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
