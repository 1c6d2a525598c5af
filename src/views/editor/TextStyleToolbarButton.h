#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

// One of the text tool's style toggles (bold, italic, underline, strikethrough): a letter drawn
// in its own style, in the accent colour on an accent background while the style is on. A click
// asks for the opposite of the shown state through `toggled`; the owner writes it and shows it.
class TextStyleToolbarButton : public QAbstractButton {
    Q_OBJECT

public:
    TextStyleToolbarButton(QString label, QFont letterFont, QString title, QString helpDescription,
                           QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& title() const { return title_; }
    const QString& helpDescription() const { return helpDescription_; }
    bool isActive() const { return isActive_; }
    void setActive(bool active);

    QSize sizeHint() const override;

    static constexpr int side = 24;

signals:
    void toggled(bool requested);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QFont letterFont_;
    QString title_;
    QString helpDescription_;
    bool isActive_ = false;
};
