/*
 * Drives a canvas with seeded random input and stops at the first operation that breaks a rule.
 * For each operation the run notes the ids of the steps already recorded, performs one random
 * action that answers with the titles it may record, then compares the canvas and the new steps
 * with that answer. A drag is spread over several operations, so the button held, the tool it
 * began with and its count of steps are kept in members between them. Changes of tool, tab, layer
 * or selection can therefore fall in the middle of a drag.
 */
#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace CanvasToolTest;

namespace {

// The history titles a drag of the tool may record.
std::set<QString> familyTitles(PaintTool tool)
{
    if (tool == PaintTool::shapes)
        return {"Shapes"};
    if (tool == PaintTool::text)
        return {"Text"};
    // One gesture can draw a new outline, move or resize it, or do the same to the pixels, so any
    // of these titles may come from a single drag.
    if (usesSelectionGesture(tool))
        return {"Select", "Move Selection", "Resize Selection Outline", "Move Pixels", "Resize Selection",
                "Move Floating Pixels", "Resize Floating Pixels"};
    if (drawsContinuousStroke(tool) || drawsFromEndpoints(tool) || tool == PaintTool::paintBucket)
        return {title(tool)};
    // With an empty set, a step recorded by a drag of such a tool counts as a broken rule.
    return {};
}

// How many steps of its family one drag may record: the shapes drag commits the draft before
// it and, ended under another tool, its own; every other drag one at most.
int stepsPerDrag(PaintTool tool) { return tool == PaintTool::shapes ? 2 : 1; }

// Random pointer, key, tool and store operations on a canvas, checking after each one what must
// always hold: after the release the canvas is idle, a draft is open only under its own tool (or
// while one of its handles is held), and every step recorded belongs to what the operation may
// record, a drag's own steps under the title of the tool it began with, once.
class RandomCanvasRun {
public:
    // Every random choice draws on this one generator, so a seed that fails gives the same choices
    // again when built with the same compiler and standard library.
    explicit RandomCanvasRun(unsigned seed)
        : f(48, 32, QSize(400, 300), 4)
        , random(seed)
    {
        f.show();
        addEmptyLayer(f, "Layer 2");
        // A second tab to switch to in mid-drag.
        PaintProject other = f.project();
        // The copy needs an id of its own, since histories and open projects are both looked up by
        // id.
        other.id = QUuid::createUuid();
        other.title = "Other";
        std::vector<PaintProject> projects = f.store->openProjects();
        projects.push_back(other);
        f.store->setOpenProjects(projects);
        f.store->recordHistory(other.id, "New", "doc");
        setLayerImage(f, solidImage(48, 32, QColor(40, 120, 200)));
        f.store->setBrushSize(3);
        f.store->setShapeOutlineWidth(2);
    }

    // Runs the operations; false, with the reason and the operations before it, at the first
    // broken rule.
    bool run(int operations, std::string& failure)
    {
        // The ids must be taken before the operation runs; taken after it, its own steps would
        // pass as old ones and nothing would be checked.
        for (int i = 0; i < operations; ++i) {
            const std::set<QUuid> before = entryIDs();
            const std::set<QString> allowed = step();
            if (const QString broken = check(before, allowed); !broken.isEmpty()) {
                failure = (broken + "\nafter " + QString::number(i + 1) + " operations:\n" + log.join("\n")).toStdString();
                return false;
            }
        }
        return true;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1; the one list that can be empty, the shown
    // handles, is tested before the call.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

    QPointF randomPoint()
    {
        // Mostly on the canvas, sometimes on its gutter and the padding around it.
        const double margin = chance(0.1) ? 40 : 6;
        // The margin is in canvas units: with 6, x runs from -6 to 54 on the 48 wide canvas, with
        // 40 from -40 to 88.
        const double x = std::uniform_real_distribution<double>(-margin, 48 + margin)(random);
        const double y = std::uniform_real_distribution<double>(-margin, 32 + margin)(random);
        // Origin and zoom are read afresh for each point, so points still fall around the canvas
        // after a zoom operation. At zoom 4 the canvas point (10, 5) lies (40, 20) from the
        // origin.
        return f.view->canvasOriginInViewport() + QPointF(x, y) * f.view->effectiveZoom();
    }

    Qt::KeyboardModifiers modifiers() const { return shift ? Qt::ShiftModifier : Qt::NoModifier; }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        sendMouse(f.target(), type, pos, button, buttons, modifiers());
    }

