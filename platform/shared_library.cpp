/*
 * Wraps dlopen, dlsym and dlclose. open binds every symbol at once and keeps them out of the
 * global namespace, and a failed open leaves an empty object holding the loader's message. A move
 * hands the handle over and nulls the source, so only the holder closes it, and not at all once
 * keepLoaded was called.
 */
#include "shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary SharedLibrary::open(const std::string& path) {
    SharedLibrary library;
    library.m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.m_handle == nullptr) {
        const char* error = ::dlerror();
        // dlerror can return null, so the path makes the message then.
        library.m_error = error != nullptr ? error : "cannot load " + path;
    }
    return library;
}

SharedLibrary::~SharedLibrary() {
    close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_kept(other.m_kept),
      m_error(std::move(other.m_error)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        // The library this object held is closed before it takes the other's; the self-check keeps
        // a self-move from closing its own handle.
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_kept = other.m_kept;
        m_error = std::move(other.m_error);
    }
    return *this;
}

void SharedLibrary::close() {
    if (m_handle != nullptr && !m_kept)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

}  // namespace platform
