/*
 * Builds the pieces that dialogs place in their own layouts: a header, a dividing line and a
 * button row. Widgets are owned by the given parent, whereas the returned layouts have no owner
 * until the caller adds them to another layout.
 */
#include "views/dialogs/DialogChrome.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace DialogChrome {

QHBoxLayout* headerRow(QWidget* parent, const QString& symbolName, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* symbol = new QLabel(parent);
    symbol->setObjectName(QStringLiteral("headerSymbol"));
    symbol->setPixmap(SymbolIcons::icon(symbolName, headerSymbolColour).pixmap(22, 22));
    row->addWidget(symbol);
    QLabel* titleLabel = ViewText::plainLabel(title, parent, 17, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    row->addWidget(titleLabel);
    row->addStretch(1);
    return row;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

ButtonRow buttonRow(QWidget* parent, const QString& confirmTitle, int buttonWidth)
{
    ButtonRow row;
    row.layout = new QHBoxLayout;
    row.layout->addStretch(1);
    row.confirm = new QPushButton(confirmTitle, parent);
    row.cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    for (QPushButton* button : {row.confirm, row.cancel}) {
        button->setFixedWidth(buttonWidth);
        row.layout->addWidget(button);
    }
    // Within a dialog, Qt makes an auto-default button the default while it has focus. Switching
    // that off for Cancel leaves Return with the confirming button.
    row.confirm->setDefault(true);
    row.confirm->setAutoDefault(true);
    row.cancel->setAutoDefault(false);
    return row;
}

}
