#pragma once

#include <QWidget>

class QScrollBar;

// The editor's workspace: the canvas over the page-coloured background, with the floating
// panels laid over its corners and the status bar over its bottom edge.
//
// Where the workspace is short (a small screen, a scaled display, the smallest window) the
// panels make room rather than cover one another or the middle of the canvas: the palette
// takes more cells to a row, the history panel and then the layers list give up rows, and
// only where that is not enough does a lower panel step inwards beside the upper one. What
// the panels leave free between them is the canvas's clear area, where a fitted picture goes.
//
// The canvas ends above the status bar, so its scroll bars do too, and no panel lies over a
// scroll bar the canvas shows: the panels that would, stand clear of it.
class EditorWorkspace : public QWidget {
    Q_OBJECT

public:
    enum class Place { canvas, toolPalette, historyPanel, colorPanel, layersPanel, statusBar };

    explicit EditorWorkspace(QWidget* parent = nullptr);

    // Puts `widget` (owned by the workspace) in its place; a null widget empties the place.
    void setWidget(Place place, QWidget* widget);
    QWidget* widget(Place place) const;

    // The part of the workspace between the panels of the two sides, below the canvas's top
    // padding and above the status bar; the colour panel counts at its collapsed size, since
    // its numeric column opens over the canvas only while the user works with it.
    QRect canvasClearArea() const { return clearArea_; }

    static constexpr int canvasTopPadding = 28;
    static constexpr int panelEdgeMargin = 18;
    static constexpr int leadingPanelMargin = 14;
    // The least room between two panels that would otherwise meet.
    static constexpr int panelGap = 8;

signals:
    void canvasClearAreaChanged(QRect area);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    struct LeadingSide {
        int paletteColumns = 0;
        QRect palette;
        QRect colours;
    };
    struct TrailingSide {
        QRect history;
        QRect layers;
    };

    void arrange();
    LeadingSide leadingSide(QSize colours) const;
    TrailingSide trailingSide() const;
    bool shown(Place place) const;
    int statusBarHeight() const;
    // Everything from below the canvas's top padding down to the status bar.
    QRect canvasPlace() const;
    // The canvas's scroll bar of that orientation, while the canvas shows it; else null.
    QScrollBar* shownScrollBar(Qt::Orientation orientation) const;
    // Where panels that would end at `edge` end instead, to stand clear of the canvas's scroll
    // bar of that orientation.
    int clearOfScrollBar(int edge, Qt::Orientation orientation) const;
    // Where the panels in the bottom corners end.
    int panelsBottom() const;

    QWidget* places_[6] = {};
    QRect clearArea_;
};
