#pragma once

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
class AppModel;
class CanvasView;
class EditorContentView;
class ProjectStore;
class WindowCoordinator;

// The editor window as the program builds it (the model, the standard window content, the
// delegate's launch and its open path), offscreen at its own size, with photos opened from
// PNG files and edited through the window's own controls: the canvas by mouse, the menu
// actions, the panels, the tab bar and the options bar. Persistence is on, in the run's own
// folders. Made for benchmarks of what a user waits for; one per process at a time.
//
// A project is a 4000 × 3000 photo-like PNG opened as a project, its layer duplicated and a
// layer added (three layers, the middle one a copy of the photo and selected), then a history
// of brush strokes on the middle layer, each a wave across the canvas over ~40 % of its rows.
class EditorWindowSession {
public:
    struct Options {
        int width = 4000;
        int height = 3000;
        int projectCount = 2;
        int strokesPerProject = 30;
        double brushSize = 24;
    };

    explicit EditorWindowSession(Options options);
    EditorWindowSession() : EditorWindowSession(Options{}) {}
    ~EditorWindowSession();
    EditorWindowSession(const EditorWindowSession&) = delete;
    EditorWindowSession& operator=(const EditorWindowSession&) = delete;

    const Options& options() const { return options_; }
    AppModel& model() { return *model_; }
    ProjectStore& store();
    WindowCoordinator& windows();
    EditorContentView& editor();
    CanvasView& canvas();
    const std::vector<QUuid>& projectIDs() const { return projectIDs_; }
    const PaintProject& activeProject();

    // Writes a photo-like PNG of the session's size into the session's folder (as a camera's
    // PNG would be, by Qt's writer) and answers its path.
    QString writePhotoFile(const QString& name);
    // Opens the file through the program's open path (the files handed to it) and brings its
    // project to three layers with the middle one selected.
    QUuid openPhoto(const QString& path);

    // --- Input, as a user gives it ----------------------------------------------------------
    // A brush stroke: the press and the drag (events handled as they come), then the release.
    // `index` varies where the wave lies.
    void pressAndDragStroke(int index);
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
    // One step of the options bar's brush-size slider, by the keyboard.
    void stepBrushSize(bool up);

    // --- Timing -------------------------------------------------------------------------------
    // Gives the input, then lets the event loop run for `windowMs` more: answers the seconds the
    // UI thread was busy over that time, the input's own handling included. Every event that
    // starts in the window counts whole; nothing waits for the recovery writer.
    double respond(const std::function<void()>& input, int windowMs = 400);
    // Lets the event loop run for a while, as time passes between a user's actions.
    static void pause(int ms);
    // Waits for the recovery writes that earlier steps started, then lets the window settle:
    // for benchmarks that measure a state (memory, say), never for what a user waits for.
    void settle();

private:
    QPoint viewportPoint(QPointF canvasPoint);
    std::vector<QPointF> strokePoints(int index) const;

    Options options_;
    QTemporaryDir folder_;
    QTemporaryDir plugins_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AppDelegate> delegate_;
    std::vector<QUuid> projectIDs_;
    std::optional<double> answeredOpacity_;
    QPoint strokeEnd_;
};
