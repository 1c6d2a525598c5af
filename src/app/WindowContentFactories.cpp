#include "app/WindowContentFactories.h"

#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "stores/ProjectStore.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Project titles and status messages pass through here; with Qt's automatic format, one that
    // looks like markup would be rendered instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A button that runs a shared menu action and follows its enablement.
QPushButton* actionButton(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setEnabled(action->isEnabled());
    // The button is the connection's context, so the lambda goes with it though the shared action
    // lives on. Only enablement is followed: the text stays as it was at creation.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

}

QWidget* WindowContentFactories::editorPlaceholder(WindowCoordinator& coordinator)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* label = plainLabel({}, widget);
    ProjectStore* store = &coordinator.store();
    // Names the active project and its status line, so the window is truthful about what is open.
    const auto update = [label, store] {
        const auto id = store->activeProjectID();
        // With no active project and the status "Ready", this gives "No project open", a blank
        // line, then "Ready".
        label->setText((id ? store->projectTitle(*id) : QStringLiteral("No project open")) + QStringLiteral("\n\n")
                       + store->statusMessage());
    };
    // The signals report only later changes, so the first text is set here.
    update();
    QObject::connect(store, &ProjectStore::activeProjectIDChanged, label, update);
    QObject::connect(store, &ProjectStore::statusMessageChanged, label, update);
    QObject::connect(store, &ProjectStore::openProjectsChanged, label, update);
    layout->addWidget(label);
    return widget;
}

QWidget* WindowContentFactories::welcomePlaceholder(WindowCoordinator& coordinator)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(plainLabel(QStringLiteral("Welcome to Sablecrest"), widget));
    layout->addWidget(actionButton(coordinator.commands().newProject, widget));
    layout->addWidget(actionButton(coordinator.commands().openProject, widget));
    auto* close = new QPushButton(QStringLiteral("Close"), widget);
    // Closing retires the window rather than deleting it at once, so this button outlives its own
    // click.
    QObject::connect(close, &QPushButton::clicked, &coordinator, &WindowCoordinator::closeWelcomeWindow);
    layout->addWidget(close);
    return widget;
}

QWidget* WindowContentFactories::pluginLibraryPlaceholder(WindowCoordinator&)
{
    return plainLabel(QStringLiteral("Plugin Library"), nullptr);
}

QWidget* WindowContentFactories::guidePlaceholder(WindowCoordinator& coordinator)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(plainLabel(QStringLiteral("Brushdesk Quick Start"), widget));
    auto* close = new QPushButton(QStringLiteral("Close"), widget);
    QObject::connect(close, &QPushButton::clicked, &coordinator, &WindowCoordinator::closeGuideWindow);
    layout->addWidget(close);
    return widget;
}