    void note(const QString& what)
    {
        log << what;
        // Only the last 25 operations are kept, enough to read in a failure message that may come
        // after hundreds.
        if (log.size() > 25)
            log.removeFirst();
    }

    // Every step of every open project.
    std::vector<PaintHistoryEntry> entries() const
    {
        // Gathers all tabs and not just the active one, so a step that lands in the tab left
        // behind by a switch in mid-drag is seen too.
        std::vector<PaintHistoryEntry> all;
        for (const PaintProject& p : f.store->openProjects()) {
            const std::vector<PaintHistoryEntry>& e = f.store->history(p.id).entries;
            all.insert(all.end(), e.begin(), e.end());
        }
        return all;
    }

    std::set<QUuid> entryIDs() const
    {
        // Ids tell new steps from old ones even where the number of entries stays the same.
        std::set<QUuid> ids;
        for (const PaintHistoryEntry& e : entries())
            ids.insert(e.id);
        return ids;
    }

    const PaintProject& active() const
    {
        const std::vector<PaintProject>& open = f.store->openProjects();
        // Falls back to the first project when no id is active or the id is not found, so at least
        // one project must be open. The result refers into the store's own list; take a copy
        // before changing that list.
        return open[size_t(indexOfProject(open, f.store->activeProjectID().value_or(QUuid())).value_or(0))];
    }

    // A change of the active project, as the canvas's two-way binding would not announce it.
    void writeActive(const std::function<void(PaintProject&)>& change)
    {
        PaintProject p = active();
        change(p);
        f.store->setOpenProject(indexOfProject(f.store->openProjects(), p.id).value_or(0), p);
    }

    // While a button is down, the drag's own step may arrive during an unrelated operation, so
    // most operations add these titles to what they allow.
    std::set<QString> heldDragTitles() const { return held ? familyTitles(dragTool) : std::set<QString>{}; }

