#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "protocol/tests/lan_fixture.h"

namespace pellux {
namespace {

using test::LanFixture;
using test::scannerAddress;
using test::SimProcess;

std::string shellOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// md5sum, a tool we did not write, over a file.
std::string md5sumFile(const std::string& path) {
    return shellOutput("md5sum " + path).substr(0, 32);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Plays the main control's part in a session: connects on request, answers the client
// preferences, pops every record as it is announced and closes at the end.
class LanSession : public LanFixture {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        char pattern[] = "/tmp/pellux-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::memset(&pref, 0, sizeof pref);
        pref.xResolution = pref.yResolution = 300;
        pref.composition = 64;
        pref.compression = 32;
        std::strcpy(pref.destinations[0], "1Acrobat");
        std::strcpy(pref.destinations[1], "0Scans");
        onEvent = [this](int32_t id, uint32_t ip) { react(id, ip); };
    }
    void TearDown() override {
        LanFixture::TearDown();
        if (!folder.empty())
            test::runCommand({"rm", "-rf", folder});
    }

    void react(int32_t id, uint32_t ip) {
        int32_t count = 0;
        switch (id) {
            case 11: {
                DeviceIdRecord uid{};
                request(ProtocolRequest::PopDeviceId, 0, &uid, &count);
                request(ProtocolRequest::ConnectScanner, ip);
                break;
            }
            case 13: {
                ApplicationNameRecord name{};
                request(ProtocolRequest::PopApplicationName, ip, &name, &count);
                applicationName = std::string(name.text, strnlen(name.text, sizeof name.text));
                request(ProtocolRequest::SendClientPref, ip, &pref);
                break;
            }
            case 12:
                request(ProtocolRequest::SendClientPref, ip, &pref);
                break;
            case 14:
                if (onSessionOpen)
                    onSessionOpen(ip);
                break;
            case 16:
                if (popRecords)
                    request(ProtocolRequest::PopDocumentStart, ip, &documentStart, &count);
                break;
            case 17:
            case 20: {
                PageRecord page{};
                if (popRecords) {
                    request(ProtocolRequest::PopPage, ip, &page, &count);
                    pages.push_back(page);
                }
                if (id == 17)
                    data.emplace_back();
                break;
            }
            case 19: {
                ++scanDataEvents;
                if (!popRecords || holdFirstScanData-- > 0)
                    break;
                auto record = std::make_unique<ScanDataRecord>();
                for (;;) {
                    count = -7;
                    request(ProtocolRequest::PopScanData, ip, record.get(), &count);
                    if (count < 0)
                        break;
                    popCounts.push_back(count);
                    ASSERT_FALSE(data.empty());
                    data.back().insert(data.back().end(), record->data,
                                       record->data + record->length);
                    if (afterPop)
                        afterPop();
                }
                break;
            }
            case 22:
            case 23:
                request(ProtocolRequest::CloseConnection, ip);
                break;
            default:
                break;
        }
    }

    std::vector<int32_t> eventIds() const {
        std::vector<int32_t> ids;
        for (const auto& e : events)
            if (ids.empty() || ids.back() != e.first || e.first != 19)
                ids.push_back(e.first);
        return ids;
    }
    // Runs the event loop until the simulator reports a line starting with prefix.
    std::string scan(SimProcess& sim, const std::string& options, const std::string& until) {
        sim.command("scan save=" + folder + " " + options);
        return sim.waitFor(until, 30000);
    }

    std::string folder;
    ClientPrefBlock pref;
    DocumentStartRecord documentStart{};
    std::vector<PageRecord> pages;
    std::vector<std::vector<uint8_t>> data;  // per page, as popped
    std::vector<int32_t> popCounts;
    int scanDataEvents = 0;
    int holdFirstScanData = 0;
    bool popRecords = true;
    std::string applicationName;
    std::function<void(uint32_t)> onSessionOpen;
    std::function<void()> afterPop;
};

// Moves the PC to another address of the LAN (with its default route) and back again.
void movePcAddress(const char* from, const char* to) {
    ASSERT_EQ(test::runCommand({"ip", "addr", "del", std::string(from) + "/24", "dev", "eth0"}), 0);
    ASSERT_EQ(test::runCommand({"ip", "addr", "add", std::string(to) + "/24", "dev", "eth0"}), 0);
    ASSERT_EQ(test::runCommand({"ip", "route", "add", "default", "via", "192.0.2.1"}), 0);
}

// The PC's address changes between two blocks of a scan: the next request sees it, the
// session goes without an event, its connection is closed, and the next scan reaches the PC
// on its new address.
TEST_F(LanSession, AddressChangeBetweenTwoBlocksEndsTheSessionQuietly) {
    // The scanner takes the PC's address from its latest request.
    SimProcess s1(1);
    ASSERT_TRUE(s1.started());
    request(ProtocolRequest::SendFindDevice, scannerAddress(1));
    ASSERT_NE(s1.waitFor("find-device from 192.0.2.10"), "");
    int popped = 0;
    size_t eventsAtMove = 0;
    afterPop = [&] {
        if (++popped != 3)
            return;
        movePcAddress("192.0.2.10", "192.0.2.20");
        eventsAtMove = events.size();
    };
    s1.command("scan save=" + folder + " pages=2 block=2000 timeout=2000");
    EXPECT_NE(s1.waitFor("error", 30000), "");
    afterPop = nullptr;
    EXPECT_EQ(popped, 3);  // the pop after the move found no session any more
    EXPECT_EQ(manager().localAddressText(), "192.0.2.20");
    EXPECT_EQ(manager().slots().used(), 0);
    EXPECT_EQ(manager().sockets()->findConnection(scannerAddress(1)), nullptr);
    for (size_t i = eventsAtMove; i < events.size(); ++i)
        EXPECT_NE(events[i].first, 25) << "ConnectionLost after the move";

    // The scanner learns the new address from a request and its next scan gets through.
    request(ProtocolRequest::SendFindDevice, scannerAddress(1));
    EXPECT_NE(s1.waitFor("find-device from 192.0.2.20"), "");
    EXPECT_NE(scan(s1, "pages=1", "scan connected from 192.0.2.20"), "");
    EXPECT_NE(s1.waitFor("scan closed by PC", 30000), "");

    movePcAddress("192.0.2.20", "192.0.2.10");
    request(ProtocolRequest::SendFindDevice, scannerAddress(1));
    EXPECT_NE(s1.waitFor("find-device from 192.0.2.10"), "");
}

// Run by the pxlan-slow-resolver entry (protocol/tests/silent_resolver): the resolver points
// at a host that takes queries and never answers, and the hosts file does not name this host.
class LanSlowResolver : public LanSession {};

TEST_F(LanSlowResolver, TwentyPageScanNeverWaitsForTheResolver) {
    const char* queries = std::getenv("PELLUX_SILENT_RESOLVER_LOG");
    if (queries == nullptr)
        GTEST_SKIP() << "needs protocol/tests/silent_resolver";
    NetworkInfo& net = systemNetworkInfo();
    ASSERT_EQ(hostsFileAddress("/etc/hosts", net.hostName()), "");
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    ASSERT_NE(scan(s1, "pages=20 block=4000", "scan done"), "");
    EXPECT_NE(s1.waitFor("scan closed by PC", 30000), "");
    ASSERT_EQ(data.size(), 20u);
    for (int p = 1; p <= 20; ++p)
        EXPECT_EQ(data[size_t(p - 1)], readFile(folder + "/page-" + std::to_string(p) + ".data"))
            << "page " << p;

    // Without a default route the host name's address is asked for: it is not in the hosts
    // file, and the answer comes at once, without a query.
    ASSERT_EQ(test::runCommand({"ip", "route", "del", "default"}), 0);
    request(ProtocolRequest::PopDiscovery, 0);
    EXPECT_EQ(manager().localAddressText(), "");
    ASSERT_EQ(test::runCommand({"ip", "route", "add", "default", "via", "192.0.2.1"}), 0);
    request(ProtocolRequest::PopDiscovery, 0);
    EXPECT_EQ(manager().localAddressText(), "192.0.2.10");
    EXPECT_EQ(readFile(queries).size(), 0u) << "the PC asked the resolver";
}

TEST_F(LanSession, TwoPageSessionEndToEnd) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    ASSERT_NE(scan(s1, "pages=2 encoding=jpeg-color width=320 height=400 dpi=100 block=7000",
                   "scan closed by PC"),
              "");
    // Exact responses: session open 1, every block echoed in 72 bytes.
    int blocks = 0;
    for (const auto& l : s1.lines()) {
        if (l.rfind("response std-scan-session-open-response", 0) == 0) {
            EXPECT_EQ(SimProcess::field(l, "status"), "1");
        }
        if (l.rfind("response scandata", 0) == 0) {
            ++blocks;
            EXPECT_EQ(SimProcess::field(l, "id"), SimProcess::field(l, "expected")) << l;
            EXPECT_EQ(SimProcess::field(l, "status"), "0");
            EXPECT_EQ(SimProcess::field(l, "size"), "72");
        }
        if (l.rfind("response std-scan-", 0) == 0 && l.find("session-open") == std::string::npos) {
            EXPECT_EQ(SimProcess::field(l, "status"), "0") << l;
        }
        if (l.rfind("clientpref ", 0) == 0) {
            EXPECT_EQ(SimProcess::field(l, "list"), "930");
            EXPECT_EQ(SimProcess::field(l, "first"), "1Acrobat");
            EXPECT_EQ(SimProcess::field(l, "xres"), "300");
        }
    }
    EXPECT_GT(blocks, 2);
    EXPECT_EQ(blocks, scanDataEvents);

