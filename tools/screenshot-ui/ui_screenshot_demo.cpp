// Shows the device window filled through the component's request entry with three scanners
// in different states, selects the scanning one and prints "ready" once the window is up.
// With "--sheet N" it opens the first scanner's property sheet on page N (0 General, 1 Port,
// 2 Advanced, 3 Preference; 4 the Preference page with its Set paper size dialog open)
// instead. Used by screenshot-ui.sh; it never touches the network.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "common/records.h"
#include "common/requests.h"
#include "ui/device_list_view.h"
#include "ui/device_window.h"
#include "ui/handler.h"
#include "ui/property_sheet.h"
#include "ui/quickset_page.h"

namespace {

using namespace pellux;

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
    d.discovery.maxWidth = 10200;  // 1/1200 inch: A4 width and a bit
    d.discovery.maxHeight = 14040;
    d.discovery.compressions = 0x2E;
    d.discovery.fileTypes = 0x0E;
}

// The first scanner's preferences: colour at 300 dpi on A4, a default set and one saved set.
void completePreference(PreferenceRecord& p) {
    p.maxX1 = p.maxY1 = 3.3f;
    p.maxX2 = 216.7f;
    p.maxY2 = 298.7f;
    ProfileBlock& def = p.profiles[1];
    std::snprintf(def.name, sizeof def.name, "%s", "Default");
    def.paperCode = int32_t(PaperCode::AtScanner);
    def.settings.composition = composition::kBlackWhite;
    def.settings.compression = compression::kMMR;
    def.settings.fileType = filetype::kTiff;
    def.settings.xResolution = def.settings.yResolution = 200;
    def.settings.brightness = 128;
    ProfileBlock& office = p.profiles[2];
    office = def;
    std::snprintf(office.name, sizeof office.name, "%s", "Office colour");
    office.paperCode = int32_t(PaperCode::A4);
    office.settings.paperDetectMode = detect_mode::kFixedSize;
    office.settings.x1 = office.settings.y1 = 3.3f;
    office.settings.x2 = 206.7f;
    office.settings.y2 = 293.7f;
    office.settings.composition = composition::kColor;
    office.settings.compression = compression::kJpeg;
    office.settings.fileType = filetype::kJpeg;
    office.settings.xResolution = office.settings.yResolution = 300;
    p.profiles[0] = office;
}

void printReady() {
    std::printf("ready\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ClientUIHandler ui;
    ui.Initialize();
    auto request = [&ui](UIRequest r, int32_t* value, const void* data) {
        ui.RequestUIService(id(r), value, uintptr_t(data));
    };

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
    request(UIRequest::ClearPreferenceList, nullptr, nullptr);
    auto preference = std::make_unique<PreferenceRecord>();
    for (int i = 0; i < 3; ++i) {
        std::memset(preference.get(), 0, sizeof(PreferenceRecord));
        preference->index = i;
        if (i == 0)
            completePreference(*preference);
        request(UIRequest::AppendPreference, nullptr, preference.get());
    }
    completeForSheet(devices[0]);
    request(UIRequest::ClearDeviceList, nullptr, nullptr);
    for (const auto& d : devices)
        request(UIRequest::AppendDevice, nullptr, &d);
    int32_t slot = 1, progress = 37;
    request(UIRequest::SetProgress, &slot, &progress);
    request(UIRequest::ShowMainWindow, nullptr, nullptr);
    ui.frame()->move(40, 40);
    if (sheetPage < 0) {
        ui.frame()->view()->selectPosition(2);
        QTimer::singleShot(500, printReady);
    } else {
        ui.frame()->view()->selectPosition(1);
        QTimer::singleShot(300, [&ui, sheetPage] {
            QTimer::singleShot(300, [sheetPage] {
                if (auto* sheet =
                        dynamic_cast<CDevicePropSheet*>(QApplication::activeModalWidget())) {
                    sheet->move(80, 60);
                    // Page 4 is the Preference page with its Set paper size dialog open.
                    sheet->tabs()->setCurrentIndex(std::min(sheetPage, 3));
                    auto* page = dynamic_cast<CPropDeviceSetting*>(sheet->preferencePage());
                    if (sheetPage == 4 && page) {
                        QTimer::singleShot(300, [page] {
                            QTimer::singleShot(400, [] {
                                if (QWidget* dialog = QApplication::activeModalWidget())
                                    dialog->move(300, 250);
                                QTimer::singleShot(300, printReady);
                            });
                            page->userDefineButton()->click();
                        });
                        return;
                    }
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
