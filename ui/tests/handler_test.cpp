/*
 * Tests the component-level handler. It owns a hidden frame and a document, ignores requests until
 * Initialize, and passes each fired event to every advised sink until that sink is unadvised. The
 * handler can also be created by library name through the platform loader.
 */
#include "ui/handler.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "common/requests.h"
#include "platform/loader.h"
#include "ui/device_list_view.h"
#include "ui/device_window.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

// Records the id and integer argument of each event and reports success.
struct Sink final : IClientUIEvents {
    std::vector<std::pair<int32_t, uint32_t>> events;
    HRESULT UIEventService(int32_t nID, uint32_t dwIP) override {
        events.emplace_back(nID, dwIP);
        return S_OK;
    }
};

TEST(ClientUIHandlerTest, RequestsWaitForInitializeAndEventsReachEverySink) {
    ClientUIHandler handler;
    ASSERT_NE(handler.frame(), nullptr);
    EXPECT_FALSE(handler.frame()->isVisible()) << "hidden until asked";
    DeviceRecord d = testing::makeDevice(0, "Dev", 0x0A000001);
    EXPECT_EQ(handler.RequestUIService(id(UIRequest::AppendDevice), nullptr, uintptr_t(&d)), S_OK);
    // The request still returns S_OK even though it is ignored.
    EXPECT_EQ(handler.document().deviceCount(), 0) << "ignored before Initialize";

    EXPECT_EQ(handler.Initialize(), S_OK);
    Sink a, b;
    uint32_t ca = 0, cb = 0;
    // Each Advise returns a cookie in its second argument; Unadvise takes that cookie back.
    ASSERT_EQ(handler.Advise(&a, &ca), S_OK);
    ASSERT_EQ(handler.Advise(&b, &cb), S_OK);
    handler.RequestUIService(id(UIRequest::AppendDevice), nullptr, uintptr_t(&d));
    EXPECT_EQ(handler.frame()->view()->list()->count(), 2);

    handler.document().fireEvent(UIEvent::RefreshRequested);
    EXPECT_EQ(a.events, (std::vector<std::pair<int32_t, uint32_t>>{{8, 0}}));
    EXPECT_EQ(b.events, a.events);
    handler.Unadvise(ca);
    handler.document().fireEvent(UIEvent::TerminateScan, 0x0A000001);
    // After a is unadvised, only b receives the terminate event.
    EXPECT_EQ(a.events.size(), 1u);
    EXPECT_EQ(b.events.size(), 2u);

    handler.RequestUIService(id(UIRequest::ShowMainWindow), nullptr, 0);
    EXPECT_TRUE(handler.frame()->isVisible());
    handler.RequestUIService(id(UIRequest::HideMainWindow), nullptr, 0);
    EXPECT_FALSE(handler.frame()->isVisible());
}

TEST(ClientUIHandlerTest, LibraryFactoryCreatesTheComponent) {
    // The caller owns the created component and deletes it at the end.
    platform::CreateResult created = platform::createComponent(kClientUILibrary);
    ASSERT_NE(created.component, nullptr) << created.error;
    auto* ui = dynamic_cast<IClientUIHandler*>(created.component);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Initialize(), S_OK);
    int32_t left = 0;
    DeviceRecord out;
    // Popping from the empty added-device queue sets left to -1 and still returns S_OK.
    EXPECT_EQ(ui->RequestUIService(id(UIRequest::PopAddedDevice), &left, uintptr_t(&out)), S_OK);
    EXPECT_EQ(left, -1);
    delete created.component;
}

}  // namespace
}  // namespace pellux
