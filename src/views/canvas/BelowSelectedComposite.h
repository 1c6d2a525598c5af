#pragma once


#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QUuid>

#include <list>
#include <memory>
#include <vector>

// The checkerboard and the layers under a project's selected layer as a repaint draws them over
// the whole part of the canvas the viewport shows, kept so that the repaints that follow an edit
// of the selected layer (a stroke, its opacity, an undo, a step through the history) draw one
// image and then the selected layer and those above it, one by one as always. Drawing the layers
// in order over what lies under them is the only grouping that gives the very pixels of a full
// repaint, so only the layers under the selected one are kept together.
//
// A composite is kept for what it was drawn from: each layer's pixels (by the identity of its
// PNG value, which the composite does not keep alive), opacity and visibility, the canvas's size, the zoom, where the canvas lies in the
// viewport and the viewport's size. Anything else is drawn anew. One composite a project, for
// the few projects shown last (tabs).
class BelowSelectedComposite {
public:
    struct Layer {
        QUuid id;
        // The identity of the layer's PNG value (null without one), and a reference that keeps
        // it from being taken by another value without keeping the bytes.
        const void* png = nullptr;
        std::weak_ptr<const void> pngAlive;
        double opacity = 1;
        bool isVisible = true;
    };
    struct Key {
        QUuid project;
        std::vector<Layer> layers;
        QSizeF canvas;
        double zoom = 0;
        QPointF canvasOrigin;
        QSize viewport;
        int level = 0;
    };

    // The composite drawn for the key; null when none is kept.
    QImage find(const Key& key);
    // The project's kept composite when it was drawn for the key's bottom layers only (one
    // selected lower down, or before layers were added over it), with all else as the key
    // says: with how many layers it holds. Drawing the key's other layers over it in order
    // gives the very pixels of the key's composite, as a build draws layer after layer. A null
    // image when none is kept.
    struct Part {
        QImage image;
        size_t layers = 0;
    };
    Part findPart(const Key& key);
    void keep(Key key, QImage image);

    // Composites drawn so far (tests).
    qint64 builds() const { return builds_; }
    void clear() { entries_.clear(); }

    static constexpr size_t capacity = 3;

private:
    static bool same(const Key& a, const Key& b);
    static bool sameView(const Key& a, const Key& b);
    static bool sameLayer(const Layer& a, const Layer& b);
    struct Entry {
        Key key;
        QImage image;
    };
    std::list<Entry> entries_; // most recently used first
    qint64 builds_ = 0;
};
