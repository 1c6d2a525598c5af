/*
 * Holds drawn images in a short list and finds them by comparing keys field by field. The caller
 * tries find first, then findPart for an image to build on, and gives the result to keep. Both
 * lookups share sameView and sameLayer, so a full and a partial match ask the same of every layer
 * they compare.
 */
#include "views/canvas/BelowSelectedComposite.h"

#include <algorithm>

QImage BelowSelectedComposite::find(const Key& key)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&key](const Entry& e) { return same(e.key, key); });
    if (found == entries_.end())
        return QImage();
    // Relinks the entry at the front without copying it, so keep drops the least recently used one
    // from the back.
    entries_.splice(entries_.begin(), entries_, found);
    return entries_.front().image;
}

void BelowSelectedComposite::keep(Key key, QImage image)
{
    ++builds_;
    // One a project: a project's earlier composite no longer shows.
    entries_.remove_if([&key](const Entry& e) { return e.key.project == key.project; });
    entries_.push_front(Entry{std::move(key), std::move(image)});
    while (entries_.size() > capacity)
        entries_.pop_back();
}

BelowSelectedComposite::Part BelowSelectedComposite::findPart(const Key& key)
{
    for (const Entry& e : entries_) {
        if (e.key.project != key.project)
            continue;
        // Ends the search at once, since keep leaves one entry a project. Equal layer counts are
        // refused: find answers those.
        if (!sameView(e.key, key) || e.key.layers.empty() || e.key.layers.size() >= key.layers.size())
            return {};
        for (size_t i = 0; i < e.key.layers.size(); ++i) {
            if (!sameLayer(e.key.layers[i], key.layers[i]))
                return {};
        }
        return Part{e.image, e.key.layers.size()};
    }
    return {};
}

bool BelowSelectedComposite::same(const Key& a, const Key& b)
{
    if (a.project != b.project || !sameView(a, b) || a.layers.size() != b.layers.size())
        return false;
    for (size_t i = 0; i < a.layers.size(); ++i) {
        if (!sameLayer(a.layers[i], b.layers[i]))
            return false;
    }
    return true;
}

bool BelowSelectedComposite::sameView(const Key& a, const Key& b)
{
    return a.canvas == b.canvas && a.zoom == b.zoom && a.canvasOrigin == b.canvasOrigin && a.viewport == b.viewport
        && a.level == b.level;
}

bool BelowSelectedComposite::sameLayer(const Layer& x, const Layer& y)
{
    // A freed buffer's address can be taken by another value, so equal pointers count only while
    // both references live.
    return x.id == y.id && x.opacity == y.opacity && x.isVisible == y.isVisible && x.png == y.png
        && !(x.png && (x.pngAlive.expired() || y.pngAlive.expired()));
}
