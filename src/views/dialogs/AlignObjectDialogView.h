#pragma once

#include "models/DialogValues.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QPushButton;
class SymbolTileButton;

// The Align Object dialog: fifteen alignments, each click previewed at once through the
// caller's preview callback; Apply returns the chosen one, Cancel nothing.
class AlignObjectDialogView : public QWidget {
    Q_OBJECT

public:
    AlignObjectDialogView(std::function<void(AlignObjectAction)> preview, std::function<void(AlignObjectAction)> apply,
                          std::function<void()> cancel, QWidget* parent = nullptr);

    // Runs the dialog in a window titled "Align Object"; previews run while it waits.
    static std::optional<AlignObjectAction> request(std::function<void(AlignObjectAction)> preview);

    std::optional<AlignObjectAction> selectedAction() const { return selectedAction_; }
    SymbolTileButton* actionButton(AlignObjectAction action) const { return buttons_.at(action); }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    SymbolTileButton* makeButton(AlignObjectAction action);
    void choose(AlignObjectAction action);

    std::function<void(AlignObjectAction)> previewCallback_;
    std::function<void(AlignObjectAction)> applyCallback_;
    std::function<void()> cancelCallback_;
    std::optional<AlignObjectAction> selectedAction_;
    std::map<AlignObjectAction, SymbolTileButton*> buttons_;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
