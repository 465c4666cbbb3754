/*
 * Runs the built pxcsysui as a child process through `ip netns exec`, inside a new network
 * namespace with only loopback up. Every test needs root and skips without it. SetUp makes the
 * namespace and a temporary tree with bin, home and run. It copies the program, its shared
 * libraries and its .dat files into bin. start launches each copy with HOME and the XDG folders
 * redirected into that tree, the offscreen Qt platform, and the pellux.tray debug category
 * enabled. The tests then read the merged output for log lines such as "running" and "main control
 * request N", and read NEWIP from bin/PXCST.dat. TearDown kills any survivor before it deletes the
 * namespace.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/event_loop.h"
#include "platform/ini.h"

namespace pellux::testing {
namespace {

// One upper bound, 60 s, for every wait on a child process or a condition.
constexpr int kWaitMs = 60000;

// Runs the real program, copied with its components and data files into a temporary folder,
// inside a network namespace of its own with only loopback: its start-up broadcast can never
// reach a real network.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        ASSERT_TRUE(m_dir.isValid());
        // The process id in the name keeps two test runs on one machine from sharing a namespace.
        m_namespace = "pxtest-" + QString::number(getpid());
        if (!run("ip", {"netns", "add", m_namespace}))
            GTEST_SKIP() << "cannot create a network namespace";
        // Set only once creation succeeded, so TearDown never deletes a namespace it did not make.
        m_namespaceMade = true;
        // A new namespace starts with its loopback interface down.
        ASSERT_TRUE(run("ip", {"netns", "exec", m_namespace, "ip", "link", "set", "lo", "up"}));

        QDir root(m_dir.path());
        for (const char* folder : {"bin", "home", "run"})
            ASSERT_TRUE(root.mkpath(folder));
        // Owner-only permissions, as a runtime folder given in XDG_RUNTIME_DIR is expected to
        // have.
        QFile::setPermissions(root.filePath("run"), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
        // PELLUX_BIN_DIR comes from the build.
        QDir built(PELLUX_BIN_DIR);
        for (const QString& name :
             built.entryList({"pxcsysui", "*.so", "*.dat"}, QDir::Files | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::copy(built.filePath(name), root.filePath("bin/" + name)));
    }

    void TearDown() override {
        // Survivors are killed first, because the namespace they run in is deleted right after.
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kWaitMs);
            }
        }
        if (m_namespaceMade)
            run("ip", {"netns", "del", m_namespace});
    }

    static bool run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        // A timeout, a crash or a non-zero exit code all count as failure.
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QProcess& start(const QStringList& arguments) {
        // Held through unique_ptr, so the returned reference stays valid as m_processes grows.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_dir.path();
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/home/.config");
        env.insert("XDG_DATA_HOME", root + "/home/.local/share");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        // Lets the program run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The tests wait on lines from this debug category.
        env.insert("QT_LOGGING_RULES", "pellux.tray.debug=true");
        process->setProcessEnvironment(env);
        // Merges stderr into the channel, since Qt's log output goes there.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // ip is the process started; the program and its arguments come after the namespace name.
        QStringList all = {"netns", "exec", m_namespace, root + "/bin/pxcsysui"};
        all += arguments;
        process->start("ip", all);
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Output is kept per process, since reading it empties the channel.
    QString output(QProcess& process) {
        // Appends whatever arrived since the last read, so the text grows across calls.
        m_output[&process] += QString::fromUtf8(process.readAll());
        return m_output[&process];
    }

    bool waitForOutput(QProcess& process, const QString& text, int times = 1) {
        // times counts repeats of the text, so a line seen once already can be waited for a second
        // time.
        return platform::runUntil([&] { return output(process).count(text) >= times; }, kWaitMs);
    }

    bool waitForEnd(QProcess& process) {
        // A process that was killed or crashed does not count as ended normally.
        return platform::runUntil([&] { return process.state() == QProcess::NotRunning; },
                                  kWaitMs) &&
               process.exitStatus() == QProcess::NormalExit;
    }

    std::string newIp() const {
        return platform::readProfileString(m_dir.path().toStdString() + "/bin/PXCST.dat",
                                           "RemoteMode", "NEWIP", "<absent>");
    }

    QTemporaryDir m_dir;
    QString m_namespace;
    bool m_namespaceMade = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::map<QProcess*, QString> m_output;
};

TEST_F(ProcessTest, SecondStartOnlyBringsUpTheRunningCopy) {
    QProcess& first = start({});
    // "running" marks that the first copy has taken the instance name, so the second start finds
    // it.
    ASSERT_TRUE(waitForOutput(first, "running")) << output(first).toStdString();

    // A command line that alone would store an address and end is not even looked at.
    QProcess& second = start({"/REMOTE", "/ADDSCANNER", "/IP=\"10.9.8.7\""});
    ASSERT_TRUE(waitForEnd(second));
    EXPECT_EQ(second.exitCode(), 0);
    // The first copy logs the command that the second start handed over.
    EXPECT_TRUE(waitForOutput(first, "command 32774 from another start"));
    // Two request 1 lines: one from the first copy's own plain start and one after the handed-over
    // command.
    EXPECT_TRUE(waitForOutput(first, "main control request 1", 2)) << output(first).toStdString();
    EXPECT_FALSE(output(second).contains("main control request"));
    EXPECT_EQ(newIp(), "");

    // SIGTERM ends it the way Exit does: the main control shuts everything down.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(waitForEnd(first));
    EXPECT_EQ(first.exitCode(), 0) << output(first).toStdString();
    EXPECT_TRUE(output(first).contains("main control request 7"));
}

TEST_F(ProcessTest, RemoteStartLeavesTheAddressForTheNextStart) {
    // Lower-case switches with a quoted address.
    QProcess& remote = start({"/remote", "/addscanner", "/ip=\"10.9.8.7\""});
    ASSERT_TRUE(waitForEnd(remote));
    EXPECT_EQ(remote.exitCode(), 0) << output(remote).toStdString();
    EXPECT_TRUE(output(remote).contains("main control request 7"));
    EXPECT_EQ(newIp(), "10.9.8.7");

    QProcess& next = start({"/HIDEUI"});
    ASSERT_TRUE(waitForOutput(next, "running")) << output(next).toStdString();
    // The next start delivers the stored address even with /HIDEUI.
    EXPECT_TRUE(output(next).contains("add device at 10.9.8.7"));
    EXPECT_EQ(newIp(), "");

    ::kill(pid_t(next.processId()), SIGINT);
    ASSERT_TRUE(waitForEnd(next));
    EXPECT_EQ(next.exitCode(), 0) << output(next).toStdString();
    EXPECT_TRUE(output(next).contains("main control request 7"));
}

// The wizard that the command line opens runs a modal loop of its own; SIGTERM still ends the
// program with its usual shutdown.
TEST_F(ProcessTest, SigtermEndsTheProgramWhileTheWizardIsOpen) {
    // /HIDEUI leaves out request 1, so request 5 is the wizard the address opens.
    QProcess& program = start({"/HIDEUI", "/ADDSCANNER", "/IP=10.9.8.7"});
    ASSERT_TRUE(waitForOutput(program, "running")) << output(program).toStdString();
    ASSERT_TRUE(waitForOutput(program, "main control request 5")) << output(program).toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(waitForEnd(program)) << output(program).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output(program).toStdString();
    EXPECT_TRUE(output(program).contains("main control request 7"));
}

}  // namespace
}  // namespace pellux::testing
