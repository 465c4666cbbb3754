/*
 * Implements the device window, which hosts one list view and routes window commands. The frame
 * handles CloseFrame, Exit and Help itself. It offers every other command to the view first and
 * passes the ones the view declines to the document. A close request only hides the window unless
 * CloseFrame has set the flag first. A resize below the minimum is pushed back up before any
 * layout command goes out.
 */
#include "device_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QResizeEvent>

#include "common/text.h"
#include "platform/launcher.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "ui/device_list_view.h"

namespace pellux {

namespace {
constexpr const char* kInitialCaption = "Brenn Pellux";
// The help pages ship in help/ beside the executable.
constexpr const char* kDefaultHelpPath = "/help/welcome.htm";
}  // namespace

CUIMainFrame::CUIMainFrame(CPXClientUIDoc& document) : m_document(document) {
    setWindowTitle(kInitialCaption);
    if (rightToLeft(TextModule::UI, "MainView", "RTLUI"))
        setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QString::fromLocal8Bit(
        text(TextModule::UI, "MainWindow", "ApplicationTitle", "Korvane Pellux Manager").c_str()));
    // The view sends its commands through sendCommand, so they follow the same routing as the
    // frame's own.
    m_view = new CTarnListView(
        m_document, [this](UICommand command) { sendCommand(command); }, this);
    setCentralWidget(m_view);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
}

CUIMainFrame::~CUIMainFrame() = default;

void CUIMainFrame::updateAllViews() {
    m_view->onUpdate();
}

void CUIMainFrame::sendCommand(UICommand command) {
    switch (command) {
        case UICommand::CloseFrame:
            // The flag must be set before close(); otherwise closeEvent would ignore the close and
            // only hide the window.
            m_reallyClose = true;
            close();
            return;
        case UICommand::Exit:
            hide();
            return;
        case UICommand::Help:
            openHelp();
            return;
        default:
            break;
    }
    // The view gets the command first; only a command it reports as not its own reaches the
    // document.
    if (!m_view->onCommand(command))
        m_document.onCommand(command);
}

void CUIMainFrame::showFrame() {
    showNormal();
    update();
    raise();
    activateWindow();
    setFocus();
}

void CUIMainFrame::hideFrame() {
    hide();
}

std::string CUIMainFrame::helpPath() {
    std::string relative = text(TextModule::UI, "MainWindow", "HelpPath", kDefaultHelpPath);
    // Backslashes become slashes and a leading slash is ensured, e.g. help\start.htm becomes
    // /help/start.htm, appended to the executable's folder.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.empty() || relative.front() != '/')
        relative.insert(relative.begin(), '/');
    return platform::executableDir() + relative;
}

void CUIMainFrame::openHelp() {
    const std::string path = helpPath();
    if (!platform::openWithAssociation(path))
        platform::debugf(platform::LogCategory::UI, "cannot open help %s", path.c_str());
}

void CUIMainFrame::closeEvent(QCloseEvent* event) {
    if (m_reallyClose) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

void CUIMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const QSize size = event->size();
    // A size of 400x500 is resized to 560x500; the layout command waits for that second resize.
    if (size.width() < kMinWidth || size.height() < kMinHeight) {
        resize(std::max(size.width(), kMinWidth), std::max(size.height(), kMinHeight));
        return;  // the corrected size arrives as a resize of its own
    }
    sendCommand(UICommand::LayoutControls);
}

}  // namespace pellux
