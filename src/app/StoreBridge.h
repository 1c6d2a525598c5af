/*
 * Lets callers use store commands that may or may not exist, with the choice made at compile time.
 * Each constant tests whether certain calls on the store type would compile, and the function
 * templates below use it in an if constexpr to make the call or fall back to a fixed answer. No
 * state is kept, and the tests run nothing. A command renamed or given other parameters in the
 * store causes no compile error here: its constant turns false and its wrapper goes quiet, so the
 * two must be changed together.
 */
#pragma once

#include "models/PaintProject.h"
#include "services/PluginLibraryService.h"
#include "stores/ProjectStore.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <concepts>
#include <optional>

// The store's commands are being added in parallel by several areas. The shell reaches every
// command that is not yet part of the store through this bridge: each `has...` constant tells
// whether the store offers the command in this build, and the menu keeps an item disabled while
// its command is missing, rather than offering an item that does nothing. Once every command
// has landed the bridge can be folded into direct calls.
namespace StoreBridge {

// S has to be a template parameter: only then does an invalid call make the constant false instead
// of stopping the build. The default lets callers write hasOpenProject<> for the real store. The
// result must be exactly an optional project, so a store function returning a plain PaintProject
// or a bool counts as absent.
template <typename S = ProjectStore>
inline constexpr bool hasOpenProject = requires(S& s, const QUrl& url) {
    { s.openProject(url) } -> std::same_as<std::optional<PaintProject>>;
};
// Tests the createProject overload that takes a URL; hasCreateProjectFromImage tests the one that
// takes an image, and either can exist without the other.
template <typename S = ProjectStore>
inline constexpr bool hasImportImageAsProject = requires(S& s, const QUrl& url) {
    { s.createProject(url) } -> std::same_as<std::optional<PaintProject>>;
};
// Only the call is tested, not its result. The wrapper returns that result as an optional project,
// so a store function returning void would pass here and then fail to compile there.
template <typename S = ProjectStore>
inline constexpr bool hasOpenProjectFromPanel = requires(S& s) { s.openProjectFromPanel(); };
// The numbers only stand for three double arguments; the expression is never evaluated and creates
// no project.
template <typename S = ProjectStore>
inline constexpr bool hasCreateUntitledProject = requires(S& s) { s.createUntitledProject(1.0, 1.0, 96.0); };
template <typename S = ProjectStore>
inline constexpr bool hasCreateProjectFromImage = requires(S& s, const PastedImage& image) {
    s.createProject(image, std::optional<QString>());
};
// Both commands have to exist. With only one of them, the constant is false and both save wrappers
// do nothing.
template <typename S = ProjectStore>
inline constexpr bool hasSave = requires(S& s) { s.saveActiveProject(); s.saveActiveProjectAs(); };
// All three calls must be valid, closeProject included, although the wrappers below use only the
// two that request a save.
template <typename S = ProjectStore>
inline constexpr bool hasClosing = requires(S& s, const QUuid& id) {
    { s.closeProjectRequestingSave(id) } -> std::convertible_to<bool>;
    { s.closeActiveProjectRequestingSave() } -> std::convertible_to<bool>;
    s.closeProject(id);
};
template <typename S = ProjectStore>
inline constexpr bool hasQuitWalk = requires(S& s) {
    { s.shouldTerminateAfterHandlingUnsavedProjects() } -> std::convertible_to<bool>;
};
template <typename S = ProjectStore>
inline constexpr bool hasImportLayer = requires(S& s) { s.importLayerFromFile(); };
// One constant covers four commands, so losing any one of them in the store turns off all four
// layer wrappers.
template <typename S = ProjectStore>
inline constexpr bool hasLayerCommands = requires(S& s, const QUuid& id) {
    s.addLayer();
    s.deleteSelectedLayer();
    s.duplicateSelectedLayer();
    s.flattenLayerDown(id);
};
// The argument only shows that a bool is accepted; the constant holds for both flip directions.
template <typename S = ProjectStore>
inline constexpr bool hasFlip = requires(S& s) { s.flipSelectedLayer(true); };
template <typename S = ProjectStore>
inline constexpr bool hasInvert = requires(S& s) { s.invertActiveImage(); };
// The command and the question whether it is available go together, so a menu item cannot have one
// without the other.
template <typename S = ProjectStore>
inline constexpr bool hasRepeat = requires(S& s) {
    s.repeatLastAction();
    { s.canRepeatLastAction() } -> std::convertible_to<bool>;
};
template <typename S = ProjectStore>
inline constexpr bool hasSelectAll = requires(S& s) { s.selectAllCanvas(); };
template <typename S = ProjectStore>
inline constexpr bool hasDropSelection = requires(S& s) {
    s.dropSelection();
    { s.canDropSelection() } -> std::convertible_to<bool>;
};
template <typename S = ProjectStore>
inline constexpr bool hasCutCopy = requires(S& s) {
    { s.cutSelectedCanvasPixels() } -> std::convertible_to<bool>;
    { s.copySelectedCanvasPixels() } -> std::convertible_to<bool>;
};
template <typename S = ProjectStore>
inline constexpr bool hasPasteIntoProject = requires(S& s, const PastedImage& image) {
    s.pasteImageIntoActiveProject(image, true);
};
// The result is not tested here, but applyPlugin below returns it as a bool, so the store's
// function must give something that converts to one.
template <typename S = ProjectStore>
inline constexpr bool hasApplyPlugin = requires(S& s, const SablecrestPlugin& plugin) { s.applyPlugin(plugin); };

// The calls. Each does nothing (and answers "nothing happened") when the command is missing;
// callers check the constant first wherever the user could otherwise press a dead control.

template <typename S>
std::optional<PaintProject> openProject(S& s, const QUrl& url)
{
    // It must be if constexpr: the untaken branch is then not compiled for this S, while a plain
    // if would still need the member to exist. S is deduced from the argument, so a const store
    // gives a const S, for which a non-const command counts as absent and the call silently does
    // nothing.
    if constexpr (hasOpenProject<S>)
        return s.openProject(url);
    return std::nullopt;
}

template <typename S>
std::optional<PaintProject> importImageAsProject(S& s, const QUrl& url)
{
    if constexpr (hasImportImageAsProject<S>)
        return s.createProject(url);
    // An empty result can mean that the command is absent or that the store itself returned
    // nothing; a caller has to check the constant to tell them apart.
    return std::nullopt;
}

template <typename S>
std::optional<PaintProject> openProjectFromPanel(S& s)
{
    if constexpr (hasOpenProjectFromPanel<S>)
        return s.openProjectFromPanel();
    return std::nullopt;
}

template <typename S>
std::optional<PaintProject> createUntitledProject(S& s, double width, double height, double resolutionDPI)
{
    // The explicit optional accepts either kind of store function: a plain PaintProject is
    // wrapped, and an optional one is passed on as it is.
    if constexpr (hasCreateUntitledProject<S>)
        return std::optional<PaintProject>(s.createUntitledProject(width, height, resolutionDPI));
    return std::nullopt;
}

template <typename S>
std::optional<PaintProject> createProjectFromImage(S& s, const PastedImage& image, const QString& source)
{
    // The source is wrapped here, so the store receives a filled optional whatever the string
    // holds.
    if constexpr (hasCreateProjectFromImage<S>)
        return std::optional<PaintProject>(s.createProject(image, std::optional<QString>(source)));
    return std::nullopt;
}

template <typename S>
std::optional<PaintProject> pasteIntoActiveProject(S& s, const PastedImage& image, bool expandsCanvas)
{
    if constexpr (hasPasteIntoProject<S>)
        return std::optional<PaintProject>(s.pasteImageIntoActiveProject(image, expandsCanvas));
    return std::nullopt;
}

template <typename S>
void saveActiveProject(S& s)
{
    // Whatever the store's save returns is dropped, so the caller learns nothing about the outcome
    // from this call.
    if constexpr (hasSave<S>)
        s.saveActiveProject();
}

template <typename S>
void saveActiveProjectAs(S& s)
{
    if constexpr (hasSave<S>)
        s.saveActiveProjectAs();
}

template <typename S>
bool closeProjectRequestingSave(S& s, const QUuid& id)
{
    if constexpr (hasClosing<S>)
        return s.closeProjectRequestingSave(id);
    // The same answer as a store that returned false, so to a caller an absent command looks like
    // a project that was not closed.
    return false;
}

template <typename S>
bool closeActiveProjectRequestingSave(S& s)
{
    if constexpr (hasClosing<S>)
        return s.closeActiveProjectRequestingSave();
    return false;
}

template <typename S>
bool shouldTerminateAfterHandlingUnsavedProjects(S& s)
{
    if constexpr (hasQuitWalk<S>)
        return s.shouldTerminateAfterHandlingUnsavedProjects();
    // The fallback here is true, where the other bool wrappers use false. A false would tell a
    // caller that asks before quitting never to end the program.
    return true;
}

template <typename S>
void importLayerFromFile(S& s)
{
    if constexpr (hasImportLayer<S>)
        s.importLayerFromFile();
}

template <typename S>
void addLayer(S& s)
{
    if constexpr (hasLayerCommands<S>)
        s.addLayer();
}

template <typename S>
void deleteSelectedLayer(S& s)
{
    if constexpr (hasLayerCommands<S>)
        s.deleteSelectedLayer();
}

template <typename S>
void duplicateSelectedLayer(S& s)
{
    if constexpr (hasLayerCommands<S>)
        s.duplicateSelectedLayer();
}

// Takes the layer's id, unlike the wrappers above, which leave the choice to the store's
// selection.
template <typename S>
void flattenLayerDown(S& s, const QUuid& layerID)
{
    if constexpr (hasLayerCommands<S>)
        s.flattenLayerDown(layerID);
}

template <typename S>
void flipSelectedLayer(S& s, bool horizontal)
{
    if constexpr (hasFlip<S>)
        s.flipSelectedLayer(horizontal);
}

template <typename S>
void invertActiveImage(S& s)
{
    if constexpr (hasInvert<S>)
        s.invertActiveImage();
}

template <typename S>
void repeatLastAction(S& s)
{
    if constexpr (hasRepeat<S>)
        s.repeatLastAction();
}

// Takes the store as const, while hasRepeat tests a non-const one. The store's canRepeatLastAction
// therefore has to be a const member, or this fails to compile even though the constant is true.
template <typename S>
bool canRepeatLastAction(const S& s)
{
    if constexpr (hasRepeat<S>)
        return s.canRepeatLastAction();
    return false;
}

template <typename S>
void selectAllCanvas(S& s)
{
    if constexpr (hasSelectAll<S>)
        s.selectAllCanvas();
}

template <typename S>
void dropSelection(S& s)
{
    if constexpr (hasDropSelection<S>)
        s.dropSelection();
}

// As with canRepeatLastAction, the store's function has to be const.
template <typename S>
bool canDropSelection(const S& s)
{
    if constexpr (hasDropSelection<S>)
        return s.canDropSelection();
    return false;
}

// False: nothing was cut, so the key goes on to the focused text field.
template <typename S>
bool cutSelectedCanvasPixels(S& s)
{
    if constexpr (hasCutCopy<S>)
        return s.cutSelectedCanvasPixels();
    return false;
}

template <typename S>
bool copySelectedCanvasPixels(S& s)
{
    if constexpr (hasCutCopy<S>)
        return s.copySelectedCanvasPixels();
    // False tells the caller that nothing was copied, as with cutting.
    return false;
}

template <typename S>
bool applyPlugin(S& s, const SablecrestPlugin& plugin)
{
    if constexpr (hasApplyPlugin<S>)
        return s.applyPlugin(plugin);
    // Reports an absent command the same way as a store that answered false.
    return false;
}

}
