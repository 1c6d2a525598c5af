#pragma once

#include "models/DialogValues.h"
#include "models/GenerativeFillRequest.h"
#include "models/Result.h"
#include "models/PaintHistory.h"
#include "models/PaintProject.h"
#include "models/SaveFormat.h"
#include "models/SablecrestPlugin.h"
#include "models/ToolVocabulary.h"
#include "services/online/AppAnalyticsService.h"
#include "services/platform/PaintAppSettings.h"
#include "services/platform/SecretStore.h"
#include "services/platform/UserQuestions.h"
#include "stores/PreviewSession.h"
#include "stores/RepeatablePaintAction.h"
#include "stores/parts/NewProjectNames.h"
#include "stores/parts/ProjectHistories.h"
#include "stores/parts/RecentProjects.h"
#include "stores/parts/RecoveryFiles.h"
#include "stores/parts/SavedState.h"
#include "stores/parts/StatusLine.h"
#include "stores/parts/ToolSettings.h"
#include "support/ColorValue.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct GenerativeFillInput;
class PixelCache;
class RecoveryWriter;
struct PaintAutosaveSession;

// What the store is handed by whoever makes it (main builds the real ones). Any part may stay
// empty: without `questions` every question a command asks ends as if the user cancelled it,
// without `usage` usage events go nowhere, without `apiKeys` the API key is kept in memory
// only, for the store's lifetime, and without `pixels` the store makes a cache of its own.
struct ProjectStoreServices {
    using UsageReporter = std::function<void(AppAnalyticsEvent, const AnalyticsData&)>;

    std::shared_ptr<UserQuestions> questions;
    UsageReporter usage;
    std::shared_ptr<SecretStore> apiKeys;
    std::shared_ptr<PixelCache> pixels = nullptr;
};

// The editor's one state object: open projects and the active one, an undo history of
// full snapshots per project, the twenty tool settings, the canvas's view state, the
// recent projects and the status line. Main thread only.
//
// Every observed field has a change signal that fires on every assignment, also of an
// equal value, so views can simply redraw. The implementation is split by concern:
//   ProjectStore.cpp          construction, open projects, active project, status line
//   ProjectStoreSettings.cpp  the twenty tool settings and their record
//   ProjectStoreView.cpp      viewport, cursor, zoom-to-fit, pixel grid, font lists
//   ProjectStoreHistory.cpp   record, undo, redo, restore
//   ProjectStoreRecovery.cpp  writing (through RecoveryWriter) and restoring the recovery file
//   ProjectStoreUsage.cpp     where usage events go
//   ProjectStoreFiles.cpp     new, open and save
//   ProjectStoreClosing.cpp   unsaved state, close and quit
//   ProjectStoreImport.cpp    image files as projects and as layers
//   ProjectStoreSelection*.cpp select all, drop, copy, cut, paste and floating pixels
//   ProjectStoreLayers.cpp    add, delete, duplicate, move, merge down, layer properties
//   ProjectStoreImage.cpp     invert, flip, rotate/zoom, resize, canvas size and trim
//   ProjectStorePreviews.cpp  align and colour-removal previews
//   ProjectStorePlugins.cpp   running a plugin's effect
//   ProjectStoreRepeat.cpp    Repeat Last Action
//   ProjectStoreGenerativeFill.cpp  the generative fill through the image-edit web service
// State with rules of its own lives in parts the store owns and delegates to (stores/parts/):
//   ToolSettings              the settings record, the ranges it is read into, its file
//   RecentProjects            the recent-projects list, its limit and its stored copy
//   ProjectHistories          the undo histories, what goes back on undo and what fits the recovery file
//   SavedState                fingerprints of the saved content and the cached "unsaved" answers
//   NewProjectNames           the numbers in new projects' names, continued after a recovery
//   StatusLine                the status message, and when the recovery writer may replace it
class ProjectStore : public QObject {
    Q_OBJECT

public:
    using UsageReporter = ProjectStoreServices::UsageReporter;

