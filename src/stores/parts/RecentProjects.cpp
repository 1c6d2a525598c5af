/*
 * Keeps the recent projects in memory and mirrors them to the user-defaults store as JSON. Entries
 * are told apart by standardised path alone, so another title, date or spelling of the URL makes
 * no second entry. The changing methods build a new list, hand it to assign, which tells the
 * owner, and then call save. With persistence on, save trims the list and assigns it again, so one
 * change reaches the owner twice.
 */
#include "stores/parts/RecentProjects.h"

#include "models/codecs/JsonCodec.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStoreInternal.h"

#include <QSet>

namespace {

constexpr size_t maximumRecents = 8;

// "." and ".." removed from the path: two spellings of one package are one entry.
QUrl standardized(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments); }

// The key for comparing entries: /a/./b and /a/c/../b both give /a/b.
QString standardizedPath(const QUrl& url) { return standardized(url).path(); }

std::vector<RecentProject> cut(std::vector<RecentProject> recents)
{
    if (recents.size() > maximumRecents)
        recents.resize(maximumRecents);
    return recents;
}

}

RecentProjects::RecentProjects(bool persistenceEnabled, std::function<void()> changed)
    : persistenceEnabled_(persistenceEnabled)
    , changed_(std::move(changed))
{
}

// Order is kept and the first entry of a path wins, which in a newest-first list is the latest
// one.
std::vector<RecentProject> RecentProjects::deduplicatedRecents(const std::vector<RecentProject>& recents)
{
    std::vector<RecentProject> kept;
    QSet<QString> seen;
    for (const RecentProject& recent : recents) {
        const QString path = standardizedPath(recent.url);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        kept.push_back(RecentProject{recent.title, standardized(recent.url), recent.openedAt});
    }
    return kept;
}

std::vector<RecentProject> RecentProjects::loadRecents(const QString& key, bool* cleaned)
{
    // Set before the early return, so an absent value reports nothing to clean.
    if (cleaned)
        *cleaned = false;
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    const std::optional<QByteArray> stored = UserDefaults::dataValue(defaults, key);
    if (!stored)
        return {};
    // An unreadable value stays in place until the next write replaces it.
    const std::vector<RecentProject> decoded =
        JsonCodec::decodeRecentProjects(*stored).toOptional().value_or(std::vector<RecentProject>{});
    std::vector<RecentProject> kept = deduplicatedRecents(decoded);
    if (cleaned)
        *cleaned = kept != decoded;
    return kept;
}

void RecentProjects::restore()
{
    // A stored list that held duplicates is written back cleaned.
    bool cleaned = false;
    list_ = loadRecents(recentsKey_, &cleaned);
    if (cleaned)
        save();
}

void RecentProjects::assign(std::vector<RecentProject> recents)
{
    list_ = std::move(recents);
    changed_();
}

void RecentProjects::remember(const QUrl& url)
{
    RecentProject entry{ProjectStoreInternal::fileBaseName(url), standardized(url), QDateTime::currentDateTimeUtc()};
    const QString path = standardizedPath(url);
    std::vector<RecentProject> list;
    list.push_back(std::move(entry));
    for (const RecentProject& recent : list_) {
        if (standardizedPath(recent.url) != path)
            list.push_back(recent);
    }
    // Cut here too, because save returns early without persistence: eight old entries and the new
    // one make nine, and the last goes.
    assign(cut(deduplicatedRecents(list)));
    save();
}

void RecentProjects::remove(const RecentProject& removed)
{
    // The argument may be an element of list_ itself, so its path is taken before assign replaces
    // the list.
    const QString path = standardizedPath(removed.url);
    std::vector<RecentProject> list;
    for (const RecentProject& recent : list_) {
        if (standardizedPath(recent.url) != path)
            list.push_back(recent);
    }
    assign(std::move(list));
    save();
}

void RecentProjects::save()
{
    if (!persistenceEnabled_)
        return;
    assign(cut(deduplicatedRecents(list_)));
    // When encoding fails, the list in memory is already trimmed while the stored value stays as
    // it was.
    const std::optional<QByteArray> encoded = JsonCodec::encodeRecentProjects(list_).toOptional();
    if (!encoded)
        return;
    UserDefaults::setValue(recentsKey_, *encoded);
}
