/*
 * Builds a small fixed column of icon, name, version, description, optional web link and an OK
 * button, then sizes the window to fit. The configured website passes through makerAddress()
 * before it is shown, and a refused one leaves out the link label altogether, so the address label
 * stays null.
 */
#include "views/dialogs/AboutDialogView.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

AboutDialogView::AboutDialogView(const QString& version, const QString& makerWebsite, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Sablecrest"));
    // CustomizeWindowHint turns off the default title bar hints, so just the title and close
    // button asked for here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 18);
    column->setSpacing(6);

    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    // Falls back to a drawn symbol when the application has no window icon set.
    const QIcon appIcon = QApplication::windowIcon().isNull()
        ? SymbolIcons::icon(QStringLiteral("paintpalette"), QColor(0x0A, 0x84, 0xFF))
        : QApplication::windowIcon();
    icon_->setPixmap(appIcon.pixmap(64, 64));
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    name_ = ViewText::plainLabel(QStringLiteral("Sablecrest"), this, 18, QFont::Bold);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    version_ = ViewText::plainLabel(QStringLiteral("Version ") + version, this, 12);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(version_, 0, Qt::AlignHCenter);
    QLabel* line = ViewText::plainLabel(QStringLiteral("A raster image editor."), this, 12);
    line->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(line, 0, Qt::AlignHCenter);

    if (const std::optional<QUrl> address = makerAddress(makerWebsite)) {
        address_ = new QLabel(this);
        address_->setTextFormat(Qt::RichText);
        // The address is checked above; its text is escaped before it becomes a link.
        const QString shown = address->toString().toHtmlEscaped();
        // Both markers are filled by the one argument, so link target and visible text are the
        // same.
        address_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(shown));
        address_->setOpenExternalLinks(true);
        address_->setTextInteractionFlags(Qt::TextBrowserInteraction);
        column->addWidget(address_, 0, Qt::AlignHCenter);
    }

    column->addSpacing(10);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);

    // The title bar's text must fit too: the window is never narrower than the title needs.
    const int titleRoom = fontMetrics().horizontalAdvance(windowTitle()) + 160;
    // If the title measures 150, 310 is below 340 and 340 applies; at 220 the minimum becomes 380.
    setMinimumWidth(std::max(minimumWidth, titleRoom));
    adjustSize();
}

std::optional<QUrl> AboutDialogView::makerAddress(const QString& makerWebsite)
{
    // Trimmed first, because strict parsing does not forgive stray spaces around the address.
    const QUrl address(makerWebsite.trimmed(), QUrl::StrictMode);
    // A bare host name without a scheme counts as relative and is refused. QUrl lowercases the
    // scheme, so one typed in capitals still matches.
    if (makerWebsite.trimmed().isEmpty() || !address.isValid() || address.isRelative() || address.host().isEmpty()
        || (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return address;
}
