/*
 * Tests how the main controller starts, routes requests and shuts down, using fake protocol,
 * entity and UI components registered with the platform loader's factory table. Each fake appends
 * "tag:call" entries to the shared g_calls log, so one vector records the order across all three
 * components. SetUp empties the log and TearDown drops every registered factory, so each test
 * installs its own fakes before it constructs a MainCtrlHandler. Behaviour values script each
 * fake's failures, and the tests compare the log against exact expected sequences. The last test
 * loads the real libraries, and it runs only when an environment variable marks an isolated
 * network.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/connection_point.h"
#include "common/interfaces.h"
#include "common/requests.h"
#include "mainctrl/handler.h"
#include "mainctrl/messages.h"
#include "platform/loader.h"
#include "platform/message_window.h"

namespace pellux {
namespace {

// What the fakes were asked, in order, across all three components.
std::vector<std::string> g_calls;

// Script for one fake: whether its factory yields an object, whether that object lacks the handler
// interface, and the results Initialize and Advise return.
struct Behaviour {
    bool create = true;
    bool wrongInterface = false;
    HRESULT initialize = S_OK;
    HRESULT advise = S_OK;
    int32_t count = 0;  // preference and device counts the entity reports
};

// Implements the lifecycle calls shared by all three handler interfaces; every call is logged as
// m_tag plus the method name before it does anything else.
template <typename Handler, typename Sink>
class FakeBase : public Handler {
public:
    FakeBase(const char* tag, Behaviour b) : m_tag(tag), m_b(b) {}
    HRESULT Initialize() override {
        g_calls.push_back(m_tag + ":Initialize");
        // Runs before Advise, so anything fired here goes to a connection point that has no sink
        // yet.
        fireFromInitialize();
        return m_b.initialize;
    }
    HRESULT Advise(Sink* sink, uint32_t* cookie) override {
        g_calls.push_back(m_tag + ":Advise");
        // A failed Advise returns before touching m_sinks, so no sink is registered.
        if (failed(m_b.advise))
            return m_b.advise;
        return m_sinks.advise(sink, cookie);
    }
    HRESULT Unadvise(uint32_t cookie) override {
        g_calls.push_back(m_tag + ":Unadvise");
        return m_sinks.unadvise(cookie);
    }
    virtual void fireFromInitialize() {}

protected:
    // Logs "tag:ID" followed by any detail; for example, entity ID 2 with index 1 becomes
    // "E:2[1]".
    void record(int32_t nID, const std::string& extra = "") {
        g_calls.push_back(m_tag + ":" + std::to_string(nID) + extra);
    }
    std::string m_tag;
    Behaviour m_b;
    ConnectionPoint<Sink> m_sinks;
};

class FakeProtocol : public FakeBase<IProtocolHandler, IProtocolEvents> {
public:
    using FakeBase::FakeBase;
    HRESULT RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t, int32_t*) override {
        // The IP argument is logged in parentheses, so a request 18 with a zero address reads
        // "P:18(0)".
        record(nID, "(" + std::to_string(dwIP) + ")");
        return S_OK;
    }
    // Events fired before the sink is connected must not arrive.
    void fireFromInitialize() override {
        m_sinks.fire([](IProtocolEvents* s) { s->ProtocolEventService(5, 1); });
    }
};

class FakeEntity : public FakeBase<IEntityHandler, IEntityEvents> {
public:
    using FakeBase::FakeBase;
    // IDs 1 and 3 report m_b.count through pnRsvd. IDs 2 and 4 read an index from pnRsvd, log it
    // in brackets and store it in the record at dwpData, which lets the UI fake show which record
    // it was handed.
    HRESULT RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override {
        std::string extra;
        if ((nID == 2 || nID == 4) && pnRsvd)
            extra = "[" + std::to_string(*pnRsvd) + "]";
        record(nID, extra);
        if ((nID == 1 || nID == 3) && pnRsvd)
            *pnRsvd = m_b.count;
        if (nID == 4 && dwpData)
            reinterpret_cast<DeviceRecord*>(dwpData)->index = *pnRsvd;
        if (nID == 2 && dwpData)
            reinterpret_cast<PreferenceRecord*>(dwpData)->index = *pnRsvd;
        return S_OK;
    }
    // Lets a test push an entity event into whatever sink the handler advised.
    void fireEntityEvent(int32_t nID) {
        m_sinks.fire([nID](IEntityEvents* s) { s->EntityEventService(nID, 0); });
    }
};

class FakeUI : public FakeBase<IClientUIHandler, IClientUIEvents> {
public:
    using FakeBase::FakeBase;
    // Logs the index found in the record passed for IDs 2 and 4. For ID 25 it logs the C string at
    // dwpData and the reserved value, or -99 when pnRsvd is null.
    HRESULT RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override {
        std::string extra;
        if (nID == 2 && dwpData)
            extra = "[" + std::to_string(reinterpret_cast<PreferenceRecord*>(dwpData)->index) + "]";
        if (nID == 4 && dwpData)
            extra = "[" + std::to_string(reinterpret_cast<DeviceRecord*>(dwpData)->index) + "]";
        if (nID == 25) {
            // ID 25 requires dwpData to point at a NUL-terminated string.
            extra = "[" + std::string(reinterpret_cast<const char*>(dwpData)) + "," +
                    std::to_string(pnRsvd ? *pnRsvd : -99) + "]";
        }
        record(nID, extra);
        return S_OK;
    }
};

// A component that implements none of the handler interfaces, used to make the handler's interface
// check fail.
struct Other : IComponent {};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Clearing the factories keeps one test's fakes from being created by the next.
    void TearDown() override { platform::clearFactories(); }

    template <typename Fake>
    void install(const char* library, const char* tag, Behaviour b, Fake** out = nullptr) {
        platform::registerFactory(library, [=]() -> IComponent* {
            if (!b.create)
                return nullptr;
            if (b.wrongInterface)
                return new Other();
            auto* fake = new Fake(tag, b);
            if (out)
                *out = fake;
            return fake;
        });
    }
    void installAll(Behaviour p = {}, Behaviour e = {}, Behaviour u = {}) {
        install<FakeProtocol>(kProtocolLibrary, "P", p);
        install<FakeEntity>(kEntityLibrary, "E", e, &m_entity);
        install<FakeUI>(kClientUILibrary, "U", u);
    }
    FakeEntity* m_entity = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(StartupTest, StartsLoadsAndShutsDownInOrder) {
    Behaviour entity;
    entity.count = 2;
    installAll({}, entity, {});
    MainCtrlHandler handler;
    EXPECT_EQ(handler.Initialize(), S_OK);
    // Expected order: each component is initialized and then advised (protocol, entity, UI). Next,
    // each preference and then each device is read from the entity and passed to the UI index by
    // index. With count 2 this gives 2[0], 2[1], 4[0] and 4[1]. Finally the scheduler rereads the
    // devices, issues one request 18 per device and then issues request 5.
    EXPECT_EQ(g_calls,
              (Calls{"P:Initialize", "P:Advise", "E:Initialize", "E:Advise", "U:Initialize",
                     "U:Advise", "E:1", "U:1", "E:2[0]", "U:2[0]", "E:2[1]", "U:2[1]", "E:3", "U:3",
                     "E:4[0]", "U:4[0]", "E:4[1]", "U:4[1]",
                     // the scheduler reads the devices and polls each one
                     "E:3", "E:4[0]", "E:4[1]", "P:18(0)", "P:18(0)", "P:5(0)"}));
    g_calls.clear();
    // Request 7 shuts down. Each device is unsubscribed with a request 4, then the UI, the
    // protocol and the entity are stopped, each with its own closing request before Unadvise.
    handler.RequestMainCtrlService(7, nullptr, 0);
    // The scheduler unsubscribes every device first, then the components shut down.
    EXPECT_EQ(g_calls, (Calls{"P:4(0)", "P:4(0)", "U:26", "U:Unadvise", "P:32(0)", "P:Unadvise",
                              "E:20", "E:Unadvise"}));
    g_calls.clear();
    // A second shutdown and a request after shutdown must reach no fake.
    handler.RequestMainCtrlService(7, nullptr, 0);
    handler.RequestMainCtrlService(1, nullptr, 0);
    EXPECT_TRUE(g_calls.empty());
}

// One start that should fail, named for SCOPED_TRACE, with the log expected from Initialize alone.
struct FailureCase {
    const char* name;
    Behaviour p, e, u;
    Calls expected;
};

TEST_F(StartupTest, EveryFailurePathShutsDownWhatStarted) {
    Behaviour noCreate;
    noCreate.create = false;
    Behaviour badInit;
    badInit.initialize = E_FAIL;
    Behaviour badAdvise;
    badAdvise.advise = E_FAIL;
    Behaviour wrong;
    wrong.wrongInterface = true;
    Behaviour falseInit;
    falseInit.initialize = S_FALSE;  // success other than S_OK does not matter
    // In these expectations a component whose own Initialize or Advise failed receives no closing
    // call. Components that did start are stopped protocol first, then entity.
    const FailureCase cases[] = {
        {"protocol missing", noCreate, {}, {}, {}},
        {"protocol init fails", badInit, {}, {}, {"P:Initialize"}},
        {"protocol advise fails", badAdvise, {}, {}, {"P:Initialize", "P:Advise"}},
        {"entity missing", {}, noCreate, {}, {"P:Initialize", "P:Advise", "P:32(0)", "P:Unadvise"}},
        {"entity wrong interface",
         {},
         wrong,
         {},
         {"P:Initialize", "P:Advise", "P:32(0)", "P:Unadvise"}},
        {"entity init fails",
         {},
         badInit,
         {},
         {"P:Initialize", "P:Advise", "E:Initialize", "P:32(0)", "P:Unadvise"}},
        {"ui missing",
         {},
         {},
         noCreate,
         {"P:Initialize", "P:Advise", "E:Initialize", "E:Advise", "P:32(0)", "P:Unadvise", "E:20",
          "E:Unadvise"}},
        {"ui advise fails",
         {},
         {},
         badAdvise,
         {"P:Initialize", "P:Advise", "E:Initialize", "E:Advise", "U:Initialize", "U:Advise",
          "P:32(0)", "P:Unadvise", "E:20", "E:Unadvise"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // Factories are reset for each case because installAll registers all three libraries
        // again.
        platform::clearFactories();
        installAll(c.p, c.e, c.u);
        MainCtrlHandler handler;
        // Every failed start reports S_FALSE, and no manager window may remain afterwards.
        EXPECT_EQ(handler.Initialize(), S_FALSE);
        EXPECT_EQ(g_calls, c.expected);
        EXPECT_FALSE(handler.manager().windowExists());
        // Nothing is shut down twice, and requests find no component.
        g_calls.clear();
        // 77 is a sentinel: request 6 must not write through the pointer when no entity is
        // running.
        int32_t count = 77;
        handler.RequestMainCtrlService(6, &count, 0);
        handler.RequestMainCtrlService(7, nullptr, 0);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(count, 77);
    }

    g_calls.clear();
    platform::clearFactories();
    // A protocol Initialize that returns S_FALSE still counts as success, so the whole start
    // returns S_OK.
    installAll(falseInit, {}, {});
    MainCtrlHandler handler;
    EXPECT_EQ(handler.Initialize(), S_OK);
}

// Without Initialize, request 6 must neither call a fake nor overwrite the count.
TEST_F(StartupTest, RequestsBeforeStartLeaveTheValueAlone) {
    installAll();
    MainCtrlHandler handler;
    int32_t count = 42;
    handler.RequestMainCtrlService(6, &count, 0);
    EXPECT_EQ(count, 42);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(StartupTest, RequestsReachTheirComponents) {
    Behaviour entity;
    entity.count = 3;
    installAll({}, entity, {});
    MainCtrlHandler handler;
    ASSERT_EQ(handler.Initialize(), S_OK);
    g_calls.clear();
    // -5 is replaced by the entity's device count of 3 through request 6.
    int32_t count = -5;
    char address[] = "10.1.2.3";
    int32_t reserved = 9;
    handler.RequestMainCtrlService(1, nullptr, 0);
    handler.RequestMainCtrlService(2, nullptr, 0);
    handler.RequestMainCtrlService(3, nullptr, 0);
    handler.RequestMainCtrlService(4, nullptr, 0);
    // The reserved value and the address string's pointer must reach the UI unchanged as its ID 25
    // arguments.
    handler.RequestMainCtrlService(5, &reserved, uintptr_t(address));
    handler.RequestMainCtrlService(6, &count, 0);
    handler.RequestMainCtrlService(99, &count, 0);
    // Main IDs 1 to 5 map to UI IDs 9, 10, 11, 24 and 25, and ID 6 asks the entity for its count
    // (ID 3). ID 99 reaches no component.
    EXPECT_EQ(g_calls, (Calls{"U:9", "U:10", "U:11", "U:24", "U:25[10.1.2.3,9]", "E:3"}));
    EXPECT_EQ(count, 3);
    // Entity events of any ID change nothing.
    g_calls.clear();
    // m_entity was set by install when the handler's start created the entity fake.
    m_entity->fireEntityEvent(1);
    m_entity->fireEntityEvent(99);
    EXPECT_TRUE(g_calls.empty());
    // Shut down before the handler goes out of scope.
    handler.RequestMainCtrlService(7, nullptr, 0);
}

// The window is looked up right after construction, with no Initialize call.
TEST_F(StartupTest, ManagerWindowHasItsTitle) {
    installAll();
    MainCtrlHandler handler;
    EXPECT_NE(platform::MessageWindow::find(kMainCtrlWindowTitle), nullptr);
}

// Loads the three real component libraries from build/bin. It starts the real protocol, which
// searches the network, so it runs only inside an isolated network namespace (see CMake).
TEST(RealComponents, StartAndShutDown) {
    // The real protocol searches the network, so without this variable the test is skipped.
    if (std::getenv("PELLUX_ISOLATED_NETWORK") == nullptr)
        GTEST_SKIP() << "runs only in an isolated network namespace";
    platform::clearFactories();
    // With the fake factories cleared, the loader creates the main controller from its real
    // library.
    platform::CreateResult created = platform::createComponent(kMainCtrlLibrary);
    // dynamic_cast checks that the loaded object implements the main controller interface;
    // created.error explains a failed load.
    auto* mainCtrl = dynamic_cast<IMainCtrlHandler*>(created.component);
    ASSERT_NE(mainCtrl, nullptr) << created.error;
    EXPECT_EQ(mainCtrl->Initialize(), S_OK);
    int32_t count = -1;
    mainCtrl->RequestMainCtrlService(6, &count, 0);
    // An isolated network may hold no devices, so only a nonnegative count is required.
    EXPECT_GE(count, 0);
    mainCtrl->RequestMainCtrlService(7, nullptr, 0);
    delete created.component;
}

}  // namespace
}  // namespace pellux
