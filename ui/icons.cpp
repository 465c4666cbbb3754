#include "icons.h"

#include <QString>

// The resource lives in a static library: its initialiser runs only when referenced.
static void initUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace pellux {

namespace {

void ensureResources() {
    static const bool done = (initUiResources(), true);
    (void)done;
}

QString resourcePath(const char* name) {
    ensureResources();
    return QStringLiteral(":/pellux/ui/") + QLatin1String(name);
}

}  // namespace

QIcon trayIcon(int trayState) {
    // Pictures per state as the tray shows them: the plain device for the summary and
    // idle states, a red cross for Disconnected, a warning for Unknown, Paper Jam and Device
    // error, the scan light while scanning.
    const char* name = nullptr;
    switch (trayState) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 10:
            name = "tray-plain.png";
            break;
        case 2:
            name = "tray-cross.png";
            break;
        case 3:
        case 8:
        case 9:
            name = "tray-warning.png";
            break;
        case 7:
            name = "tray-scanning.png";
            break;
        default:
            return QIcon();
    }
    // Through QPixmap, whose loads by file name are cached: the tray's icon changes with every
    // document, and decoding the picture anew each time cost more than the rest of the change.
    return QIcon(QPixmap(resourcePath(name)));
}

QPixmap devicePicture(int image) {
    if (image < 0 || image > 8)
        image = 2;
    const QString name = QStringLiteral("device%1.png").arg(image);
    return QPixmap(resourcePath(name.toLatin1().constData()));
}

QPixmap imageTypePicture(int n) {
    if (n < 0 || n > 11)
        return QPixmap();
    const QString name = QStringLiteral("imagetype%1.png").arg(n);
    return QPixmap(resourcePath(name.toLatin1().constData()));
}

QPixmap logoPicture() {
    return QPixmap(resourcePath("logo.png"));
}

}  // namespace pellux
