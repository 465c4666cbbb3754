// Shows the device window filled through the component's request entry with three scanners
// in different states, selects the scanning one and prints "ready" once the window is up.
// With "--sheet N" it opens the first scanner's property sheet on page N (0 General, 1 Port,
// 2 Advanced) instead. Used by screenshot-ui.sh; it never touches the network.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include "common/records.h"
#include "common/requests.h"
#include "ui/device_list_view.h"
#include "ui/device_window.h"
#include "ui/handler.h"
#include "ui/property_sheet.h"

namespace {

using namespace pellux;

// Starts from an all-zero record. The last byte of uniqueId is index + 1, which keeps the three
// ids distinct.
DeviceRecord device(int32_t index, const char* name, const char* address, DeviceState state,
                    const char* model, const char* firmware, const char16_t* location) {
    DeviceRecord d;
    std::memset(&d, 0, sizeof d);
    d.index = index;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.state = int32_t(state);
    d.discovery.address = addressFromText(address);
    d.discovery.uniqueId[7] = uint8_t(index + 1);
    std::snprintf(d.discovery.modelName, sizeof d.discovery.modelName, "%s", model);
    std::snprintf(d.discovery.firmwareVersion, sizeof d.discovery.firmwareVersion, "%s", firmware);
    // The first two bytes of location stay zero. The text follows as little-endian 16-bit units,
    // at most 26 of them, and the rest stays zero.
    uint8_t* text = d.discovery.location + 2;
    for (size_t i = 0; location[i] != 0 && i < 26; ++i) {
        text[2 * i] = uint8_t(location[i] & 0xFF);
        text[2 * i + 1] = uint8_t(location[i] >> 8);
    }
    return d;
}

// What the property sheet shows of the first scanner beyond its list entry.
void completeForSheet(DeviceRecord& d) {
    std::snprintf(d.userId, sizeof d.userId, "%s", "USER1");
    d.pin = 1234;
    std::snprintf(d.filePrefix, sizeof d.filePrefix, "%s", "Desk");
    std::snprintf(d.saveFolder, sizeof d.saveFolder, "%s", "/home/user/Documents/Scans/");
    d.openAfterScan = 1;
    d.discovery.xResolutionFlags = d.discovery.yResolutionFlags = 0x7F;
    d.discovery.bwXResolutionFlags = d.discovery.bwYResolutionFlags = 0x7F;
    d.discovery.compositions = 0x49;
    d.discovery.scannerType = 0x06;
    d.discovery.paperDetectModes = 0x07;
}

// Flushed at once so the script reading the pipe sees the line without waiting for the buffer.
void printReady() {
    std::printf("ready\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ClientUIHandler ui;
    ui.Initialize();
    // Forwards the data pointer as an integer, which is the form RequestUIService takes.
    auto request = [&ui](UIRequest r, int32_t* value, const void* data) {
        ui.RequestUIService(id(r), value, uintptr_t(data));
    };

    // The sheet mode applies only with exactly two arguments. atoi turns a non-number into 0, the
    // General page.
    int sheetPage = -1;
    if (argc == 3 && std::strcmp(argv[1], "--sheet") == 0)
        sheetPage = std::atoi(argv[2]);

    DeviceRecord devices[] = {
        device(0, "Front desk", "192.168.10.21", DeviceState::Online, "KV-MF 4200", "2.03",
               u"Reception, ground floor"),
        device(1, "Copy room", "192.168.10.22", DeviceState::Scanning, "KV-MF 6100", "1.17",
               u"2nd floor, room 214"),
        device(2, "Archive", "192.168.10.23", DeviceState::PaperJam, "KV-SC 300", "3.00",
               u"Basement"),
    };
    // Three zeroed preference records go in with indexes 0 to 2, the same count as the devices
    // below. One buffer is reused and cleared before each append.
    request(UIRequest::ClearPreferenceList, nullptr, nullptr);
    auto preference = std::make_unique<PreferenceRecord>();
    for (int i = 0; i < 3; ++i) {
        std::memset(preference.get(), 0, sizeof(PreferenceRecord));
        preference->index = i;
        request(UIRequest::AppendPreference, nullptr, preference.get());
    }
    // Filled in before the devices are appended, so the first record carries the sheet fields when
    // it is handed over.
    completeForSheet(devices[0]);
    request(UIRequest::ClearDeviceList, nullptr, nullptr);
    for (const auto& d : devices)
        request(UIRequest::AppendDevice, nullptr, &d);
    // Progress 37 goes to slot 1, which matches the index of the scanning device.
    int32_t slot = 1, progress = 37;
    request(UIRequest::SetProgress, &slot, &progress);
    request(UIRequest::ShowMainWindow, nullptr, nullptr);
    ui.frame()->move(40, 40);
    // Going by the file's description, positions count from 1: 2 is the scanning scanner and 1 the
    // first.
    if (sheetPage < 0) {
        ui.frame()->view()->selectPosition(2);
        QTimer::singleShot(500, printReady);
    } else {
        ui.frame()->view()->selectPosition(1);
        // The inner timer is queued before sendCommand. If that call runs the sheet modally, the
        // timer still fires inside the sheet's loop and finds it through activeModalWidget.
        QTimer::singleShot(300, [&ui, sheetPage] {
            QTimer::singleShot(300, [sheetPage] {
                // When no property sheet is the active modal widget, moving it and choosing the
                // page are skipped, but "ready" is still printed.
                if (auto* sheet =
                        dynamic_cast<CDevicePropSheet*>(QApplication::activeModalWidget())) {
                    sheet->move(80, 60);
                    sheet->tabs()->setCurrentIndex(sheetPage);
                }
                QTimer::singleShot(300, printReady);
            });
            ui.frame()->sendCommand(UICommand::Property);
        });
    }
    // Ends by itself in case the script that started it is gone.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