    // Persistence off: the store neither reads nor writes the user-defaults store or the
    // recovery file (tests and previews).
    explicit ProjectStore(bool persistenceEnabled, ProjectStoreServices services = {}, QObject* parent = nullptr);
    ~ProjectStore() override;

    bool persistenceEnabled() const { return persistenceEnabled_; }
    // Who answers the store's questions, for the views and flows that ask the same user: the
    // questions the store was given, asked with the normal pointer shown.
    const std::shared_ptr<UserQuestions>& userQuestions() const { return questions_; }
    // Where the OpenAI API key is kept, for the settings that change it.
    const std::shared_ptr<SecretStore>& apiKeyStore() const { return apiKeys_; }
    // The decoded pixels of every project's layers: the store's commands and the views that
    // show its projects decode and encode through it.
    PixelCache& pixels() const { return *pixels_; }

    // --- Open projects and the active one ---------------------------------------------
    const std::vector<PaintProject>& openProjects() const { return openProjects_; }
    void setOpenProjects(std::vector<PaintProject> projects);
    // The canvas's binding into one element of openProjects.
    void setOpenProject(int index, PaintProject project);
    const std::optional<QUuid>& activeProjectID() const { return activeProjectID_; }
    void setActiveProjectID(std::optional<QUuid> id);
    bool hasActiveProject() const { return activeIndex().has_value(); }
    std::optional<int> activeIndex() const;
    // The name shown for a project: its file's base name, else its title, else "Sablecrest".
    QString projectTitle(const QUuid& projectID) const;

    // Every command calls this before it changes a project, so that a view holding unfinished
    // work on that project (a stroke in progress, a live image) can finish or drop it first and
    // never writes stale pixels over the change.
    void announceProjectChange(const QUuid& projectID);

    const QString& statusMessage() const { return statusLine_.message(); }
    // A failure is shown as one (StatusKind::failure), whatever its words.
    void setStatusMessage(QString message, StatusKind kind = StatusKind::outcome);

    // --- The twenty tool settings: every assignment saves the whole record -------------
    PaintTool selectedTool() const { return settings_.record().selectedTool; }
    void setSelectedTool(PaintTool value);
    const ColorValue& primaryColor() const { return settings_.record().primaryColor; }
    void setPrimaryColor(ColorValue value);
    const ColorValue& secondaryColor() const { return settings_.record().secondaryColor; }
    void setSecondaryColor(ColorValue value);
    double brushSize() const { return settings_.record().brushSize; }
    void setBrushSize(double value);
    CanvasShape selectedShape() const { return settings_.record().selectedShape; }
    void setSelectedShape(CanvasShape value);
    ShapeDrawingMode shapeDrawingMode() const { return settings_.record().shapeDrawingMode; }
    void setShapeDrawingMode(ShapeDrawingMode value);
    double shapeOutlineWidth() const { return settings_.record().shapeOutlineWidth; }
    void setShapeOutlineWidth(double value);
    double pencilHardness() const { return settings_.record().pencilHardness; }
    void setPencilHardness(double value);
    double magicWandMatchPercentage() const { return settings_.record().magicWandMatchPercentage; }
    void setMagicWandMatchPercentage(double value);
    double paintBucketMatchPercentage() const { return settings_.record().paintBucketMatchPercentage; }
    void setPaintBucketMatchPercentage(double value);
    const QString& textFontFamily() const { return settings_.record().textFontFamily; }
    void setTextFontFamily(QString value);
    double textFontSize() const { return settings_.record().textFontSize; }
    void setTextFontSize(double value);
    CanvasTextAlignment textAlignment() const { return settings_.record().textAlignment; }
    void setTextAlignment(CanvasTextAlignment value);
    bool textBold() const { return settings_.record().textBold; }
    void setTextBold(bool value);
    bool textItalic() const { return settings_.record().textItalic; }
    void setTextItalic(bool value);
    bool textUnderline() const { return settings_.record().textUnderline; }
    void setTextUnderline(bool value);
    bool textStrikethrough() const { return settings_.record().textStrikethrough; }
    void setTextStrikethrough(bool value);
    double zoomScale() const { return settings_.record().zoomScale; }
    void setZoomScale(double value);
    bool showsPixelGrid() const { return settings_.record().showsPixelGrid; }
    void setShowsPixelGrid(bool value);
    CanvasAnchor lastCanvasResizeAnchor() const { return settings_.record().lastCanvasResizeAnchor; }
    void setLastCanvasResizeAnchor(CanvasAnchor value);

