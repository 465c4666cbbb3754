/*
 * Test support for the tray frame. `FakeMainCtrl` stands in for the main control. It forwards
 * every request, advise and unadvise into a shared `FakeMainCtrlState`, where the tests script
 * results and read back the recorded calls. `TrayFixture::SetUp` points the executable folder and
 * `XDG_CONFIG_HOME` into a temporary directory, registers a factory that hands out fakes over that
 * same state, and captures debug lines. `TearDown` undoes each of these steps. Frames built by
 * `makeFrame` therefore read data files and write autostart entries only inside the temporary
 * directory.
 */
#include "tray_fixture.h"

#include <fstream>
#include <sstream>

#include <QDir>
#include <QFile>

#include "platform/ini.h"
#include "platform/loader.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace pellux::testing {

// Request IDs in the order they arrived, so a test can compare the whole sequence at once, e.g.
// {1, 4, 3}.
std::vector<int32_t> FakeMainCtrlState::ids() const {
    std::vector<int32_t> result;
    for (const Call& call : calls)
        result.push_back(call.nID);
    return result;
}

// Every request is recorded and answered with the scripted `requestResult`. A few IDs have side
// effects: ID 5 records `dwpData` as a C string, ID 6 writes the scripted device count through
// `pnRsvd`, and ID 7 runs the `onShutdown` hook before the call is recorded.
HRESULT FakeMainCtrl::RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    FakeMainCtrlState::Call call{nID, {}};
    if (nID == 5 && dwpData)
        call.address = reinterpret_cast<const char*>(dwpData);
    if (nID == 6 && pnRsvd)
        *pnRsvd = m_state->deviceCount;
    if (nID == 7 && m_state->onShutdown)
        m_state->onShutdown();
    m_state->calls.push_back(call);
    return m_state->requestResult;
}

// A scripted advise failure returns before the sink is stored, so the frame never receives events.
// On success the cookie is always 1.
HRESULT FakeMainCtrl::Advise(IMainCtrlEvents* sink, uint32_t* cookie) {
    if (failed(m_state->adviseResult))
        return m_state->adviseResult;
    m_state->sink = sink;
    *cookie = 1;
    return S_OK;
}

HRESULT FakeMainCtrl::Unadvise(uint32_t cookie) {
    // Records whether the frame passed back the cookie that `Advise` handed out.
    m_state->unadvised = cookie == 1;
    m_state->sink = nullptr;
    return S_OK;
}

void TrayFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath("bin");
    // Makes `dataFilePath()` resolve to the temporary bin folder, so data files written by tests
    // are the ones the frame reads.
    platform::setExecutableDirForTesting(binDir());
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // Remembers whether the variable existed at all, so `TearDown` can tell an empty value from an
    // unset one.
    m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
    // The lambda captures a copy of the state handle, so every fake the factory creates shares the
    // state this fixture inspects.
    auto state = m_main;
    platform::registerFactory(kMainCtrlLibrary, [state] { return new FakeMainCtrl(state); });
    platform::setDebugCapture(
        [this](platform::LogCategory, const std::string& line) { m_debug.push_back(line); });
}

void TrayFixture::TearDown() {
    platform::setDebugCapture(nullptr);
    platform::clearFactories();
    // The factories and the capture are cleared before the paths are restored, so nothing created
    // after this point reaches the fake.
    platform::setExecutableDirForTesting(PELLUX_BIN_DIR);
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

std::unique_ptr<CSTMainFrame> TrayFixture::makeFrame(bool trayAvailable) {
    CSTMainFrame::Services services{[trayAvailable] { return trayAvailable; },
                                    [this] { ++m_quits; }, Autostart(entryPath(), kExecutable)};
    return std::make_unique<CSTMainFrame>(std::move(services));
}

std::unique_ptr<CSTMainFrame> TrayFixture::createdFrame(bool trayAvailable) {
    auto frame = makeFrame(trayAvailable);
    EXPECT_TRUE(frame->create());
    // Drops the device-count request that `create` makes, so tests see only the calls they cause.
    m_main->calls.clear();
    return frame;
}

std::string TrayFixture::binDir() const {
    return m_dir.path().toStdString() + "/bin";
}

std::string TrayFixture::entryPath() const {
    // Lies under the `config` folder that `SetUp` set as `XDG_CONFIG_HOME`, beneath `autostart`.
    return m_dir.path().toStdString() + "/config/autostart/PXCSysTrayUI_TALIX.desktop";
}

void TrayFixture::writeDataFile(const std::string& content) const {
    writeFile(dataFile(), content);
}

std::string TrayFixture::newIp() const {
    // The `<absent>` default tells a missing key apart from one stored empty.
    return platform::readProfileString(dataFile(), "RemoteMode", "NEWIP", "<absent>");
}

bool TrayFixture::debugSaw(const std::string& line) const {
    // Matches substrings, so a test can check a message without knowing its prefix or the
    // surrounding text.
    for (const std::string& seen : m_debug) {
        if (seen.find(line) != std::string::npos)
            return true;
    }
    return false;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened contributes no characters, giving an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Creates the parent folder first, so tests can write into folders that do not exist yet.
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace pellux::testing
