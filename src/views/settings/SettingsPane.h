#pragma once

#include <QScrollArea>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The frame every settings pane shares: grouped sections, each an optional header, a rounded
// box of rows and an optional footer, in a column that scrolls when the window is short.
class SettingsPane : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsPane(QWidget* parent = nullptr);

    // Starts a new section; the rows added next go into it.
    void addSection(const QString& header = {}, const QString& footer = {});
    // Adds a row to the current section, with a thin line between rows.
    void addRow(QWidget* row);
    // A row of a leading text, flexible space and the given control.
    QWidget* labelledRow(const QString& text, QWidget* control);

    // The secondary text style of value labels and footers.
    static void makeSecondary(QLabel* label);

private:
    void closeSection();

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
};
