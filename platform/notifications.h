#pragma once

#include <string>

namespace platform {

// A desktop notification (org.freedesktop.Notifications on the session bus).
struct Notification {
    std::string summary;
    std::string body;
    // Offered as the actions "Open" and "Show in folder" when the server shows actions;
    // an empty path leaves its action out.
    std::string openPath;
    std::string folderPath;
    std::string openLabel = "Open";
    std::string folderLabel = "Show in folder";
    bool critical = false;
};

// Sends the notification without waiting for the server. Without a session bus or a
// notification server nothing is shown and nothing fails. An action the user picks opens
// its path through the launcher (xdg-open).
void showNotification(const Notification& notification);

// The user's switch for all notifications, kept in the user's configuration folder; on
// unless turned off.
bool notificationsEnabled();
bool setNotificationsEnabled(bool enabled);
std::string notificationSettingsPath();

}  // namespace platform
