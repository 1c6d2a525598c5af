#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A plugin's symbol in its accent colour, centred on a rounded square of the accent, faded.
class PluginSymbolTile : public QWidget {
    Q_OBJECT

public:
    PluginSymbolTile(const QString& symbolName, const QColor& accent, int side, int cornerRadius, int glyphSize,
                     double backgroundOpacity, QWidget* parent = nullptr);

    QColor backgroundColour() const;
    const QColor& accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QColor accent_;
    int cornerRadius_;
    int glyphSize_;
    double backgroundOpacity_;
};
