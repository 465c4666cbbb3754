#pragma once

#include <QIcon>
#include <QPixmap>

namespace pellux {

// The 16 x 16 notification-area picture for a TrayState (1..10); a null icon for other values.
QIcon trayIcon(int trayState);

// The 48 x 48 device list picture: 0 the Add Device entry, n = 1..8 the scanner in
// DeviceState n. Other values give the Unknown picture.
QPixmap devicePicture(int image);

// The image-type picture n (0..11, from imageTypeIcon): composition and resolution class.
QPixmap imageTypePicture(int n);

// The product logo shown in the device list window (116 x 32).
QPixmap logoPicture();

}  // namespace pellux
