#pragma once

#include <string>

namespace platform {

// A shared library opened at the moment of use, its symbols bound at once and kept to itself.
// It closes with the object unless kept loaded for the rest of the process.
class SharedLibrary {
public:
    // A path with a slash opens that file; a bare name is searched as the system searches
    // libraries. On failure the object is empty and error() says why.
    static SharedLibrary open(const std::string& path);

    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }

    // The exported function of that name, or null.
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }
    // Leaves the library loaded after this object is gone.
    void keepLoaded() { m_kept = true; }

private:
    void* symbol(const char* name) const;
    void close();

    void* m_handle = nullptr;
    bool m_kept = false;
    std::string m_error;
};

}  // namespace platform
