#pragma once

#include <QWidget>

// The editor's workspace: the canvas over the page-coloured background, with the floating
// panels laid over its corners and the status bar over its bottom edge.
class EditorWorkspace : public QWidget {
    Q_OBJECT

public:
    enum class Place { canvas, toolPalette, historyPanel, colorPanel, layersPanel, statusBar };

    explicit EditorWorkspace(QWidget* parent = nullptr);

    // Puts `widget` (owned by the workspace) in its place; a null widget empties the place.
    void setWidget(Place place, QWidget* widget);
    QWidget* widget(Place place) const;

    static constexpr int canvasTopPadding = 28;
    static constexpr int panelEdgeMargin = 18;
    static constexpr int leadingPanelMargin = 14;
    // The least room between two panels that would otherwise meet.
    static constexpr int panelGap = 8;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void arrange();

    QWidget* places_[6] = {};
};
