/*
 * Checks how dataHome, configHome and documentsDir are derived from HOME, the XDG variables and
 * ~/.config/user-dirs.dirs. EnvironmentGuard sets each variable for one case and puts the earlier
 * value back when the case ends. An XDG value counts only when it is absolute; unset, empty,
 * relative or tilde values all give the defaults under HOME.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    // Each name in the map is restored to what it held before this guard first touched it, or
    // unset if it held nothing.
    ~EnvironmentGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first set of a name saves the old value, so a second set in the same guard
        // still restores the value from before the guard, not the one the first set wrote.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied at once because a later setenv may change what getenv's pointer
            // points to.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(PathsTest, RelativeXdgValuesFallBackToTheDefaults) {
    struct Case {
        const char* value;  // nullptr: unset
        const char* data;
        const char* config;
    };
    const Case cases[] = {
        {nullptr, "/home/u/.local/share", "/home/u/.config"},
        {"", "/home/u/.local/share", "/home/u/.config"},
        {"relative/dir", "/home/u/.local/share", "/home/u/.config"},
        {"./here", "/home/u/.local/share", "/home/u/.config"},
        {"~/xdg", "/home/u/.local/share", "/home/u/.config"},
        {"/srv/xdg", "/srv/xdg", "/srv/xdg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EnvironmentGuard env;
        env.set("HOME", "/home/u");
        // Both variables get the same value, so each case checks data and config handling
        // together.
        const auto value = c.value ? std::optional<std::string>(c.value) : std::nullopt;
        env.set("XDG_DATA_HOME", value);
        env.set("XDG_CONFIG_HOME", value);
        EXPECT_EQ(platform::dataHome(), c.data);
        EXPECT_EQ(platform::configHome(), c.config);
    }
}

TEST(PathsTest, DocumentsFolderComesFromTheUserDirsFile) {
    // A real folder on disk is needed because the user-dirs.dirs file is read from HOME's .config
    // folder.
    const std::string home = std::filesystem::temp_directory_path() / "pellux-paths-home";
    std::filesystem::create_directories(home + "/.config");
    struct Case {
        const char* configHome;  // nullptr: unset
        const char* line;        // nullptr: no user-dirs.dirs
        std::string documents;
    };
    const Case cases[] = {
        {nullptr, nullptr, home + "/Documents"},
        {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home + "/Dokumente"},
        {nullptr, "XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
        {nullptr, "XDG_DOCUMENTS_DIR=\"docs\"", home + "/Documents"},
        {nullptr, "XDG_DESKTOP_DIR=\"$HOME/Desk\"", home + "/Documents"},
        // A relative config folder is ignored, so the file in ~/.config still counts.
        {"relative", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", home + "/Papers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(no file)");
        EnvironmentGuard env;
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME",
                c.configHome ? std::optional<std::string>(c.configHome) : std::nullopt);
        const std::string file = home + "/.config/user-dirs.dirs";
        // Removed before every case so that a case without a line does not see the file the
        // previous case wrote; removing a file that does not exist only returns false.
        std::filesystem::remove(file);
        if (c.line)
            std::ofstream(file) << "# written by xdg-user-dirs-update\n" << c.line << "\n";
        // A relative path in the file, such as docs, or a file without XDG_DOCUMENTS_DIR, gives
        // HOME/Documents; $HOME is expanded to HOME.
        EXPECT_EQ(platform::documentsDir(), c.documents);
    }
    std::filesystem::remove_all(home);
}

}  // namespace
