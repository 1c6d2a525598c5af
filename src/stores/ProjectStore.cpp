#include "stores/ProjectStore.h"

#include "services/platform/InMemorySecretStore.h"
#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStoreInternal.h"
#include "stores/RecoveryWriter.h"

ProjectStore::ProjectStore(bool persistenceEnabled, ProjectStoreServices services, QObject* parent)
    : QObject(parent)
    , persistenceEnabled_(persistenceEnabled)
    , questions_(services.questions ? std::move(services.questions) : std::make_shared<UnansweredQuestions>())
    , usageReporter_(std::move(services.usage))
    , apiKeys_(services.apiKeys ? std::move(services.apiKeys) : std::make_shared<InMemorySecretStore>())
{
    if (!persistenceEnabled_)
        return;
    settingsWriter_ = std::make_unique<UserDefaults::DeferredWriter>();

    // Start-up order: recents, settings, then the recovery file.
    // Compared with the list as stored, so that a list with duplicates is written back cleaned.
    const std::vector<RecentProject> stored = loadStoredRecents(recentsKey_);
    const std::vector<RecentProject> cleaned = deduplicatedRecents(stored);
    recents_ = cleaned;
    if (cleaned != stored)
        saveRecents();

    restoreSettings();

    const auto defaults = UserDefaults::open();
    if (RecoveryPreferences::restoresOnLaunch(*defaults))
        restoreAutosavedSession();
}

ProjectStore::~ProjectStore() = default;

void ProjectStore::setOpenProjects(std::vector<PaintProject> projects)
{
    openProjects_ = std::move(projects);
    emit openProjectsChanged();
}

void ProjectStore::setOpenProject(int index, PaintProject project)
{
    if (index < 0 || size_t(index) >= openProjects_.size())
        return;
    openProjects_[size_t(index)] = std::move(project);
    emit openProjectsChanged();
}

void ProjectStore::announceProjectChange(const QUuid& projectID)
{
    emit projectWillChange(projectID);
}

void ProjectStore::setActiveProjectID(std::optional<QUuid> id)
{
    activeProjectID_ = std::move(id);
    emit activeProjectIDChanged();
}

std::optional<int> ProjectStore::activeIndex() const
{
    if (!activeProjectID_)
        return std::nullopt;
    return projectIndex(*activeProjectID_);
}

QString ProjectStore::projectTitle(const QUuid& projectID) const
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return QStringLiteral("Sablecrest");
    const PaintProject& project = openProjects_[size_t(*index)];
    if (project.fileURL)
        return ProjectStoreInternal::fileBaseName(*project.fileURL);
    return project.title;
}

void ProjectStore::setStatusMessage(QString message)
{
    statusMessage_ = std::move(message);
    emit statusMessageChanged();
}

QString ProjectStore::nextUntitledTitle()
{
    ++untitledCount_;
    return untitledCount_ == 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(untitledCount_);
}
