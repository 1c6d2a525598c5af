#pragma once

#include <QDialog>

#include <functional>

// A dialog window whose Escape key and title-bar close button can be held back while work it
// started is under way (a web request that must not be left half-way from the user's view).
// Escape, the cancel road and the close button all end in close(); with WA_DeleteOnClose the
// window and its content go away once closed.
class GuardedDialogWindow : public QDialog {
    Q_OBJECT

public:
    explicit GuardedDialogWindow(QWidget* parent = nullptr);

    // Escape closes the window only while this answers true (unset: always).
    void setEscapeAllowed(std::function<bool()> allowed) { escapeAllowed_ = std::move(allowed); }
    // The title-bar close button closes it only while this answers true (unset: always).
    void setCloseAllowed(std::function<bool()> allowed) { closeAllowed_ = std::move(allowed); }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> escapeAllowed_;
    std::function<bool()> closeAllowed_;
};
