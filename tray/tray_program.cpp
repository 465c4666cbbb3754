#include "tray_program.h"

#include <QApplication>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/message_window.h"
#include "tray/command_line.h"
#include "tray/modal_dialogs.h"
#include "tray/signal_bridge.h"
#include "tray/single_instance.h"
#include "tray/tray_frame.h"

namespace pellux {

int runTrayProgram(int& argc, char** argv) {
    QApplication app(argc, argv);
    // The program lives in the notification area; closing the device window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.notifyRunning(uint32_t(FrameCommand::Open)))
        return 0;
    instance.listen(uint32_t(FrameCommand::Open), [](uint32_t command) {
        if (platform::MessageWindow* frame = platform::MessageWindow::find(kFrameTitle))
            frame->post(WM_COMMAND, command, 0);
    });

    const CommandLine commandLine = parseCommandLine(joinArguments(argc, argv));

    CSTMainFrame frame;
    if (!frame.create())
        return 1;
    SignalBridge signalBridge([&frame] {
        // Exit is posted after the open dialogs end, so that it runs from this loop once
        // their nested loops have returned, and the shutdown keeps its usual order.
        rejectModalDialogs();
        frame.window().post(WM_COMMAND, uint32_t(FrameCommand::Exit), 0);
    });
    frame.actOnCommandLine(commandLine);
    platform::debugOut(platform::LogCategory::Tray, "running");
    return platform::runEventLoop();
}

}  // namespace pellux
