#pragma once

#include <QIcon>

#include "tray/tray_state.h"

namespace pellux {

// The 16 x 16 pictures of the notification area, by icon.
QIcon trayIcon(TrayIcon icon);

// The picture shown until the first state is set.
QIcon informationIcon();

}  // namespace pellux