    // Events in the order of the exchange (runs of scan data shown once).
    EXPECT_EQ(eventIds(), (std::vector<int32_t>{11, 14, 12, 16, 17, 19, 20, 17, 19, 20, 21, 22}));
    EXPECT_EQ(documentStart.composition, 64u);
    EXPECT_EQ(documentStart.compression, 32u);
    EXPECT_EQ(documentStart.xResolution, 100);
    EXPECT_NEAR(documentStart.x2, 320 * 25.4 / 100, 0.01);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].width, 320u);
    EXPECT_EQ(pages[3].height, 400u);

    // The data is byte for byte what the scanner sent, and is a JPEG djpeg can read.
    ASSERT_EQ(data.size(), 2u);
    for (int p = 1; p <= 2; ++p) {
        std::string sent = folder + "/page-" + std::to_string(p) + ".data";
        std::string popped = folder + "/popped-" + std::to_string(p) + ".jpg";
        std::ofstream(popped, std::ios::binary)
            .write(reinterpret_cast<const char*>(data[size_t(p - 1)].data()),
                   std::streamsize(data[size_t(p - 1)].size()));
        EXPECT_EQ(md5sumFile(popped), md5sumFile(sent));
        EXPECT_EQ(shellOutput("djpeg -pnm " + popped + " | head -c 15"), "P6\n320 400\n255\n");
    }
    EXPECT_EQ(manager().sockets()->findConnection(scannerAddress(1)), nullptr);
}

