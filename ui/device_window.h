#pragma once

#include <string>

#include <QMainWindow>

#include "ui/ui_state.h"

namespace pellux {

class CTarnListView;

// The device window: one list view, no menu bar. Closing it only hides it; the component
// closes it for real when it is unloaded.
class CUIMainFrame : public QMainWindow, public DocumentHost {
public:
    static constexpr int kMinWidth = 560;
    static constexpr int kMinHeight = 470;

    explicit CUIMainFrame(CPXClientUIDoc& document);
    ~CUIMainFrame() override;

    // DocumentHost
    void updateAllViews() override;
    void sendCommand(UICommand command) override;
    void showFrame() override;
    void hideFrame() override;

    CTarnListView* view() const { return m_view; }
    // The help page the Help command opens.
    static std::string helpPath();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openHelp();

    CPXClientUIDoc& m_document;
    CTarnListView* m_view = nullptr;
    bool m_reallyClose = false;
};

}  // namespace pellux
