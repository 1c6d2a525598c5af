#pragma once

#include "views/panels/ActiveProjectBinding.h"
#include "views/panels/LayerReorderDropDelegate.h"
#include "views/panels/PanelChrome.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class LayerActionButton;
class LayerRow;
class ProjectStore;
class QScrollArea;
class QVBoxLayout;

// What the layers panel asks of the rest of the editor.
struct LayersPanelActions {
    std::function<void()> addLayer;
    std::function<void()> duplicateLayer;
    std::function<void()> deleteLayer;
    std::function<void(const QUuid&)> flattenLayerDown;
    std::function<void()> moveLayerUp;
    std::function<void()> moveLayerDown;
    // Opens the layer properties dialog; while unset the panel's button for it stays disabled.
    std::function<void()> configureLayer;
    std::function<void(const QString& title, const QString& symbolName)> recordHistory;
};

// The floating layers panel: the active project's layers with the top layer first, a row of
// seven layer commands below them. It reads and writes the active project through the store
// and keeps no copy of it; selecting a layer or toggling its visibility writes the project
// directly, the commands go through the actions.
class LayersPanelView : public QWidget {
    Q_OBJECT

public:
    enum class Button { newLayer, removeLayer, duplicateLayer, flattenDown, moveUp, moveDown, layerProperties };

    LayersPanelView(ProjectStore& store, LayersPanelActions actions, QWidget* parent = nullptr);
    ~LayersPanelView() override;

    void setConfigureLayer(std::function<void()> configureLayer);

    // Rows from the top of the list: row 0 shows the top layer.
    int rowCount() const { return visibleRows_; }
    LayerRow* row(int index) const;
    LayerActionButton* button(Button which) const;
    QScrollArea* list() const { return list_; }
    LayerReorderDropDelegate& reorder() { return reorder_; }

    static constexpr int panelWidth = 260;
    static constexpr int listHeight = 166;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void updateButtons(const PaintProject* project);
    void selectLayer(const QUuid& layerID);
    void setLayerVisible(const QUuid& layerID, bool visible);
    void startDrag(LayerRow* row);
    void record(const QString& title, const QString& symbolName);

    ActiveProjectBinding binding_;
    LayersPanelActions actions_;
    PanelChrome::KeptChrome chrome_;
    LayerReorderDropDelegate reorder_;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<LayerRow*> rows_;
    int visibleRows_ = 0;
    std::vector<LayerActionButton*> buttons_;
};
