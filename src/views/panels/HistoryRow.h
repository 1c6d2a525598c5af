#pragma once

#include "models/PaintHistory.h"

#include <QAbstractButton>

// One step of the history panel: the step's symbol and title. The current step has an accent
// background and outline; steps that can be redone are drawn faded.
class HistoryRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit HistoryRow(QWidget* parent = nullptr);

    void setEntry(const PaintHistoryEntry& entry, bool isSelected, bool isFuture);
    const QUuid& entryID() const { return entryID_; }
    const QString& title() const { return title_; }
    bool isSelectedEntry() const { return selected_; }
    bool isFuture() const { return future_; }

    QSize sizeHint() const override;

    static constexpr int rowHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid entryID_;
    QString title_;
    QString symbolName_;
    bool selected_ = false;
    bool future_ = false;
};