    // Hands the record to the settings store, which writes its file a moment later.
    void persistSettings();
    // Blocks until the settings file holds every setting changed so far (the application is
    // about to end).
    void flushSettings();

    // Outline widths 1 ... 32.
    static const std::vector<double>& availableShapeOutlineWidths();
    // Installed font families, sorted case-insensitively for the current locale; read once.
    static const QStringList& availableTextFontFamilies();
    // "Helvetica Neue" when installed, else the family fontconfig picks for sans-serif,
    // else the first installed family, else "Helvetica".
    static const QString& defaultTextFontFamily();

    // --- View state ----------------------------------------------------------------------
    QSizeF canvasViewportSize() const { return canvasViewportSize_; }
    void setCanvasViewportSize(QSizeF size);
    // The part of the canvas's viewport that no panel covers, in viewport coordinates; empty
    // while the whole viewport is clear. A fitted canvas stays inside it.
    QRectF canvasClearArea() const { return canvasClearArea_; }
    void setCanvasClearArea(QRectF area);
    const std::optional<CanvasPoint>& canvasCursorPosition() const { return canvasCursorPosition_; }
    void setCanvasCursorPosition(std::optional<QPointF> point);
    const QUuid& zoomToFitRequestID() const { return zoomToFitRequestID_; }
    bool performZoomToFitCanvas(bool updatesStatus);
    void zoomToFitCanvasWhenReady(const QUuid& projectID);
    void togglePixelGrid();

    // --- History -------------------------------------------------------------------------
    const std::map<QUuid, PaintHistoryState>& histories() const { return histories_.all(); }
    void recordHistory(const QUuid& projectID, const QString& title, const QString& symbolName);
    void undo(const QUuid& projectID);
    void redo(const QUuid& projectID);
    void restoreHistory(const QUuid& projectID, const QUuid& entryID);
    PaintHistoryState history(const QUuid& projectID) const { return histories_.of(projectID); }

    // --- Recent projects -----------------------------------------------------------------
    const std::vector<RecentProject>& recents() const { return recents_.list(); }
    void rememberRecent(const QUrl& url) { recents_.remember(url); }
    void removeRecent(const RecentProject& recent) { recents_.remove(recent); }
    void saveRecents() { recents_.save(); }

    // --- Recovery file -------------------------------------------------------------------
    // Hands the session to the recovery writer, which encodes and writes it on a thread of
    // its own; an edit never waits for the disk.
    void persistAutosavedSession();
    // Blocks until every session handed over is written and its outcome reported.
    void waitForRecoveryWrites();
    // A termination signal: every session handed over is written, the file stays for the next
    // start, and nothing is written after it (the program ends with what it had then).
    void finishRecoverySession();
    // A normal quit: a write under way finishes, one not started is dropped, the file is
    // deleted and nothing is written after it.
    void endRecoverySession();
    RecoveryWriter& recoveryWriter();
    static constexpr qint64 recoveryPayloadBudget = 201'326'592;

    // --- Numbered names of new projects --------------------------------------------------
    int untitledCount() const { return newProjectNames_.untitledCount(); }
    int pastedProjectCount() const { return newProjectNames_.pastedCount(); }
    // Raises the counter and answers the next name: "Untitled", then "Untitled 2", ...
    QString nextUntitledTitle() { return newProjectNames_.nextUntitledTitle(); }