    // One operation; the titles it may record.
    std::set<QString> step()
    {
        // These describe a single operation and must be cleared here, or the check would judge
        // this one by what the last one left.
        releasedNow = false;
        countsForDrag = true;
        brokenByStep.clear();
        if (f.view->activeTextDraft() && chance(0.2)) {
            note("type");
            QTest::keyClicks(f.view->draftOverlays().textEditor, "Ab");
            return heldDragTitles();
        }
        // The number falls into bands tried in order, and what is held decides which apply. With
        // nothing held, 0 to 15 press and 16 to 65 hover; with a button held, 0 to 49 move and 50
        // to 63 release; with a draft handle held, 0 to 63 go to the handle and 64 to 75 change
        // the tool. Reordering the tests changes these shares.
        const int op = pick(106);
        if (heldHandle && op < 64)
            return handleStep(op < 50);
        if (!held && !heldHandle && op < 16) {
            held = chance(0.75) ? Qt::LeftButton : Qt::RightButton;
            // The tool is remembered from the press, because a later operation may select another
            // while the button is still down.
            dragTool = f.store->selectedTool();
            dragSteps = 0;
            const QPointF p = randomPoint();
            note(QString("press %1 with %2 at (%3, %4)")
                     .arg(held == Qt::LeftButton ? "left" : "right", title(dragTool))
                     .arg(p.x())
                     .arg(p.y()));
            mouse(QEvent::MouseButtonPress, p, held, held);
            return familyTitles(dragTool);
        }
        if (held && op < 50) {
            const QPointF p = randomPoint();
            note(QString("move to (%1, %2)").arg(p.x()).arg(p.y()));
            mouse(QEvent::MouseMove, p, Qt::NoButton, held);
            return familyTitles(dragTool);
        }
        if (held && op < 64) {
            const QPointF p = randomPoint();
            note(QString("release at (%1, %2)").arg(p.x()).arg(p.y()));
            const Qt::MouseButton button = held;
            const std::set<QString> titles = familyTitles(dragTool);
            // Cleared before the check runs, so the rules for an idle canvas apply to this very
            // release; releasedNow keeps its steps counted as the drag's.
            held = Qt::NoButton;
            releasedNow = true;
            mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton);
            return titles;
        }
        if (op < 66 && !heldHandle) {
            const QPointF p = randomPoint();
            note("hover");
            // If a button is held, it is passed along and this is one more move of the drag.
            mouse(QEvent::MouseMove, p, Qt::NoButton, held);
            return heldDragTitles();
        }
        if (op < 76) {
            const std::vector<PaintTool>& tools = allDeclaredPaintTools();
            const PaintTool tool = tools[size_t(pick(int(tools.size())))];
            note("tool " + title(tool));
            // Visibility is compared across the change because the final state alone cannot show
            // that the handle was still on screen before it.
            const bool handleShown = heldHandle && heldHandle->isVisible();
            f.store->setSelectedTool(tool);
            if (handleShown && !heldHandle->isVisible())
                brokenByStep = "the change of tool closed the draft whose handle is held";
            // A draft may be committed by the change of tool, but the held drag's titles are left
            // out: a brush stroke or selection step recorded at this point is a failure.
            return {"Text", "Shapes"};
        }
        if (op < 80) {
            // Shift reaches the canvas from anywhere, as a key of the application.
            shift = !shift;
            note(shift ? "shift down" : "shift up");
            // The modifiers are read after the flip, so the press carries Shift and the release
            // does not, and later mouse events agree with the key.
            QKeyEvent key(shift ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift, modifiers());
            QApplication::sendEvent(f.target(), &key);
            return heldDragTitles();
        }
        std::set<QString> titles = heldDragTitles();
        // Adds the command's own titles to those of a held drag. An empty list, as for undo and
        // redo, means that the command itself may not record a new step.
        auto command = [&](const QString& name, std::initializer_list<QString> own, const std::function<void()>& run) {
            note(name);
            titles.insert(own.begin(), own.end());
            run();
            return titles;
        };
        switch (op) {
        case 80:
        case 81:
        case 82:
            return command("undo", {}, [&] { f.store->undo(active().id); });
        case 83:
        case 84:
            return command("redo", {}, [&] { f.store->redo(active().id); });
        case 85:
            return command("add layer", {"New Layer"}, [&] { f.store->addLayer(); });
        case 86:
            return command("delete layer", {"Delete Layer"}, [&] { f.store->deleteSelectedLayer(); });
        case 87:
            // Selecting everything may also commit an open draft, hence the two further titles.
            return command("select all", {"Select All", "Text", "Shapes"}, [&] { f.store->selectAllCanvas(); });
        case 88:
            return command("deselect", {"Deselect"}, [&] { f.store->dropSelection(); });
        case 89:
            return command("layer properties", {"Layer Properties"}, [&] {
                f.store->applySelectedLayerProperties({"Layer", 1, chance(0.85), chance(0.15)});
            });
        case 90:
        case 91:
            note("escape");
            f.view->commitActiveText();
            f.view->commitActiveShape();
            return {"Text", "Shapes"};
        case 92:
            // Writes that come without notice, as a panel's binding makes them.
            return command("select the other layer", {}, [&] {
                writeActive([&](PaintProject& p) {
                    // Takes the first layer that is not selected. With layers A, B and C, A leads
                    // to B, while B and C both lead to A; with a single layer the selection stays
                    // as it is.
                    const auto it = std::find_if(p.layers.begin(), p.layers.end(),
                                                 [&](const PaintLayer& l) { return l.id != p.selectedLayerID; });
                    if (it != p.layers.end())
                        p.selectedLayerID = it->id;
                });
            });
        case 93:
            return command("repaint the layer from outside", {}, [&] {
                writeActive([&](PaintProject& p) {
                    if (PaintLayer* layer = p.layer(p.selectedLayerID))
                        layer->bitmapPNGData = PngCodec::encode(solidImage(48, 32, QColor(pick(256), 90, 30)));
                });
            });
        case 94:
            return command("hide or lock from outside", {}, [&] {
                writeActive([&](PaintProject& p) {
                    if (PaintLayer* layer = p.layer(p.selectedLayerID)) {
                        // A hidden layer always comes back and a visible one is hidden half the
                        // time. The lock works likewise: a locked layer is always freed, an
                        // unlocked one locked three times in ten, so the layer does not stay out
                        // of reach for the rest of the run.
                        layer->isVisible = !layer->isVisible || chance(0.5);
                        layer->isLocked = !layer->isLocked && chance(0.3);
                    }
                });
            });
        case 95:
            return command("primary colour", {}, [&] { f.store->setPrimaryColor(ColorValue{pick(2) * 1.0, 0.5, 0, 1}); });
        case 96:
            return command("shape settings", {}, [&] {
                f.store->setSelectedShape(enumAllCases<CanvasShape>()[size_t(pick(8))]);
                f.store->setShapeOutlineWidth(1 + pick(4));
            });
        case 97:
            return command("match percentages", {}, [&] {
                f.store->setPaintBucketMatchPercentage(pick(100));
                f.store->setMagicWandMatchPercentage(pick(100));
            });
        case 98:
            return command("zoom", {}, [&] { f.store->setZoomScale(chance(0.5) ? 4 : 3); });
        case 99:
        case 100:
            return command("switch tab", {"Text", "Shapes"}, [&] {
                // The pick may be the tab already active, so this also covers switching to the
                // same tab.
                const std::vector<PaintProject>& open = f.store->openProjects();
                f.store->setActiveProjectID(open[size_t(pick(int(open.size())))].id);
            });
        case 101:
        case 102:
            // A nudge records titles that a selection drag uses too; counted against a drag still
            // held, it would look like that drag recording twice.
            countsForDrag = false;
            return command("nudge", {"Move Selection", "Move Pixels"}, [&] {
                if (f.view->canNudgeSelectionWithArrowKeys())
                    f.view->nudgeSelection(QSizeF(pick(3) - 1, pick(3) - 1));
            });
        case 103:
        case 104:
        case 105: {
            // A press on a draft's handle, whose drag the next pointer operations carry on.
            const CanvasDraftOverlays& o = f.view->draftOverlays();
            std::vector<DraftHandle*> handles;
            for (const QPointer<DraftHandle>& h : o.shapeHandles)
                handles.push_back(h);
            for (DraftHandle* h : {o.textMoveHandle.data(), o.textRightHandle.data(), o.textBottomHandle.data(),
                                   o.textCornerHandle.data()})
                handles.push_back(h);
            // Guarded pointers may be null, so that is tested before the widget is asked whether
            // it is hidden.
            std::erase_if(handles, [](DraftHandle* h) { return !h || h->isHidden(); });
            note("press a draft handle");
            if (!handles.empty() && !held && !heldHandle) {
                heldHandle = handles[size_t(pick(int(handles.size())))];
                // Kept in global coordinates, which stay valid when the handle itself moves along
                // with the draft.
                handlePress = heldHandle->mapToGlobal(QRectF(heldHandle->rect()).center());
                handlePointer = handlePress;
                sendHandle(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
            }
            return {};
        }
        default:
            note("nothing");
            return titles;
        }
    }