TEST_F(LanSession, EveryPageEncodingArrivesUnchanged) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    struct Case {
        const char* encoding;
        uint32_t composition, compression;
    };
    const Case cases[] = {
        {"jpeg-gray", 8, 32}, {"mh", 1, 2}, {"mr", 1, 4}, {"mmr", 1, 8}, {"raw", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        data.clear();
        ASSERT_NE(scan(s1, std::string("pages=1 width=333 height=211 encoding=") + c.encoding,
                       "scan closed by PC"),
                  "");
        EXPECT_EQ(documentStart.composition, c.composition);
        EXPECT_EQ(documentStart.compression, c.compression);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0], readFile(folder + "/page-1.data"));
        if (c.compression == 32) {
            EXPECT_EQ(shellOutput("djpeg -pnm " + folder + "/page-1.data | head -c 15"),
                      "P5\n333 211\n255\n");
        }
        if (c.compression == 1) {
            EXPECT_EQ(data[0].size(), size_t((333 + 7) / 8 * 211));
        }
        if (c.compression >= 2 && c.compression <= 8) {
            // libtiff's tools decode the same strip: the data is real CCITT.
            std::string tif = folder + "/page-1.tif";
            EXPECT_EQ(test::runCommand({"tiffcp", "-c", "none", tif, folder + "/plain.tif"}), 0);
            std::string info = shellOutput("tiffinfo " + folder + "/plain.tif 2>&1");
            EXPECT_NE(info.find("Image Width: 333 Image Length: 211"), std::string::npos) << info;
        }
    }
}

