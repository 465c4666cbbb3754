#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>
#include <QWidget>

#include "platform/timer_service.h"
#include "ui/device_info.h"
#include "ui/main_view_texts.h"
#include "ui/ui_commands.h"

class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QTextEdit;
class QPushButton;

namespace pellux {

class BalloonTip;
class CPXClientUIDoc;
struct DialogContext;

// The device list window: the registered scanners as large icons behind an Add Device entry,
// the selected scanner's information and the buttons that start everything else. It reads
// devices from the document only; what the user changes goes to the document's queues.
class CTarnListView : public QWidget {
public:
    static constexpr uint32_t kHoverDelayMs = 150;

    // sendToFrame delivers a window command to the frame, which routes it back here.
    CTarnListView(CPXClientUIDoc& document, std::function<void(UICommand)> sendToFrame,
                  QWidget* parent = nullptr);
    ~CTarnListView() override;

    // The document's update-all-views notification: rebuild the list.
    void onUpdate();
    // Commands of the view; false for commands that are not the view's.
    bool onCommand(UICommand command);

    // Selects a list position (-1 none, 0 the Add Device entry, p the device with index p-1).
    void selectPosition(int position);
    int selectedPosition() const { return m_selected; }
    // The information text as built, with its "\r\n" line breaks.
    const std::string& informationText() const { return m_infoText; }
    // The context menu for the current selection; each action carries its command number.
    std::unique_ptr<QMenu> buildContextMenu();

    QListWidget* list() const { return m_list; }
    QPushButton* button(ViewControl id) const;
    QWidget* control(ViewControl id) const;
    BalloonTip* balloon() const { return m_balloon.get(); }
    const MainViewTexts& texts() const { return m_texts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The frame sends the layout command after its own resize; the view also follows its own
    // size, since a hidden frame delivers its resize only when shown.
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void layoutControls();
    void onSelectionChanged();
    void setDeviceButtonsEnabled(bool enabled);
    void rebuildInformationText();
    void showContextMenu(const QPoint& globalPos);
    void onDoubleClick(int row);
    void hoverMoved(const QPoint& pos);
    void stopHoverTimer();
    void showStatusBalloon();

    void addDevice();
    void removeDevice();
    void openPropertySheet(int startMode);
    void terminateScanning();
    void showAbout();

    DialogContext dialogContext();
    uint32_t messageFlags() const;
    bool selectedDevice(DeviceRecord& out) const;

    CPXClientUIDoc& m_document;
    std::function<void(UICommand)> m_sendToFrame;
    MainViewTexts m_texts;

    QFrame* m_frame = nullptr;
    QListWidget* m_list = nullptr;
    QGroupBox* m_infoGroup = nullptr;
    QTextEdit* m_info = nullptr;
    QLabel* m_logo = nullptr;
    std::map<ViewControl, QPushButton*> m_buttons;

    int m_selected = -1;
    std::string m_infoText;
    QString m_infoHtml;           // what the information box shows, to skip setting it unchanged
    std::vector<int> m_pictures;  // the picture of each list entry, to skip setting it unchanged

    std::unique_ptr<BalloonTip> m_balloon;
    platform::TimerService::TimerId m_hoverTimer = 0;
    int m_hoverIndex = -1;
    QPoint m_hoverPoint{-1, -1};
    QPoint m_hoverGlobal;
};

}  // namespace pellux
