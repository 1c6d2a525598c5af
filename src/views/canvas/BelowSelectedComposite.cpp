#include "views/canvas/BelowSelectedComposite.h"

#include <algorithm>

QImage BelowSelectedComposite::find(const Key& key)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&key](const Entry& e) { return same(e.key, key); });
    if (found == entries_.end())
        return QImage();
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

bool BelowSelectedComposite::same(const Key& a, const Key& b)
{
    if (a.project != b.project || a.canvas != b.canvas || a.zoom != b.zoom || a.canvasOrigin != b.canvasOrigin
        || a.viewport != b.viewport || a.level != b.level || a.layers.size() != b.layers.size())
        return false;
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const Layer& x = a.layers[i];
        const Layer& y = b.layers[i];
        if (x.id != y.id || x.opacity != y.opacity || x.isVisible != y.isVisible || x.png != y.png
            || (x.png && (x.pngAlive.expired() || y.pngAlive.expired())))
            return false;
    }
    return true;
}