    // The pointer holds a shown handle whose name begins so ("shapeHandle.", "text").
    bool holdsHandle(const QString& prefix) const
    {
        return heldHandle && heldHandle->isVisible() && heldHandle->objectName().startsWith(prefix);
    }

    void sendHandle(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The local position is worked out from the global one at each event, as the handle may
        // have moved since the last.
        sendMouse(heldHandle, type, heldHandle->mapFromGlobal(handlePointer), button, buttons, modifiers(),
                  handlePointer);
    }

    // A move of the held handle, or its release; the release may commit a draft left under
    // another tool.
    std::set<QString> handleStep(bool moves)
    {
        if (moves) {
            // Measured from the press and not from the last move, so the pointer stays within 20
            // pixels of it on each axis however many moves follow.
            handlePointer = handlePress + QPointF(pick(41) - 20, pick(41) - 20);
            note(QString("move the handle to (%1, %2)").arg(handlePointer.x()).arg(handlePointer.y()));
            sendHandle(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
            return {};
        }
        note("release the handle");
        sendHandle(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // Let go before the check, which then no longer excuses a draft open under another tool.
        heldHandle = nullptr;
        return {"Text", "Shapes"};
    }

    QString check(const std::set<QUuid>& before, const std::set<QString>& allowed)
    {
        const PaintTool tool = f.store->selectedTool();
        if (!brokenByStep.isEmpty())
            return brokenByStep;
        if (f.view->activeShapeDraft() && tool != PaintTool::shapes && !holdsHandle("shapeHandle"))
            return "a shape draft is open under " + title(tool);
        if (f.view->activeTextDraft() && tool != PaintTool::text && !holdsHandle("text"))
            return "a text draft is open under " + title(tool);
        if (f.view->activeShapeDraft() && !f.view->isDrawing())
            return "a shape draft is open without the layer edit that shows it";
        if (!held) {
            // An open shape draft keeps the canvas drawing after the release, so only drawing
            // without one is a failure.
            if (f.view->isDrawing() && !f.view->activeShapeDraft())
                return "the canvas is still drawing after the release";
            if (f.view->isCreatingSelection() || f.view->isTransformingSelection())
                return "a selection drag is still under way after the release";
        }
        for (const PaintHistoryEntry& e : entries()) {
            if (before.count(e.id))
                continue;
            if (!allowed.count(e.title))
                return "the step \"" + e.title + "\" was recorded";
            // The order of the conditions matters: the count goes up only for a step with one of
            // the drag's titles, and it adds up from press to release. A brush drag fails at its
            // second step, a shapes drag at its third.
            if (countsForDrag && (held || releasedNow) && familyTitles(dragTool).count(e.title) && ++dragSteps > stepsPerDrag(dragTool))
                return "the drag of " + title(dragTool) + " recorded \"" + e.title + "\" once more";
        }
        return {};
    }

    CanvasFixture f;
    std::mt19937 random;
    QStringList log;
    Qt::MouseButton held = Qt::NoButton;
    PaintTool dragTool = PaintTool::paintbrush;
    int dragSteps = 0;
    bool releasedNow = false;
    // The operation's steps are the drag's own, or its own (a nudge) when false.
    bool countsForDrag = true;
    bool shift = false;
    // What an operation itself found broken.
    QString brokenByStep;
    // A draft handle under the held button, where the pointer pressed it and where it is now.
    QPointer<DraftHandle> heldHandle;
    QPointF handlePress;
    QPointF handlePointer;
};

}

TEST(CanvasRandomOperationsTest, DragsEndIdleAndDraftsStayWithTheirTool)
{
    // Each seed gets a fresh canvas, and a failure does not stop the seeds after it.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomCanvasRun run(seed);
        std::string failure;
        EXPECT_TRUE(run.run(1000, failure)) << failure;
    }
}
