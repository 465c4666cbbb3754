/*
 * Keeps one table row per tray state, pairing the state with the icon it shows, a key in the
 * tooltip section and a built-in text, and looks rows up by the state's integer value.
 */
#include "tray_state.h"

namespace pellux {

namespace {
// Several states share an icon: Printer serves five of them and Warning three.
constexpr TrayStateRow kRows[kTrayStateCount] = {
    {TrayState::NoDevice, TrayIcon::Printer, "NoDevice", "There is no device."},
    {TrayState::Disconnected, TrayIcon::Disconnected, "Disconnected", "Disconnected"},
    {TrayState::Unknown, TrayIcon::Warning, "Unknown", "Unknown"},
    {TrayState::Online, TrayIcon::Printer, "Online", "Online"},
    {TrayState::Busy, TrayIcon::Printer, "Busy", "Busy"},
    {TrayState::LogIn, TrayIcon::Printer, "Login", "Log in"},
    {TrayState::Scanning, TrayIcon::Scanning, "Scanning", "Scanning"},
    {TrayState::PaperJam, TrayIcon::Warning, "PaperJam", "Paper Jam"},
    {TrayState::DeviceError, TrayIcon::Warning, "Error", "Device error"},
    {TrayState::SeveralDevices, TrayIcon::Printer, "ProjectName", "Pellux"},
};
}  // namespace

// A linear scan that compares each row's state as an integer; a value matching no row gives an
// empty result.
std::optional<TrayStateRow> trayStateRow(int32_t state) {
    for (const TrayStateRow& row : kRows) {
        if (int32_t(row.state) == state)
            return row;
    }
    return std::nullopt;
}

}  // namespace pellux