    // --- Selection, clipboard and floating pixels --------------------------------------
    // The area copy, cut and the image commands work on: the pixel selection with its mask,
    // else the floating pixels' size at the origin, else the whole canvas when it is selected.
    std::optional<PixelSelection> activeSelection(const PaintProject& project) const;
    // Merges the project's floating pixels into their layer and ends the selection. With
    // recordsHistory the merge is a "Drop Selection" step of its own; without, the caller's
    // single step includes it. False (nothing changed) when nothing floats, the layer is gone
    // or the floating PNG does not decode.
    bool commitFloatingSelectionIfNeeded(int projectIndex, bool recordsHistory);
    // Floating pixels merged by an edit that then recorded nothing: the merge becomes a "Drop
    // Selection" step of its own, so that the history's selected step is the project as it is.
    // Nothing when it is already (the edit's own step holds the merge).
    void recordFloatingMerge(const QUuid& projectID);
    // True when the active project has floating pixels, a selected canvas or a pixel selection.
    bool canDropSelection() const;
    void selectAllCanvas();
    void dropSelection();
    // True when an image went to the clipboard; false leaves the project and status alone.
    bool copySelectedCanvasPixels();
    // True when the selected pixels were cut; a locked selected layer refuses silently.
    bool cutSelectedCanvasPixels();
    // Places the image as floating pixels over the selected layer (a new "Pasted Image" layer
    // when that is locked or missing), merging pixels that float already; with expandsCanvas
    // the canvas grows right and down to hold it. Without an active project the image becomes
    // a new project. Nothing, with a status, when a size is past the canvas limit.
    std::optional<PaintProject> pasteImageIntoActiveProject(const PastedImage& image, bool expandsCanvas);
    // The same into the open project of that id, active or not (a drop that landed on it before
    // another tab came forward). Nothing, with a status, when no open project has the id.
    std::optional<PaintProject> pasteImageIntoProject(const QUuid& projectID, const PastedImage& image,
                                                      bool expandsCanvas);
    // Asks how to place an image larger than the canvas (or any image without a project) and
    // places it as answered: nothing when cancelled.
    std::optional<PaintProject> pasteImageWithPlacementChoice(const PastedImage& image);
    // The visible floating pixels' bounds on the canvas; nothing when none are visible.
    std::optional<QRectF> floatingSelectionBounds(const PaintProject& project) const;

    // --- Layer commands -------------------------------------------------------------------
    void addLayer();
    void deleteSelectedLayer();
    void duplicateSelectedLayer();
    void moveSelectedLayerUp();
    void moveSelectedLayerDown();
    // Merges the layer into the one below it; floating pixels are merged first, in the same step.
    void flattenLayerDown(const QUuid& layerID);
    std::optional<PaintLayer> selectedLayerForProperties() const;
    void applySelectedLayerProperties(const LayerPropertiesDialogResult& result);

    // --- Generative fill -------------------------------------------------------------------
    // True when there is an active project with a selection (pixels, floating pixels or the canvas).
    bool canGenerativeFill() const;
    // Sends the active project's selection (or the whole canvas on white with a mask of it) to the
    // image-edit service and puts the answer into the layer it started from, found by id when the
    // answer arrives, as one "Generative Fill" step. Returns at once; only the web request runs
    // off the main thread and the future ends on it. A failure carries the description to show;
    // one that comes after "Generating fill..." also puts "Generative fill failed: ..." into the
    // status line so it never stays there.
    QFuture<Status> performGenerativeFill(const GenerativeFillRequest& request);
    const std::optional<RepeatablePaintAction>& lastRepeatableAction() const { return lastRepeatableAction_; }

