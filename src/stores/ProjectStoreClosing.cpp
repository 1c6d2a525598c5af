#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "services/platform/ProjectPanelService.h"
#include "stores/ProjectStoreFilesInternal.h"

#include <algorithm>

using ProjectStoreFilesInternal::displayName;

bool ProjectStore::isBlankUntouchedProject(const PaintProject& project) const
{
    if (project.fileURL)
        return false;
    return histories_.holdsOnly(project.id, QStringLiteral("New Project"));
}

bool ProjectStore::hasUnsavedChanges(const QUuid& projectID) const
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return false;
    const PaintProject& project = openProjects_[size_t(*index)];
    return !isBlankUntouchedProject(project) && isProjectUnsaved(project);
}

bool ProjectStore::isUnsavedNow(const PaintProject& project) const
{
    // The answer matters now, and nothing waits for bytes still being compressed: their pixels are
    // compared instead. Pixels that cannot be compared count as a change.
    return savedState_.isUnsavedNow(project, [this](const PngData& now, const PngData& saved) {
        return pixels_->samePixels(now, saved).value_or(false);
    });
}

bool ProjectStore::closeProjectRequestingSave(const QUuid& projectID)
{
    // Unfinished work on the canvas counts when deciding whether to ask.
    emit unsavedWorkQuestionWillBeAsked();
    announceProjectChange(projectID);
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return false;
    const PaintProject& project = openProjects_[size_t(*index)];
    if (isBlankUntouchedProject(project) || !isUnsavedNow(project)) {
        closeProject(projectID);
        return true;
    }
    switch (ProjectPanelService::requestSaveBeforeClosing(*questions_, projectTitle(projectID))) {
    case ProjectPanelService::SaveBeforeCloseChoice::save:
        if (!saveProjectForClose(projectID))
            return false;
        closeProject(projectID);
        return true;
    case ProjectPanelService::SaveBeforeCloseChoice::dontSave:
        closeProject(projectID);
        return true;
    case ProjectPanelService::SaveBeforeCloseChoice::cancel:
        break;
    }
    setStatusMessage(QStringLiteral("Close cancelled"));
    return false;
}

bool ProjectStore::closeActiveProjectRequestingSave()
{
    if (!activeProjectID_ || !activeIndex())
        return false;
    const QUuid projectID = *activeProjectID_;
    return closeProjectRequestingSave(projectID);
}

void ProjectStore::closeProject(const QUuid& closedID)
{
    // A copy: the caller may pass a reference to activeProjectID_, which changes below.
    const QUuid projectID = closedID;
    const std::optional<int> found = projectIndex(projectID);
    if (!found)
        return;
    const size_t index = size_t(*found);
    const bool wasActive = activeProjectID_ && *activeProjectID_ == projectID;
    openProjects_.erase(openProjects_.begin() + std::ptrdiff_t(index));
    emit openProjectsChanged();
    if (openProjects_.empty())
        setActiveProjectID(std::nullopt);
    else if (wasActive)
        setActiveProjectID(openProjects_[std::min(index, openProjects_.size() - 1)].id);
    histories_.forget(projectID);
    emit historiesChanged();
    savedState_.forget(projectID);
    persistAutosavedSession();
    // With no project open, nothing the pixel cache keeps (decoded layers and their levels, images
    // waiting to be made, memory kept for a next edit) can be asked for soon: it all goes.
    if (openProjects_.empty())
        pixels_->releaseEverything();
}

bool ProjectStore::saveProjectForClose(const QUuid& projectID)
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return true;
    const PaintProject& project = openProjects_[size_t(*index)];
    if (project.fileURL) {
        const std::optional<SaveFormat> format = saveFormatForFileURL(*project.fileURL);
        // A project of several layers bound to an exported image would lose its layers if it
        // were closed after flattening them into that image again: ask where to keep it.
        const bool flattens = format && *format != SaveFormat::project && project.layers.size() >= 2;
        if (format && !flattens)
            return saveProject(*index, SaveDestination{*project.fileURL, *format});
    }
    const std::optional<SaveDestination> destination =
        ProjectPanelService::chooseSaveDestination(*questions_, displayName(project));
    if (!destination) {
        setSaveOutcome(QStringLiteral("Save cancelled"));
        return false;
    }
    const std::optional<int> current = projectIndex(projectID);
    return !current || saveProject(*current, *destination);
}

bool ProjectStore::shouldTerminateAfterHandlingUnsavedProjects()
{
    emit unsavedWorkQuestionWillBeAsked();
    const std::vector<PaintProject> projects = openProjects_;
    for (const PaintProject& listed : projects) {
        // Unfinished work on the canvas counts, and the question must see it.
        announceProjectChange(listed.id);
        const std::optional<int> index = projectIndex(listed.id);
        if (!index || !isUnsavedNow(openProjects_[size_t(*index)]))
            continue;
        setActiveProjectID(listed.id);
        switch (ProjectPanelService::requestSaveBeforeClosing(*questions_, projectTitle(listed.id))) {
        case ProjectPanelService::SaveBeforeCloseChoice::save:
            if (!saveProjectForClose(listed.id))
                return false;
            break;
        case ProjectPanelService::SaveBeforeCloseChoice::dontSave:
            break;
        case ProjectPanelService::SaveBeforeCloseChoice::cancel:
            setStatusMessage(QStringLiteral("Quit cancelled"));
            return false;
        }
    }
    return true;
}
