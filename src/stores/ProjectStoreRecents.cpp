/*
 * Keeps the list of recently opened projects, newest first, in memory and in the user defaults.
 * Entries count as the same when their normalized paths match, whatever their titles or dates.
 * Changes go through setRecents, which tells listeners, and then saveRecents, which trims the list
 * and writes it if persistence is on.
 */
#include "stores/ProjectStore.h"

#include "models/codecs/JsonCodec.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStoreInternal.h"

#include <QSet>

namespace {

constexpr size_t maximumRecents = 8;

// "." and ".." removed from the path: two spellings of one package are one entry.
QUrl standardized(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments); }

QString standardizedPath(const QUrl& url) { return standardized(url).path(); }

// Drops entries from the end, so the list must be in order, newest first: of ten entries the first
// eight stay.
std::vector<RecentProject> cut(std::vector<RecentProject> recents)
{
    if (recents.size() > maximumRecents)
        recents.resize(maximumRecents);
    return recents;
}

}

// The first entry for a path wins and the order is kept, so a newer entry must stand before an
// older one. "/a/./b" and "/a/b" count as one path.
std::vector<RecentProject> ProjectStore::deduplicatedRecents(const std::vector<RecentProject>& recents)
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

std::vector<RecentProject> ProjectStore::loadStoredRecents(const QString& key)
{
    const auto defaults = UserDefaults::open();
    const std::optional<QByteArray> stored = UserDefaults::dataValue(*defaults, key);
    if (!stored)
        return {};
    // An unreadable value stays in place until the next write replaces it.
    return JsonCodec::decodeRecentProjects(*stored).toOptional().value_or(std::vector<RecentProject>{});
}

std::vector<RecentProject> ProjectStore::loadRecents(const QString& key)
{
    return deduplicatedRecents(loadStoredRecents(key));
}

void ProjectStore::setRecents(std::vector<RecentProject> recents)
{
    recents_ = std::move(recents);
    emit recentsChanged();
}

// Puts the project at the front with the present time and leaves out its older entry, so reopening
// moves it up instead of listing it twice.
void ProjectStore::rememberRecent(const QUrl& url)
{
    RecentProject entry{ProjectStoreInternal::fileBaseName(url), standardized(url), QDateTime::currentDateTimeUtc()};
    const QString path = standardizedPath(url);
    std::vector<RecentProject> list;
    list.push_back(std::move(entry));
    for (const RecentProject& recent : recents_) {
        if (standardizedPath(recent.url) != path)
            list.push_back(recent);
    }
    setRecents(cut(deduplicatedRecents(list)));
    saveRecents();
}

// Matches by path alone, so an entry with another title or date for the same path goes too.
void ProjectStore::removeRecent(const RecentProject& removed)
{
    const QString path = standardizedPath(removed.url);
    std::vector<RecentProject> list;
    for (const RecentProject& recent : recents_) {
        if (standardizedPath(recent.url) != path)
            list.push_back(recent);
    }
    setRecents(std::move(list));
    saveRecents();
}

void ProjectStore::saveRecents()
{
    // Without persistence the list still works in memory, but nothing is written.
    if (!persistenceEnabled_)
        return;
    // Signals a second time after the caller's own setRecents, so listeners must cope with
    // repeated signals.
    setRecents(cut(deduplicatedRecents(recents_)));
    const std::optional<QByteArray> encoded = JsonCodec::encodeRecentProjects(recents_).toOptional();
    if (!encoded)
        return;
    UserDefaults::setValue(recentsKey_, *encoded);
}