    // --- Files: creating, opening, saving, closing, quitting and importing layers ---------
    PaintProject createUntitledProject(double width, double height, double resolutionDPI);
    // Nothing (and "Open failed: " with the reason) when the image is past the canvas limit.
    std::optional<PaintProject> createProject(const PastedImage& image,
                                              const std::optional<QString>& analyticsSource);
    std::optional<PaintProject> createProject(const QUrl& imageFileURL);
    std::optional<PaintProject> openProjectFromPanel();
    std::optional<PaintProject> openProject(const QUrl& url);
    // The first open project, in tab order, bound to the file at url (same URL or same path).
    std::optional<QUuid> openProjectWithFile(const QUrl& url) const;
    // Reads an open project's file again into its tab, as opening a file that is open already
    // does: the tab keeps its identity and gets the step opening that kind of file records
    // ("Open Project" for a package, "Paste" for an image), so what it held stays reachable by
    // undo, and the project counts as saved. Nothing, with "Open failed: …" and the tab left as
    // it was, when the file cannot be read (or the project has no file).
    std::optional<PaintProject> reopenProjectFile(const QUuid& projectID);
    void saveActiveProject();
    void saveActiveProjectAs();
    bool hasUnsavedChanges(const QUuid& projectID) const;
    bool closeProjectRequestingSave(const QUuid& projectID);
    bool closeActiveProjectRequestingSave();
    void closeProject(const QUuid& projectID);
    // The application asks this when it is told to quit; true when it may quit.
    bool shouldTerminateAfterHandlingUnsavedProjects();
    void importLayerFromFile();
    const std::map<QUuid, ProjectFingerprint>& savedProjectFingerprints() const { return savedState_.fingerprints(); }
    // --- Whole-image commands, previews, plugins and repeat ------------------------------
    // Each works on the active project, records one step when it changed something and
    // reports in the status line; without an active project it does nothing at all.
    void invertActiveImage();
    void flipSelectedLayer(bool horizontal);
    void rotateZoomSelectedLayer(const RotateZoomDialogResult& result);
    void resizeActiveImage(const ResizeDialogResult& result);
    void resizeActiveCanvas(const ResizeDialogResult& result);
    void trimTransparentWhitespace();

    // A dialog's live preview always starts again from the copy kept at begin, so previews
    // never pile up; commit keeps the last preview as one step, cancel puts the copy back.
    void beginAlignObjectPreview();
    void previewAlignObject(AlignObjectAction action);
    void commitAlignObjectPreview();
    void cancelAlignObjectPreview();
    void beginColorRemovalPreview();
    void previewColorRemoval(const ColorRemovalSettings& settings);
    void commitColorRemovalPreview();
    void cancelColorRemovalPreview();

    // Runs the plugin's effect on the whole selected layer; true when applied and recorded.
    bool applyPlugin(const SablecrestPlugin& plugin);

    void repeatLastAction();
    bool canRepeatLastAction() const { return lastRepeatableAction_.has_value(); }

signals:
    void projectWillChange(const QUuid& projectID);
    // Before closing or quitting asks about unsaved work: open drafts on the canvas are finished
    // into their projects first, so the question and the save see them.
    void unsavedWorkQuestionWillBeAsked();
    void openProjectsChanged();
    void activeProjectIDChanged();
    void selectedToolChanged();
    void primaryColorChanged();
    void secondaryColorChanged();
    void brushSizeChanged();
    void selectedShapeChanged();
    void shapeDrawingModeChanged();
    void shapeOutlineWidthChanged();
    void pencilHardnessChanged();
    void magicWandMatchPercentageChanged();
    void paintBucketMatchPercentageChanged();
    void textFontFamilyChanged();
    void textFontSizeChanged();
    void textAlignmentChanged();
    void textBoldChanged();
    void textItalicChanged();
    void textUnderlineChanged();
    void textStrikethroughChanged();
    void zoomScaleChanged();
    void showsPixelGridChanged();
    void lastCanvasResizeAnchorChanged();
    void canvasViewportSizeChanged();
    void canvasCursorPositionChanged();
    void zoomToFitRequestIDChanged();
    void recentsChanged();
    void statusMessageChanged();
    void historiesChanged();
    // Bytes made in the background (a large edit's, compressed after it was stored) may have
    // changed whether a project counts as unsaved: hasUnsavedChanges is worth asking again.
    void unsavedStateChanged();
    void canRepeatLastActionChanged();
    // Something was made in the background: emitted on the thread that made it, taken on the
    // store's (unsavedStateChanged).
    void madeInBackground(QPrivateSignal);

private:
    template <typename T>
    void assignSetting(T PaintAppSettings::*field, T value, void (ProjectStore::*changed)());
    void restoreAutosavedSession();
    // A recovery file's session to restore; nothing when it is absent or unreadable (then it is
    // set aside, and `problem`, when still empty, says so).
    std::optional<PaintAutosaveSession> readRecoveryFile(const QString& path, bool own, QString& problem);
    void reportUsage(AppAnalyticsEvent event, const AnalyticsData& data = {});

