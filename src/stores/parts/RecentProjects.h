#pragma once

#include "models/PaintProject.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// The recent-projects list: newest first, one entry per standardised path ("." and ".." taken
// out) and, once changed, no more than eight entries. A list read from the user-defaults store
// is shown as stored, duplicates removed, until the next change. Every assignment tells the
// owner through `changed`; without persistence nothing is read or written.
class RecentProjects {
public:
    RecentProjects(bool persistenceEnabled, std::function<void()> changed);

    const std::vector<RecentProject>& list() const { return list_; }

    // Reads the stored list; one that held duplicates is written back cleaned.
    void restore();
    // Puts the project at the front, replacing an entry of the same path.
    void remember(const QUrl& url);
    // Removes the entry of the same path, whatever its title and date.
    void remove(const RecentProject& recent);
    // Cuts the list to its limit and writes it.
    void save();

    // The stored list under the key, duplicates removed; empty when absent or unreadable. With
    // `cleaned`, tells whether removing duplicates changed the list as stored.
    static std::vector<RecentProject> loadRecents(const QString& key, bool* cleaned = nullptr);
    // The first entry of each standardised path, with that path.
    static std::vector<RecentProject> deduplicatedRecents(const std::vector<RecentProject>& recents);

private:
    void assign(std::vector<RecentProject> recents);

    std::vector<RecentProject> list_;
    const QString recentsKey_ = QStringLiteral("Sablecrest.recents");
    const bool persistenceEnabled_;
    std::function<void()> changed_;
};
