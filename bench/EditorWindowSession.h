#pragma once

#include <QPointF>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class AppModel;
class CanvasView;
class ProjectStore;

// The editor window as the program builds it (tab bar, panels, status bar, persistence on),
// offscreen at its default size, on a 4000 × 3000 photo-like PNG opened from a file through
// the program's open path. A user's gestures reach it as events: strokes are mouse events on
// the canvas.
class EditorWindowSession {
public:
    static constexpr int width = 4000;
    static constexpr int height = 3000;

    EditorWindowSession();
    ~EditorWindowSession();

    ProjectStore& store();
    CanvasView& canvas();

    // Duplicate Layer from the Layers menu, as often as asked; the copy becomes the selected layer.
    void duplicateLayer(int times);
    // A brush stroke as a wave across the canvas between the rows top and top + rows.
    void stroke(int step, double top, double rows);
    // Lets the event loop run as a user pauses between steps, without waiting for any
    // background work to end.
    static void pause(int ms);
    // Waits for the recovery file writes that earlier steps started.
    void settle();

private:
    void mouse(int type, QPointF canvasPoint, int button, int buttons);

    QTemporaryDir folder_;
    QString imagePath_;
    std::unique_ptr<AppModel> model_;
};