TEST_F(LanSession, BlocksFlaggedNoResponseAreQueuedButNotAnswered) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    ASSERT_NE(scan(s1, "pages=1 block=3000 no-response=1", "scan closed by PC"), "");
    for (const auto& l : s1.lines())
        EXPECT_EQ(l.rfind("response scandata", 0), std::string::npos) << l;
    EXPECT_GT(scanDataEvents, 1);
    EXPECT_EQ(data[0], readFile(folder + "/page-1.data"));
}

TEST_F(LanSession, TwoQueuedBlocksPopWithCountsOneThenZero) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    holdFirstScanData = 1;
    ASSERT_NE(scan(s1, "pages=1 block=1000 width=300 height=300", "scan closed by PC"), "");
    ASSERT_GE(popCounts.size(), 2u);
    EXPECT_EQ(popCounts[0], 1);
    EXPECT_EQ(popCounts[1], 0);
    EXPECT_EQ(data[0], readFile(folder + "/page-1.data"));
}

TEST_F(LanSession, SecondSessionOpenDiscardsWhatWasQueued) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    popRecords = false;
    ASSERT_NE(scan(s1, "pages=1", "scan closed by PC"), "");
    QueueSet* q = manager().slots().find(scannerAddress(1));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->documentStarts.size(), 1u);
    EXPECT_GT(q->scanData.size(), 0u);
    int32_t leftInOpen = 5;
    onSessionOpen = [&](uint32_t ip) {
        DocumentStartRecord d{};
        request(ProtocolRequest::PopDocumentStart, ip, &d, &leftInOpen);
    };
    ASSERT_NE(scan(s1, "pages=1", "scan closed by PC"), "");
    EXPECT_EQ(leftInOpen, -1);
}

TEST_F(LanSession, JobCancelMidPageIsAnsweredAndAnnounced) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    popRecords = false;
    ASSERT_NE(scan(s1, "pages=2 block=2000 cancel-page=1", "scan cancelled"), "");
    bool answered = false;
    for (const auto& l : s1.lines())
        answered |= l.rfind("response std-scan-job-cancel-response status=0 size=", 0) == 0;
    EXPECT_TRUE(answered);
    EXPECT_EQ(events.back().first, 23);
    // What was queued stays until popped.
    QueueSet* q = manager().slots().find(scannerAddress(1));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->pages.size(), 1u);
    EXPECT_EQ(q->scanData.size(), size_t(scanDataEvents));
}

TEST_F(LanSession, HeaderSplitOverManySmallWritesArrivesWhole) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    ASSERT_NE(scan(s1, "pages=1 width=64 height=64 split=3", "scan closed by PC"), "");
    EXPECT_EQ(eventIds(), (std::vector<int32_t>{11, 14, 12, 16, 17, 19, 20, 21, 22}));
    EXPECT_EQ(data[0], readFile(folder + "/page-1.data"));
}

