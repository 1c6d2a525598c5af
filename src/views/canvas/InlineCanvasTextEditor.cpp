#include "views/canvas/InlineCanvasTextEditor.h"

#include "raster/LayerRasterText.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Commands that belong to the menus (the project's history, and cut, copy and paste, which
// the menus hand back here when they have no canvas pixels to work on).
bool isMenuCommand(const QKeyEvent* key)
{
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Cut)
        || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste);
}

}

InlineCanvasTextEditor::InlineCanvasTextEditor(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Undo acts on the project's history only, never on the typing.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The caret is drawn here in the text colour (paintEvent): Qt's own takes no colour of ours.
    setCursorWidth(0);
    // The text area does not scroll: what runs past its bottom edge is cut off, as in the
    // preview beneath, so caret and preview stay aligned.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [bar](int value) {
            if (value != 0)
                bar->setValue(0);
        });
    }
    connect(this, &QTextEdit::textChanged, this, &InlineCanvasTextEditor::reportText);
}

void InlineCanvasTextEditor::configure(const QString& text, const Style& style)
{
    isConfiguring_ = true;
    // A replaced text starts over in the document's default format: the style is applied again.
    const bool replaced = toPlainText() != text;
    if (replaced) {
        setPlainText(text);
        moveCursor(QTextCursor::End);
    }
    reportedText_ = text;
    if (replaced || !hasStyle_ || !(style == style_)) {
        style_ = style;
        hasStyle_ = true;
        applyStyle();
    }
    isConfiguring_ = false;
    focusSoon();
}

void InlineCanvasTextEditor::applyStyle()
{
    const double z = style_.zoomScale;
    QFont font = LayerRasterService::detail::textFont(style_.fontFamily, style_.isBold, style_.isItalic,
                                                      std::max(style_.fontSize * z, 0.01), logicalDpiY());
    font.setUnderline(style_.isUnderlined);
    font.setStrikeOut(style_.isStruckThrough);
    document()->setDefaultFont(font);

    QPalette p = palette();
    QColor caret = style_.color.toQColor();
    p.setColor(QPalette::Text, caret);
    p.setColor(QPalette::Base, Qt::transparent);
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlphaF(0.35f);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::transparent);
    setPalette(p);

    QTextOption option = document()->defaultTextOption();
    option.setAlignment(LayerRasterService::detail::textAlignment(style_.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setLineWrapColumnOrWidth(std::max(1, int(std::lround(z * style_.textBoxSize.width()))));

    // The glyphs are clear: only caret and highlight show over the preview.
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::transparent);
    format.setFontUnderline(style_.isUnderlined);
    format.setFontStrikeOut(style_.isStruckThrough);
    QTextBlockFormat block;
    block.setAlignment(LayerRasterService::detail::textAlignment(style_.alignment));
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(block);
    all.setCharFormat(format);
    QTextCursor caretCursor = textCursor();
    caretCursor.mergeBlockFormat(block);
    setTextCursor(caretCursor);
    setCurrentCharFormat(format);
}

void InlineCanvasTextEditor::focusSoon()
{
    QPointer<InlineCanvasTextEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->window() && self->isVisible() && !self->hasFocus())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void InlineCanvasTextEditor::reportText()
{
    if (isConfiguring_)
        return;
    const QString text = toPlainText();
    // Formatting changes arrive here as well: only a new text is reported.
    if (text == reportedText_)
        return;
    reportedText_ = text;
    if (onTextChanged)
        onTextChanged(text);
}

bool InlineCanvasTextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isMenuCommand(static_cast<QKeyEvent*>(event))) {
        // Not taken here: the menu's shortcut runs first.
        event->ignore();
        return false;
    }
    return QTextEdit::event(event);
}

void InlineCanvasTextEditor::keyPressEvent(QKeyEvent* event)
{
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & held)) {
        if (onCommit)
            onCommit();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void InlineCanvasTextEditor::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!hasFocus() || textCursor().hasSelection())
        return;
    QRect caret = cursorRect();
    caret.setWidth(std::max(1, int(std::lround(style_.zoomScale))));
    QPainter painter(viewport());
    painter.fillRect(caret, style_.color.toQColor());
}

// The text area never scrolls: the wheel scrolls or zooms the canvas under it.
void InlineCanvasTextEditor::wheelEvent(QWheelEvent* event) { event->ignore(); }