    // --- Files (private) ---
    bool saveProject(int index, const SaveDestination& destination);
    // The status line for a save's outcome, which the recovery writer's reports leave standing.
    void setSaveOutcome(QString message, StatusKind kind = StatusKind::outcome);
    bool saveProjectForClose(const QUuid& projectID);
    bool isProjectUnsaved(const PaintProject& project) const { return savedState_.isUnsaved(project); }
    // Whether to ask about the project before it goes, decided without waiting for its bytes.
    bool isUnsavedNow(const PaintProject& project) const;
    bool isBlankUntouchedProject(const PaintProject& project) const;
    void recordSavedFingerprint(const QUuid& projectID);
    std::optional<PastedImage> importedImage(const QUrl& url, QString* failure) const;
    // A new project from an image, its first step recorded; one read from a file is named
    // after it and bound to it first.
    std::optional<PaintProject> createProjectFromImage(const PastedImage& image,
                                                       const std::optional<QString>& analyticsSource,
                                                       const std::optional<QUrl>& imageFileURL);
    // The file's name (unless only blanks) becomes the title, and the project is bound to it.
    static void bindToImageFile(PaintProject& project, const QUrl& imageFileURL);
    std::optional<PaintProject> reopenImageFile(const QUuid& projectID, const QUrl& imageFileURL);
    // --- Selection, clipboard and layer commands (private) ------------------------------
    std::optional<int> projectIndex(const QUuid& projectID) const { return indexOfProject(openProjects_, projectID); }
    // Where the project is now, when it is still as it was. A command whose work ran beside the
    // window asks before its result takes the project's place: what would change a project waits
    // meanwhile (whileAnswering, ProjectChangeGate), but a project the command cannot find as it
    // left it takes no result.
    std::optional<int> indexIfUnchanged(const PaintProject& was) const
    {
        const std::optional<int> index = projectIndex(was.id);
        return index && openProjects_[size_t(*index)] == was ? index : std::nullopt;
    }
    // The active index after the change was announced (the canvas may record on it).
    std::optional<int> announcedActiveIndex();
    // Where the active project's selected layer stands: the project's index in openProjects and
    // the layer's in its layers.
    struct LayerPlace {
        int projectIndex = 0;
        int layerIndex = 0;
    };
    // The active project's selected layer as things stand; nothing without either.
    std::optional<LayerPlace> activeSelectedLayer() const;
    // The same after the change to the active project was announced.
    std::optional<LayerPlace> announcedSelectedLayer();
    enum class LockedLayer { reported, silent };
    // How every command on the selected layer's pixels starts: the change is announced, then the
    // active project's selected layer is looked up. Nothing when there is no active project or
    // no layer of the selected id (the status line then reads `withoutLayer`, unless that is
    // empty) or when the layer is locked ("Selected layer is locked" unless the lock is silent).
    std::optional<LayerPlace> announcedUnlockedSelectedLayer(LockedLayer locked, const QString& withoutLayer = {});
    void commitLayerChange(int projectIndex, PaintProject project, const QString& title, const QString& symbolName);
    // A command whose change of a layer's pixels failed (the layer's bytes do not decode, memory ran
    // out) says why on the status line: "<title> failed: <why>". The layer keeps its pixels.
    void reportFailedEdit(const QString& title, const Failure& failure);
    void moveSelectedLayer(int offset);
    // The image a copy of the project's selected pixels puts on the clipboard: none when there is
    // nothing to copy (no selection, no selected layer, no whole pixel selected), a failure when
    // the pixels could not be had.
    Result<std::optional<QImage>> selectedPixelsImage(const PaintProject& project) const;
    enum class CopyOutcome { copied, nothingSelected, failed };
    // Copy and cut's shared first half: the selected pixels to the clipboard.
    CopyOutcome copySelection();
    // --- Whole-image commands, previews, plugins and repeat (private) --------------------
    void rememberRepeatableAction(RepeatablePaintAction action);
    bool applyAlignObject(AlignObjectAction action, bool recordsHistory, bool isPreview);
    bool applyColorRemoval(const ColorRemovalSettings& settings, bool recordsHistory, bool isPreview);
    // Puts a kept preview copy back in place of its open project and makes that project active;
    // the copy stays kept. Nothing when none is kept or its project has been closed. Every
    // preview dialog's copy goes back this way, the colour removal's as the alignment's.
    void restoreAlignPreviewOriginal(const std::optional<PaintProject>& original);
    // The shape every preview dialog shares: begin keeps the active project, show starts again
    // from that copy and applies the value, takeShown ends the session with the last value that
    // changed something (and the active project's index) for a commit, and cancel puts the copy
    // back.
    template <typename Value>
    void beginPreview(PreviewSession<Value> session);
    template <typename Value, typename Apply>
    void showPreview(PreviewSession<Value> session, const Value& value, Apply apply);
    template <typename Value>
    std::optional<std::pair<int, Value>> takeShownPreview(PreviewSession<Value> session);
    template <typename Value>
    void cancelPreview(PreviewSession<Value> session);
    PreviewSession<AlignObjectAction> alignPreview() { return {alignPreviewOriginalProject_, alignPreviewAction_}; }
    PreviewSession<ColorRemovalSettings> colorRemovalPreview()
    {
        return {colorRemovalPreviewOriginalProject_, colorRemovalPreviewSettings_};
    }

