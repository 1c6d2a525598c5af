#pragma once

#include "models/PaintProject.h"

#include <QWidget>

#include <optional>

class ProjectStore;
class QLabel;

// The one-line bar along the bottom of the editor's workspace: the pointer's canvas position
// while the canvas reports one, then the store's status line.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(ProjectStore& store, QWidget* parent = nullptr);

    // "12 x 40"; a coordinate that is not finite or does not fit a 64-bit integer shows as "?".
    static QString positionText(const CanvasPoint& point);

    QLabel* positionLabel() const { return position_; }
    QLabel* messageLabel() const { return message_; }

    static constexpr int barHeight = 24;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPosition();
    void showMessage();

    ProjectStore& store_;
    QLabel* position_ = nullptr;
    QLabel* message_ = nullptr;
};
