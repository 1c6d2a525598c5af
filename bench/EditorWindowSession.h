#pragma once

#include "models/DialogValues.h"
#include "models/PaintProject.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class QAction;
class AppModel;
class CanvasView;
class EditorContentView;
class ProjectStore;
class SessionQuestions;
class WindowCoordinator;

// The editor window as the program builds it (the model, the standard window content, the
// delegate's launch and its open path), offscreen at its own size, with photos opened from
// PNG files and edited through the window's own controls: the canvas by mouse, the menu
// actions, the panels, the tab bar and the options bar. Persistence is on, in the run's own
// folders. Made for benchmarks of what a user waits for; one per process at a time.
//
// A project is a photo-like PNG (4000 × 3000 unless the options say otherwise) opened as a
// project and brought to its layers: the photo at the bottom, copies of it above, an empty layer
// on top, and the copy just below the top selected (with three layers: the photo, one copy, the
// empty layer). Then a history of brush strokes on the selected copy, each a wave across the
// canvas over ~40 % of its rows. With more than three layers, every copy below the selected one
// is retouched with a dab of the brush, so that each layer holds pixels of its own as in a
// retouch, and has its own opacity (35 % to 95 %).
class EditorWindowSession {
public:
    struct Options {
        int width = 4000;
        int height = 3000;
        int layerCount = 3;
        int projectCount = 2;
        int strokesPerProject = 30;
        double brushSize = 24;

        friend bool operator==(const Options&, const Options&) = default;
    };

    explicit EditorWindowSession(Options options);
    EditorWindowSession() : EditorWindowSession(Options{}) {}
    ~EditorWindowSession();
    EditorWindowSession(const EditorWindowSession&) = delete;
    EditorWindowSession& operator=(const EditorWindowSession&) = delete;

    // The session that benchmarks of these options share, made on first use and kept until
    // the application quits. A session of other options is ended first: one window, and one
    // project's memory, at a time.
    static EditorWindowSession& shared(const Options& options);
    // Ends the shared session, if any (before a benchmark that makes its own).
    static void endShared();

    const Options& options() const { return options_; }
    AppModel& model() { return *model_; }
    ProjectStore& store();
    WindowCoordinator& windows();
    EditorContentView& editor();
    CanvasView& canvas();
    const std::vector<QUuid>& projectIDs() const { return projectIDs_; }
    const PaintProject& activeProject();

    // A path in the session's own folder, which goes with the session.
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    // Writes a photo-like PNG of the session's size into the session's folder (as a camera's
    // PNG would be, by Qt's writer) and answers its path. The pixels are the same every time:
    // later files are copies of the first.
    QString writePhotoFile(const QString& name);
    // Opens the file through the program's open path (the files handed to it) and brings its
    // project to the session's layers with the copy below the top one selected.
    QUuid openPhoto(const QString& path);

    // --- Input, as a user gives it ----------------------------------------------------------
    // A brush stroke: the press and the drag (each move handled as it comes, the window
    // repainted at the drag's end), then the release.
    // `index` varies where the wave lies.
    void pressAndDragStroke(int index);
    // The two halves of pressAndDragStroke: the press alone (nothing else handled), and the
    // drag after it.
    void pressStroke(int index);
    void dragStroke(int index);
    // Where the stroke's press goes, in the canvas's viewport.
    QPoint strokeStart(int index);
    void releaseStroke();
    void stroke(int index);
    // A click on the canvas at a canvas point with the current tool.
    void clickCanvas(QPointF canvasPoint);
    void chooseTool(PaintTool tool);
    // A click on the tab of the project at this position in the tab bar.
    void clickTab(int index);
    // A click on the history panel's row of this entry index.
    void clickHistoryRow(int entryIndex);
    // A click on the layers panel's row (0 is the top layer).
    void clickLayerRow(int row);
    // The layer properties button of the layers panel; the dialog answers `opacity` for the
    // selected layer, as if the user moved its slider and pressed OK.
    void changeSelectedLayerOpacity(double opacity);
    // Layers ▸ Rotate / Zoom from the menu; the dialog answers the angle and zoom, as if the user
    // set them and pressed OK.
    void rotateZoomSelectedLayer(double angleDegrees, double zoomPercentage);
    // The Plugins menu's item of the catalogue plugin of this title, installed first (through the
    // plugin library, as its window does) when it is not; null when it cannot be.
    QAction* pluginItem(const QString& title);
    // One step of the options bar's brush-size slider, by the keyboard.
    void stepBrushSize(bool up);
    // The button the store's alerts are answered with from now on (as a click on it); by default
    // every alert is dismissed, as a cancel. 1 is "Don't Save" when a project with unsaved
    // changes closes.
    void answerAlertsWith(int button);

    // --- Timing -------------------------------------------------------------------------------
    // Gives the input, then lets the event loop run for `windowMs` more: answers the seconds the
    // UI thread was busy over that time, the input's own handling included. Every event that
    // starts in the window counts whole; nothing waits for the recovery writer.
    double respond(const std::function<void()>& input, int windowMs = 400);
    struct TimedStep {
        double seconds = 0; // as respond answers
        qint64 fullDecodes = 0;
    };
    // The switch back to the first project that ends the session's making (timed as respond
    // times an input), when there are several: the first time the first project is shown again
    // after its strokes and all the other projects' opening and strokes.
    const std::optional<TimedStep>& firstSwitch() const { return firstSwitch_; }
    // Whole layer PNGs decoded so far (on any thread) because the session's pixel cache did not
    // hold them: what a benchmark reads before and after a step to count the step's decodes.
    qint64 fullDecodeCount() const;
    // Lets the event loop run for a while, as time passes between a user's actions.
    static void pause(int ms);
    // Waits for the recovery writes that earlier steps started, then lets the window settle:
    // for benchmarks that measure a state (memory, say), never for what a user waits for.
    void settle();

private:
    QPoint viewportPoint(QPointF canvasPoint);
    std::vector<QPointF> strokePoints(int index) const;

    Options options_;
    QString firstPhotoPath_;
    QTemporaryDir folder_;
    QTemporaryDir plugins_;
    std::shared_ptr<SessionQuestions> questions_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AppDelegate> delegate_;
    std::vector<QUuid> projectIDs_;
    std::optional<double> answeredOpacity_;
    std::optional<RotateZoomDialogResult> answeredRotateZoom_;
    std::optional<TimedStep> firstSwitch_;
    QPoint strokeEnd_;
};
