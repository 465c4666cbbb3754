#include "system_tray.h"

#include <QCursor>
#include <QFont>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/message_window.h"
#include "tray/tray_icons.h"

namespace pellux {

namespace {

struct MenuItem {
    FrameCommand command;
    const char* builtIn;
};

// The menu by position; the separator stands at position 4 and has no slot.
constexpr MenuItem kMenuItems[kMenuSlots] = {
    {FrameCommand::Open, "Open..."},   {FrameCommand::AddDevice, "Add Device..."},
    {FrameCommand::About, "About..."}, {FrameCommand::Option, "Option..."},
    {FrameCommand::Exit, "Exit"},
};
constexpr int kSeparatorPosition = 4;

// The command at a menu position, or 0 for the separator and positions past the end.
uint32_t commandAtPosition(uint32_t position) {
    if (position < uint32_t(kSeparatorPosition))
        return uint32_t(kMenuItems[position].command);
    if (position == uint32_t(kSeparatorPosition) + 1)
        return uint32_t(FrameCommand::Exit);
    return 0;
}

QString tooltipText(const std::string& text) {
    QString tip = QString::fromStdString(text);
    // The field holds 127 characters; a longer text is cut, never split inside a character.
    if (tip.size() > kTooltipMax) {
        tip.truncate(kTooltipMax);
        if (tip.back().isHighSurrogate())
            tip.chop(1);
    }
    return tip;
}

}  // namespace

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() {
    remove();
}

bool CSystemTray::create(platform::MessageWindow* owner, uint32_t callbackMessage,
                         const std::string& tooltip, const QIcon& icon, uint32_t id) {
    m_owner = owner;
    m_callbackMessage = callbackMessage;
    m_id = id;
    m_tooltip = tooltipText(tooltip);
    rebuildMenu();
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_trayIcon->setIcon(icon);
    m_iconId.reset();  // a picture of its own, not one of the state icons
    m_trayIcon->setToolTip(m_tooltip);
    m_trayIcon->setContextMenu(m_menu.get());
    QObject::connect(
        m_trayIcon.get(), &QSystemTrayIcon::activated,
        [this](QSystemTrayIcon::ActivationReason reason) {
            // The right button is served by the context menu itself.
            // StatusNotifierItem hosts (KDE Plasma, GNOME's AppIndicator)
            // report a click as activation and never as a double click.
            if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                notification(m_id, kMouseLeftDoubleClick);
        });
    m_trayIcon->show();
    m_enabled = true;
    return true;
}

void CSystemTray::setIcon(TrayIcon icon) {
    // Most state changes keep the picture: handing the same one over again would make the tray
    // host fetch and redraw it.
    if (!m_enabled || m_iconId == icon)
        return;
    m_iconId = icon;
    m_trayIcon->setIcon(trayIcon(icon));
}

void CSystemTray::setTooltip(const std::string& text) {
    if (!m_enabled)
        return;
    m_tooltip = tooltipText(text);
    m_trayIcon->setToolTip(m_tooltip);
}

void CSystemTray::setMenuText(int slot, const std::string& text) {
    if (slot < 0 || slot >= kMenuSlots)
        return;
    m_menuTexts[size_t(slot)] = text;
    rebuildMenu();
}

bool CSystemTray::setDefaultMenuItem(uint32_t item, bool byPosition) {
    if (m_defaultSet && m_defaultItem == item && m_defaultByPosition == byPosition)
        return true;
    m_defaultItem = item;
    m_defaultByPosition = byPosition;
    m_defaultSet = true;
    rebuildMenu();
    return true;
}

void CSystemTray::setRightToLeft(bool rightToLeft) {
    m_rightToLeft = rightToLeft;
    rebuildMenu();
}

uint32_t CSystemTray::defaultCommand() const {
    if (!m_defaultByPosition)
        return m_defaultItem;
    return commandAtPosition(m_defaultItem);
}

void CSystemTray::remove() {
    if (m_trayIcon) {
        m_trayIcon->hide();
        m_trayIcon.reset();
    }
    m_enabled = false;
}

void CSystemTray::notification(uintptr_t wParam, intptr_t lParam) {
    if (wParam != m_id)
        return;
    switch (lParam) {
        case kMouseRightUp:
            if (m_menu)
                m_menu->popup(QCursor::pos());
            break;
        case kMouseLeftDoubleClick:
            if (uint32_t command = defaultCommand())
                sendCommand(FrameCommand(command), false);
            break;
        default:
            break;
    }
}

void CSystemTray::sendCommand(FrameCommand command, bool post) {
    if (!m_owner)
        return;
    if (post)
        m_owner->post(WM_COMMAND, uintptr_t(command), 0);
    else
        m_owner->send(WM_COMMAND, uintptr_t(command), 0);
}

void CSystemTray::rebuildMenu() {
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    m_menu->clear();
    m_menu->setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const uint32_t defaultCmd = defaultCommand();
    for (int slot = 0; slot < kMenuSlots; ++slot) {
        if (slot == kSeparatorPosition)
            m_menu->addSeparator();
        const MenuItem& item = kMenuItems[slot];
        const std::string& text = m_menuTexts[size_t(slot)];
        QAction* action =
            m_menu->addAction(QString::fromStdString(text.empty() ? item.builtIn : text));
        action->setData(uint32_t(item.command));
        const FrameCommand command = item.command;
        // Commands reach the frame after the menu has closed, as a posted menu command does.
        QObject::connect(action, &QAction::triggered,
                         [this, command] { sendCommand(command, true); });
        if (m_defaultSet && uint32_t(command) == defaultCmd) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            m_menu->setDefaultAction(action);
        }
    }
}

}  // namespace pellux
