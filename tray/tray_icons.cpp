#include "tray_icons.h"

#include <QApplication>
#include <QStyle>

#include "ui/icons.h"

namespace pellux {

QIcon trayIcon(TrayIcon icon) {
    // The pictures live with the device window's; each icon is the one of a state that shows it.
    switch (icon) {
        case TrayIcon::Printer:
            return trayIcon(int(TrayState::Online));
        case TrayIcon::Disconnected:
            return trayIcon(int(TrayState::Disconnected));
        case TrayIcon::Warning:
            return trayIcon(int(TrayState::DeviceError));
        case TrayIcon::Scanning:
            return trayIcon(int(TrayState::Scanning));
    }
    return {};
}

QIcon informationIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

}  // namespace pellux
