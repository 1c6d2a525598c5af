#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "services/platform/InMemorySecretStore.h"
#include "services/platform/QuestionsWithNormalPointer.h"
#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStoreInternal.h"
#include "stores/RecoveryWriter.h"

ProjectStore::ProjectStore(bool persistenceEnabled, ProjectStoreServices services, QObject* parent)
    : QObject(parent)
    , settings_(persistenceEnabled)
    , recents_(persistenceEnabled, [this] { emit recentsChanged(); })
    , persistenceEnabled_(persistenceEnabled)
    , recoveryFiles_(persistenceEnabled)
    // A question can come in the middle of work that shows the busy pointer, and waits for the user.
    , questions_(std::make_shared<QuestionsWithNormalPointer>(
          services.questions ? std::move(services.questions) : std::make_shared<UnansweredQuestions>()))
    , usageReporter_(std::move(services.usage))
    , apiKeys_(services.apiKeys ? std::move(services.apiKeys) : std::make_shared<InMemorySecretStore>())
    , pixels_(services.pixels ? std::move(services.pixels) : std::make_shared<PixelCache>())
{
    // An answer given while a layer's bytes were still to be made said unsaved for want of them.
    // A queued signal rather than a call posted from the background thread: Qt makes the event
    // itself, so nothing of ours crosses threads where ThreadSanitizer cannot see the hand-over.
    connect(
        this, &ProjectStore::madeInBackground, this,
        [this] {
            if (savedState_.awaitsBytes())
                emit unsavedStateChanged();
        },
        Qt::QueuedConnection);
    pixels_->tellWhenMadeInBackground(this, [this] { emit madeInBackground(QPrivateSignal{}); });

    if (!persistenceEnabled_)
        return;

    // Start-up order: recents, settings, then the recovery file.
    recents_.restore();

    settings_.restoreSettings(availableTextFontFamilies(), defaultTextFontFamily());

    const SettingsSnapshot defaults = UserDefaults::snapshot();
    if (RecoveryPreferences::restoresOnLaunch(defaults))
        restoreAutosavedSession();
}

ProjectStore::~ProjectStore()
{
    pixels_->stopTelling(this);
    if (recoveryWriter_)
        pixels_->stopTelling(recoveryWriter_.get());
}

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

void ProjectStore::setStatusMessage(QString message, StatusKind kind)
{
    statusLine_.show(std::move(message), kind);
    emit statusMessageChanged();
}

void ProjectStore::setSaveOutcome(QString message, StatusKind kind)
{
    statusLine_.showSaveOutcome(std::move(message), kind);
    emit statusMessageChanged();
}
