/*
 * Besides pointing the environment into the folder, set remembers each variable's value from
 * before the first change, so the destructor can put it back even if a test changes it several
 * times. install and uninstall add and remove small executable scripts in the bin folder, so a
 * lookup along PATH finds or misses a program by name. readFile and writeFile move whole files as
 * raw bytes.
 */
#pragma once

// A private home for one test: HOME, the XDG folders and PATH point into a fresh temporary
// folder, and are restored (and the folder removed) afterwards.

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellux::testing {

class TempEnv {
public:
    TempEnv() {
        // mkdtemp fills in the trailing XXXXXX in place, so it is handed the string's own writable
        // buffer, and that buffer then becomes the root.
        std::string pattern = (std::filesystem::temp_directory_path() / "pellux-entity-XXXXXX");
        m_root = mkdtemp(pattern.data());
        // Each name starts with a slash because it is appended straight to m_root, which has no
        // trailing separator.
        for (const char* dir : {"/home", "/home/Documents", "/data", "/config", "/bin"})
            std::filesystem::create_directories(m_root + dir);
        set("HOME", home());
        set("XDG_DATA_HOME", m_root + "/data");
        set("XDG_CONFIG_HOME", m_root + "/config");
        set("PATH", bin());
    }
    ~TempEnv() {
        // A saved nullopt means the variable did not exist before, so it is removed rather than
        // set to an empty value.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // Copies are refused because each copy would restore the variables and remove the same folder
    // a second time.
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::string& root() const { return m_root; }
    std::string home() const { return m_root + "/home"; }
    std::string documents() const { return m_root + "/home/Documents"; }
    std::string bin() const { return m_root + "/bin"; }
    std::string configFile() const { return m_root + "/data/Ulvar KV Pellux/PXConfig.pxc"; }

    // An executable program of that name in the PATH folder (or another folder).
    std::string install(const std::string& name, const std::string& dir = {}) const {
        // An empty dir means the bin folder, which is the whole of PATH.
        std::string path = (dir.empty() ? bin() : dir) + "/" + name;
        // The unnamed stream writes the shebang line and closes at the end of this statement, so
        // the file is complete before chmod makes it executable.
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    void uninstall(const std::string& name) const { std::filesystem::remove(bin() + "/" + name); }

    void set(const std::string& name, const std::string& value) {
        // Only the first set of a name records the old value. A later set would otherwise save a
        // value this object wrote itself.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::string m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

inline std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream fails at once.
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::vector<char>& bytes) {
    // trunc makes shorter content fully replace a longer file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace pellux::testing
