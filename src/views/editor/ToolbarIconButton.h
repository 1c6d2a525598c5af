#pragma once

#include <QAbstractButton>
#include <QString>

// An icon button of the command bar: only the symbol is drawn; the title and the one-sentence
// help belong to the hover tooltip. The accent highlight marks a command that is on.
class ToolbarIconButton : public QAbstractButton {
    Q_OBJECT

public:
    ToolbarIconButton(QString title, QString systemImage, QString helpDescription, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& systemImage() const { return systemImage_; }
    const QString& helpDescription() const { return helpDescription_; }
    bool isActive() const { return isActive_; }

    void setSystemImage(const QString& systemImage);
    void setActive(bool active);

    QSize sizeHint() const override;

    static constexpr int buttonWidth = 28;
    static constexpr int buttonHeight = 26;
    static constexpr int symbolSize = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString systemImage_;
    QString helpDescription_;
    bool isActive_ = false;
};