TEST_F(LanSession, ConnectionResetBecomesConnectionLost) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    popRecords = false;
    ASSERT_NE(scan(s1, "pages=1 block=2000 drop-page=1 drop=reset", "scan dropped"), "");
    ASSERT_TRUE(waitForEvents(25, 1));
    EXPECT_EQ(events.back(), std::make_pair(int32_t(25), scannerAddress(1)));
    EXPECT_EQ(manager().slots().find(scannerAddress(1)), nullptr);
    EXPECT_EQ(manager().sockets()->findConnection(scannerAddress(1)), nullptr);
}

TEST_F(LanSession, MalformedStreamsNeverCrashOrOverrun) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    // Garbage and a block-less scan data message get no answer; the session goes on.
    for (const char* kind : {"garbage", "no-block"}) {
        SCOPED_TRACE(kind);
        size_t before = events.size();
        ASSERT_NE(scan(s1, std::string("pages=1 malformed=") + kind, "scan closed by PC"), "");
        EXPECT_EQ(events[before + 2].first, 12);  // nothing announced between open and prefs
    }
    // A header announcing more than a slot holds: the PC closes the connection as failed.
    events.clear();
    ASSERT_NE(scan(s1, "malformed=oversize", "scan closed by PC"), "");
    ASSERT_TRUE(waitForEvents(25, 1));
    // Half a message, then an orderly close: closed quietly, nothing announced.
    events.clear();
    ASSERT_NE(scan(s1, "malformed=truncate", "scan dropped"), "");
    // Wait until the PC has seen the close; a failure report would be posted with it.
    auto closed = [&] {
        SessionConnection* c = manager().sockets()->findConnection(scannerAddress(1));
        return c == nullptr || !c->hasSocket();
    };
    ASSERT_TRUE(platform::runUntil(closed, 5000));
    for (int i = 0; i < 3; ++i)
        platform::processEvents();
    EXPECT_EQ(countOf(25), 0u);
    ASSERT_NE(manager().sockets()->findConnection(scannerAddress(1)), nullptr);
    // The next scan finds its way through: the dead connection is discarded on use.
    request(ProtocolRequest::CloseConnection, scannerAddress(1));
    ASSERT_NE(scan(s1, "pages=1", "scan done"), "");
}

TEST_F(LanSession, NamedApplicationIsQueuedBeforeItsEvent) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    pref.reservation = 7;
    ASSERT_NE(scan(s1, "pages=1 app=1PaperDesk", "scan closed by PC"), "");
    EXPECT_EQ(applicationName, "1PaperDesk");
    std::string line;
    for (const auto& l : s1.lines())
        if (l.rfind("clientpref ", 0) == 0)
            line = l;
    EXPECT_EQ(SimProcess::field(line, "list"), "0");
    EXPECT_EQ(SimProcess::field(line, "reservation"), "7");
    EXPECT_EQ(eventIds()[2], 13);
}

// ---- Connection requests from many addresses ------------------------------------------------

size_t openDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

size_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    size_t total = 0, resident = 0;
    in >> total >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A host on the LAN (scanner namespace 2, with many addresses of its own) replays scanner 1's
// device id in connection requests from ever new addresses, while scanner 1 itself still
// wants to scan. The sink plays the main control: the device moves to each new address.
class LanFlood : public LanSession {
protected:
    static constexpr int kSpoofed = 40;
    static constexpr const char* kUid = "0102030405060708";

    void SetUp() override {
        LanSession::SetUp();
        if (IsSkipped())
            return;
        const std::string ns = test::lanName() + "-s2";
        for (int i = 0; i < kSpoofed; ++i)
            ASSERT_EQ(test::runCommand(
                          {"ip", "-n", ns, "addr", "replace", spoofed(i) + "/24", "dev", "eth0"}),
                      0);
        onEvent = [this](int32_t id, uint32_t ip) {
            if (id != 11) {
                react(id, ip);
                return;
            }
            DeviceIdRecord uid{};
            int32_t count = 0;
            request(ProtocolRequest::PopDeviceId, 0, &uid, &count);
            if (ip != device) {
                if (closeOnMove)
                    request(ProtocolRequest::CloseConnection, device);
                request(ProtocolRequest::CloseSession, device);
                device = ip;
            }
            request(ProtocolRequest::ConnectScanner, ip);
        };
    }
    static std::string spoofed(int i) { return "192.0.2." + std::to_string(150 + i); }
    static uint32_t spoofedAddress(int i) { return 0xC0000296u + uint32_t(i); }  // .150 on