    // --- Generative fill (private) ------------------------------------------------------------
    Status applyGenerativeFill(const GenerativeFillInput& input, const GenerativeFillRequest& request,
                               const Result<QByteArray>& reply);
    Status failGenerativeFill(const QString& description, const QString& apiKey);

    std::vector<PaintProject> openProjects_;
    std::optional<QUuid> activeProjectID_;
    // The twenty tool settings, starting from the record's defaults.
    ToolSettings settings_;
    QSizeF canvasViewportSize_{0, 0};
    QRectF canvasClearArea_;
    std::optional<CanvasPoint> canvasCursorPosition_;
    QUuid zoomToFitRequestID_ = QUuid::createUuid();
    RecentProjects recents_;
    StatusLine statusLine_;
    ProjectHistories histories_;

    NewProjectNames newProjectNames_;
    SavedState savedState_;
    std::optional<RepeatablePaintAction> lastRepeatableAction_;
    // The Align Object and Color Removal dialogs' previews: the copy of the active project each
    // preview starts from, and the value whose preview is shown (none when the last one failed).
    std::optional<PaintProject> alignPreviewOriginalProject_;
    std::optional<AlignObjectAction> alignPreviewAction_;
    std::optional<PaintProject> colorRemovalPreviewOriginalProject_;
    std::optional<ColorRemovalSettings> colorRemovalPreviewSettings_;
    std::optional<QUuid> pendingZoomToFitProjectID_;
    const bool persistenceEnabled_;

    // Not in the observed state: plumbing for persistence and usage events.
    // An unreadable recovery file could not be moved aside, or the session ended at a quit.
    bool recoveryWritesBlocked_ = false;
    // Outlives the writer, which may finish a write as it goes: the file stays this store's until then.
    RecoveryFiles recoveryFiles_;
    std::unique_ptr<RecoveryWriter> recoveryWriter_; // made at the first write
    const std::shared_ptr<UserQuestions> questions_; // never null
    const UsageReporter usageReporter_;
    const std::shared_ptr<SecretStore> apiKeys_; // never null
    const std::shared_ptr<PixelCache> pixels_;   // never null
};
