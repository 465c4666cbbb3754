#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include "common/interfaces.h"
#include "tray/tray_frame.h"

namespace pellux::testing {

// What the fake main control saw and will answer.
struct FakeMainCtrlState {
    struct Call {
        int32_t nID;
        std::string address;  // request 5's text
    };
    std::vector<Call> calls;
    HRESULT initializeResult = S_OK;
    HRESULT adviseResult = S_OK;
    HRESULT requestResult = S_OK;
    int32_t deviceCount = 2;
    IMainCtrlEvents* sink = nullptr;
    bool unadvised = false;
    // Called at request 7, to look at what the tray did before it.
    std::function<void()> onShutdown;

    std::vector<int32_t> ids() const;
};

class FakeMainCtrl : public IMainCtrlHandler {
public:
    explicit FakeMainCtrl(std::shared_ptr<FakeMainCtrlState> state) : m_state(std::move(state)) {}
    HRESULT RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override { return m_state->initializeResult; }
    HRESULT Advise(IMainCtrlEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

private:
    std::shared_ptr<FakeMainCtrlState> m_state;
};

// A frame with a fake main control, its data file and autostart entry in a temporary folder.
class TrayFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CSTMainFrame> makeFrame(bool trayAvailable = true);
    // Creates a frame and forgets the requests of its creation.
    std::unique_ptr<CSTMainFrame> createdFrame(bool trayAvailable = true);

    std::string binDir() const;
    std::string dataFile() const { return binDir() + "/PXCST.dat"; }
    std::string entryPath() const;
    void writeDataFile(const std::string& content) const;
    std::string newIp() const;
    // Whether a debug output line contained the text.
    bool debugSaw(const std::string& line) const;

    static constexpr const char* kExecutable = "/opt/pellux/pxcsysui";

    QTemporaryDir m_dir;
    std::shared_ptr<FakeMainCtrlState> m_main = std::make_shared<FakeMainCtrlState>();
    std::vector<std::string> m_debug;
    int m_quits = 0;
    // XDG_CONFIG_HOME points into the temporary folder during a test.
    QByteArray m_savedConfigHome;
    bool m_hadConfigHome = false;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace pellux::testing