    // Every spoofed request, each announced before the next is sent.
    void flood(SimProcess& spoofer) {
        for (int i = 0; i < kSpoofed; ++i) {
            size_t before = countOf(11);
            spoofer.command("trap-from " + spoofed(i) + " connect");
            ASSERT_TRUE(waitForEvents(11, before + 1)) << spoofed(i);
        }
        // Let the connection attempts complete or settle.
        platform::runUntil([] { return false; }, 500);
    }

    uint32_t device = scannerAddress(1);
    bool closeOnMove = true;
};

TEST_F(LanFlood, MovedDeviceKeepsOneConnectionAndTheRealScannerStillScans) {
    SimProcess s1(1, {"--pc", "192.0.2.10", "--uid", kUid});
    SimProcess spoofer(2, {"--pc", "192.0.2.10", "--uid", kUid});
    ASSERT_TRUE(s1.started() && spoofer.started());
    // A first scan takes whatever a session needs once, so that what follows measures growth.
    ASSERT_NE(scan(s1, "pages=1 width=64 height=64", "scan closed by PC"), "");
    const size_t fds = openDescriptors();
    const size_t rss = residentBytes();

    flood(spoofer);
    EXPECT_EQ(countOf(11), size_t(kSpoofed) + 1);
    EXPECT_LE(manager().sockets()->connectionCount(), 1u);
    EXPECT_LE(openDescriptors(), fds + 2);
    EXPECT_LT(residentBytes(), rss + 8 * 1024 * 1024);

    // The scanner asks again from its own address and gets its scan through.
    data.clear();
    ASSERT_NE(scan(s1, "pages=1 width=64 height=64", "scan closed by PC"), "");
    EXPECT_EQ(data.size(), 1u);
    EXPECT_EQ(device, scannerAddress(1));
    EXPECT_EQ(manager().sockets()->connectionCount(), 0u);
}

// Should connections pile up all the same (a client that never closes them), their number is
// capped and a connection that has received nothing holds no receive memory.
TEST_F(LanFlood, ConnectionsAreCappedAndIdleOnesHoldNoReceiveMemory) {
    closeOnMove = false;
    SimProcess s1(1, {"--pc", "192.0.2.10", "--uid", kUid});
    SimProcess spoofer(2, {"--pc", "192.0.2.10", "--uid", kUid});
    ASSERT_TRUE(s1.started() && spoofer.started());
    const size_t fds = openDescriptors();
    const size_t rss = residentBytes();

    flood(spoofer);
    SocketSet& sockets = *manager().sockets();
    EXPECT_EQ(sockets.connectionCount(), SocketSet::kMaxConnections);
    EXPECT_LE(openDescriptors(), fds + SocketSet::kMaxConnections);
    for (int i = 0; i < kSpoofed; ++i) {
        if (SessionConnection* c = sockets.findConnection(spoofedAddress(i))) {
            EXPECT_EQ(c->allocatedSlots(), 0u) << spoofed(i);
        }
    }
    EXPECT_LT(residentBytes(), rss + 8 * 1024 * 1024);

    // Once the client lets them go, the scanner scans.
    for (int i = 0; i < kSpoofed; ++i)
        request(ProtocolRequest::CloseConnection, spoofedAddress(i));
    EXPECT_EQ(sockets.connectionCount(), 0u);
    ASSERT_NE(scan(s1, "pages=1 width=64 height=64", "scan closed by PC"), "");
    EXPECT_EQ(data.size(), 1u);
}

}  // namespace
}  // namespace pellux
