/*
 * Starts programs through a replaceable Launcher, opens files with xdg-open and splits a
 * command-line string into arguments. launcher() returns the Launcher last given to setLauncher,
 * or a ProcessLauncher that lives for the whole process when none is set. setLauncher only stores
 * the pointer, and passing nullptr brings back the default.
 */
#include "launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "log.h"

namespace platform {

namespace {

class ProcessLauncher : public Launcher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments) override {
        QStringList args;
        for (const auto& a : arguments)
            args << QString::fromLocal8Bit(a.c_str());
        // startDetached runs the program outside this process's children, so nothing here waits
        // for it or reaps it.
        bool ok = QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), args);
        if (!ok)
            debugf(LogCategory::Entity, "cannot start %s", program.c_str());
        return ok;
    }
};

Launcher*& current() {
    static Launcher* l = nullptr;
    return l;
}

}  // namespace

Launcher& launcher() {
    static ProcessLauncher processLauncher;
    return current() ? *current() : processLauncher;
}

void setLauncher(Launcher* l) {
    current() = l;
}

bool openWithAssociation(const std::string& path) {
    return launcher().start("xdg-open", {path});
}

// Splits the text by the Windows command-line rules: blanks separate arguments, double quotes
// group them, and backslashes escape only before a quote.
std::vector<std::string> splitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool haveArg = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            size_t slashes = 0;
            while (i < text.size() && text[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                // Before a quote, backslash pairs each give one backslash, and an odd one left
                // over makes the quote literal: a\\\"b gives a\"b. With an even count, the quote
                // toggles quoting.
                current.append(slashes / 2, '\\');
                if (slashes % 2) {
                    current += '"';
                    ++i;
                }
            } else {
                // Backslashes not followed by a quote are kept as they are, so c:\x stays c:\x.
                current.append(slashes, '\\');
            }
            haveArg = true;
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote stands for one quote character.
            if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            inQuotes = !inQuotes;
            haveArg = true;
            ++i;
            continue;
        }
        // haveArg lets a quoted empty string ("") become an empty argument, while runs of blanks
        // add none.
        if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveArg)
                args.push_back(current);
            current.clear();
            haveArg = false;
            ++i;
            continue;
        }
        current += c;
        haveArg = true;
        ++i;
    }
    if (haveArg)
        args.push_back(current);
    return args;
}

}  // namespace platform
