#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QString>

#include "tray/tray_state.h"

class QMenu;
class QSystemTrayIcon;

namespace platform {
class MessageWindow;
}

namespace pellux {

// Commands of the main frame, by their menu command values.
enum class FrameCommand : uint32_t {
    AddDevice = 32773,
    Open = 32774,
    Option = 32775,
    About = 57664,
    Exit = 57665,
};

// Mouse messages the notification reports, by their Windows numbers.
constexpr intptr_t kMouseLeftDoubleClick = 0x0203;  // WM_LBUTTONDBLCLK
constexpr intptr_t kMouseRightUp = 0x0205;          // WM_RBUTTONUP

constexpr uint32_t WM_COMMAND = 0x0111;

inline constexpr int kMenuSlots = 5;
inline constexpr int kTooltipMax = 127;

// The notification-area icon with its pop-up menu. Menu commands go to the owner window as
// WM_COMMAND; the icon and tooltip change only while the icon is present.
class CSystemTray {
public:
    CSystemTray();
    ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    bool create(platform::MessageWindow* owner, uint32_t callbackMessage,
                const std::string& tooltip, const QIcon& icon, uint32_t id);
    void setIcon(TrayIcon icon);
    void setTooltip(const std::string& text);
    // Slots 0 to 4 follow the menu's commands; an empty text keeps the built-in one.
    void setMenuText(int slot, const std::string& text);
    bool setDefaultMenuItem(uint32_t item, bool byPosition);
    void setRightToLeft(bool rightToLeft);
    void remove();
    // wParam: the icon's id; lParam: the mouse message.
    void notification(uintptr_t wParam, intptr_t lParam);

    bool enabled() const { return m_enabled; }
    uint32_t id() const { return m_id; }
    std::optional<TrayIcon> icon() const { return m_iconId; }
    QString tooltip() const { return m_tooltip; }
    // The pop-up menu as the user sees it (rebuilt when a text or the default item changes).
    QMenu* menu() const { return m_menu.get(); }
    // The desktop's icon, whose activation signal reports the user's clicks.
    QSystemTrayIcon* desktopIcon() const { return m_trayIcon.get(); }
    // The command of the default item, or 0 when there is none.
    uint32_t defaultCommand() const;

private:
    void rebuildMenu();
    void sendCommand(FrameCommand command, bool post);

    platform::MessageWindow* m_owner = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
    bool m_enabled = false;
    uint32_t m_id = 0;
    uint32_t m_callbackMessage = 0;
    std::optional<TrayIcon> m_iconId;
    QString m_tooltip;
    uint32_t m_defaultItem = 0;
    bool m_defaultByPosition = true;
    bool m_defaultSet = false;
    bool m_rightToLeft = false;
    std::array<std::string, kMenuSlots> m_menuTexts;
};

}  // namespace pellux
