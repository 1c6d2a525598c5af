#pragma once

#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QSizeF>
#include <QTextEdit>

#include <functional>

// The typing surface of a text draft. It lies over the draft's preview with its own glyphs
// invisible: the user sees the preview (the exact pixels the commit draws) and, from this
// editor, the caret in the text colour and the selection highlight, which fall on the preview
// because the text is laid out in the same font and wrap width scaled by the zoom. Plain text
// only; every change goes back to the draft, and a bare Escape commits it.
class InlineCanvasTextEditor : public QTextEdit {
    Q_OBJECT

public:
    struct Style {
        QSizeF textBoxSize; // canvas pixels
        ColorValue color;
        QString fontFamily;
        bool isBold = false;
        bool isItalic = false;
        bool isUnderlined = false;
        bool isStruckThrough = false;
        CanvasTextAlignment alignment = CanvasTextAlignment::left;
        double fontSize = 20; // canvas pixels
        double zoomScale = 1;

        friend bool operator==(const Style&, const Style&) = default;
    };

    explicit InlineCanvasTextEditor(QWidget* parent = nullptr);

    // Applies the draft's text (only when it differs, so the caret survives) and style, then
    // asks for the keyboard on the next turn of the event loop.
    void configure(const QString& text, const Style& style);
    const Style& style() const { return style_; }

    std::function<void(const QString&)> onTextChanged;
    std::function<void()> onCommit;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyStyle();
    void focusSoon();
    void reportText();

    Style style_;
    bool hasStyle_ = false;
    bool isConfiguring_ = false;
    QString reportedText_;
};
