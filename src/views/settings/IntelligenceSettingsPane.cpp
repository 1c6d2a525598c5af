/*
 * Lets the user save, replace or remove an OpenAI API key and set the generative fill options. The
 * constructor builds the rows and then calls refreshKeyStatus, which asks the key store whether a
 * key exists, records the connection status in the user defaults and passes on to updateControls.
 * Saving and removing end in that same refresh when they succeed; when they fail they only show
 * the error. Typing and the reveal button call updateControls alone, without touching the key
 * store.
 */
#include "views/settings/IntelligenceSettingsPane.h"

#include "services/online/OpenAIKeychainService.h"
#include "services/platform/UserDefaults.h"
#include "views/settings/DefaultsToggle.h"
#include "views/plugins/PluginLibraryStyle.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Serves both as the status stored when no key exists and as the text shown when no status is
// stored.
const QString notConnected = QStringLiteral("Not connected");

void storeConnectionStatus(const QString& status)
{
    UserDefaults::setValue(IntelligenceSettingsPane::connectionStatusKey, status);
}

}

const QUrl IntelligenceSettingsPane::apiKeysPage = QUrl(QStringLiteral("https://platform.openai.com/api-keys"));

// An empty openURL is replaced by the desktop's own opener, so openURL_ can be called without a
// check.
IntelligenceSettingsPane::IntelligenceSettingsPane(std::shared_ptr<SecretStore> apiKeys, URLOpener openURL,
                                                   QWidget* parent)
    : SettingsPane(parent)
    , apiKeys_(std::move(apiKeys))
    , openURL_(openURL ? std::move(openURL) : URLOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }))
{
    addSection();
    addRow(buildHeaderRow());

    addSection(QStringLiteral("Bring Your Own Key"),
               QStringLiteral("Your API key is stored locally in your keyring and is used only for OpenAI-powered "
                              "tools such as generative fill."));
    addRow(buildKeyFieldRow());
    addRow(buildKeyButtonsRow());

    addSection(QStringLiteral("Generative Fill"));
    enableFill_ = makeDefaultsToggle(QStringLiteral("Enable generative fill when API key is saved"),
                                     enableGenerativeFillKey, false);
    addRow(enableFill_);
    sendSelectionContext_ = makeDefaultsToggle(QStringLiteral("Send selected pixels as edit context"),
                                               sendSelectionContextKey, true);
    addRow(sendSelectionContext_);

    addSection(QStringLiteral("Developer"));
    auto* method = new QLabel(QStringLiteral("BYOK - OpenAI API key"));
    method->setTextFormat(Qt::PlainText);
    method->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeSecondary(method);
    addRow(labelledRow(QStringLiteral("Connection method"), method));
    connection_ = new QLabel;
    connection_->setTextFormat(Qt::PlainText);
    makeSecondary(connection_);
    addRow(labelledRow(QStringLiteral("Status"), connection_));

    // Must stay last: updateControls, which this reaches, uses widgets from the rows above, down
    // to the connection label.
    refreshKeyStatus();
}

QWidget* IntelligenceSettingsPane::buildHeaderRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(16);
    auto* icon = new QLabel(row);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("sparkles"), QColor(0, 122, 255)).pixmap(28, 28));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ViewText::plainLabel(QStringLiteral("OpenAI"), row, 13, QFont::DemiBold));
    // Starts empty; updateControls gives it its text.
    summary_ = ViewText::plainLabel(QString(), row, 13);
    makeSecondary(summary_);
    texts->addWidget(summary_);
    layout->addLayout(texts);
    layout->addStretch(1);

    getKey_ = new QPushButton(QStringLiteral("Get API Key..."), row);
    PluginLibraryStyle::makeProminent(getKey_);
    connect(getKey_, &QPushButton::clicked, this, [this] { openURL_(apiKeysPage); });
    layout->addWidget(getKey_);
    return row;
}

QWidget* IntelligenceSettingsPane::buildKeyFieldRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    // One field whose echo mode switches, so the typed text stays when the key is shown or hidden.
    apiKeyInput_ = new QLineEdit(row);
    apiKeyInput_->setEchoMode(QLineEdit::Password);
    apiKeyInput_->setClearButtonEnabled(false);
    layout->addWidget(apiKeyInput_, 1);
    reveal_ = new QToolButton(row);
    reveal_->setAutoRaise(true);
    layout->addWidget(reveal_);
    connect(reveal_, &QToolButton::clicked, this, [this] { setShowingAPIKey(!isShowingAPIKey_); });
    // Keeps the save button in step with the typed text. updateControls never changes that text,
    // so it does not trigger itself.
    connect(apiKeyInput_, &QLineEdit::textChanged, this, &IntelligenceSettingsPane::updateControls);
    connect(apiKeyInput_, &QLineEdit::returnPressed, this, &IntelligenceSettingsPane::saveAPIKey);
    return row;
}

QWidget* IntelligenceSettingsPane::buildKeyButtonsRow()
{
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(layout);
    save_ = new QPushButton(QStringLiteral("Save API Key"), row);
    remove_ = new QPushButton(QStringLiteral("Remove Key"), row);
    QPalette destructive = remove_->palette();
    // The disabled colour group is left alone, so the button still looks greyed out while there is
    // no key to remove.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        destructive.setColor(group, QPalette::ButtonText, QColor(215, 0, 21));
    remove_->setPalette(destructive);
    status_ = new QLabel(row);
    status_->setTextFormat(Qt::PlainText);
    // A keyring's error can be long: it wraps under the buttons instead of widening the pane.
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    makeSecondary(status_);
    layout->addWidget(save_);
    layout->addWidget(remove_);
    layout->addStretch(1);
    column->addWidget(status_);
    connect(save_, &QPushButton::clicked, this, &IntelligenceSettingsPane::saveAPIKey);
    connect(remove_, &QPushButton::clicked, this, &IntelligenceSettingsPane::removeAPIKey);
    return row;
}

void IntelligenceSettingsPane::setShowingAPIKey(bool showing)
{
    isShowingAPIKey_ = showing;
    apiKeyInput_->setEchoMode(showing ? QLineEdit::Normal : QLineEdit::Password);
    updateControls();
}

// Derives the controls from hasSavedAPIKey_, isShowingAPIKey_, the typed text and the stored
// connection status. Call it after changing either flag. It leaves status_ alone, so an error
// message survives further typing.
void IntelligenceSettingsPane::updateControls()
{
    summary_->setText(hasSavedAPIKey_ ? QStringLiteral("API key saved in keyring")
                                      : QStringLiteral("Bring your own OpenAI API key"));
    // With a saved key, the masked field hints "Saved API key". Once revealed it shows the prefix
    // hint, because the saved key itself is never loaded into the field.
    apiKeyInput_->setPlaceholderText(hasSavedAPIKey_ && !isShowingAPIKey_ ? QStringLiteral("Saved API key")
                                                                       : keyPrefixPlaceholder);
    reveal_->setIcon(SymbolIcons::icon(isShowingAPIKey_ ? QStringLiteral("eye.slash") : QStringLiteral("eye")));
    reveal_->setToolTip(isShowingAPIKey_ ? QStringLiteral("Hide API key") : QStringLiteral("Show API key"));
    // Blank input counts as empty here just as in saveAPIKey, so three spaces leave the button
    // disabled.
    save_->setEnabled(!apiKeyInput_->text().trimmed().isEmpty());
    remove_->setEnabled(hasSavedAPIKey_);
    // Disabling the switch changes neither its check mark nor its stored value; only removeAPIKey
    // turns it off.
    enableFill_->setEnabled(hasSavedAPIKey_);
    connection_->setText(connectionStatus());
}

QString IntelligenceSettingsPane::keyStatusMessage() const { return status_->text(); }

QString IntelligenceSettingsPane::connectionStatus() const
{
    const SettingsSnapshot settings = UserDefaults::snapshot();
    return UserDefaults::stringValue(settings, connectionStatusKey).value_or(notConnected);
}

// The flag and the stored status are set before updateControls, which reads both. The key's text
// is dropped at once; only its presence is kept. Any earlier error in status_ is replaced.
void IntelligenceSettingsPane::refreshKeyStatus()
{
    hasSavedAPIKey_ = OpenAIKeychainService::loadAPIKey(*apiKeys_).has_value();
    storeConnectionStatus(hasSavedAPIKey_ ? QStringLiteral("Connected with BYOK") : notConnected);
    status_->setText(hasSavedAPIKey_ ? QStringLiteral("Saved in keyring") : QStringLiteral("No key saved"));
    updateControls();
}

void IntelligenceSettingsPane::saveAPIKey()
{
    // Surrounding white space from a paste is dropped: " sk-abc " is saved as "sk-abc".
    const QString key = apiKeyInput_->text().trimmed();
    // The Return key reaches this method even while the save button is disabled.
    if (key.isEmpty())
        return;
    const Status saved = OpenAIKeychainService::saveAPIKey(*apiKeys_, key);
    if (!saved) {
        // The typed key stays in the field so that the user can try again.
        status_->setText(saved.error());
        return;
    }
    // Clearing emits textChanged, so updateControls runs once with the old flag; the refresh then
    // brings everything up to date.
    apiKeyInput_->clear();
    refreshKeyStatus();
}

void IntelligenceSettingsPane::removeAPIKey()
{
    const Status removed = OpenAIKeychainService::deleteAPIKey(*apiKeys_);
    // On failure the flag, the typed text and the fill switch all stay as they were.
    if (!removed) {
        status_->setText(removed.error());
        return;
    }
    apiKeyInput_->clear();
    enableFill_->setChecked(false);
    // setChecked emits toggled only when the state changes, so an already unchecked switch would
    // store nothing. This write makes sure the key holds false either way.
    UserDefaults::setValue(enableGenerativeFillKey, false);
    refreshKeyStatus();
}

void IntelligenceSettingsPane::showEvent(QShowEvent* event)
{
    // This also runs on the first display, after the constructor's own refresh. Typed text that is
    // not yet saved stays in the field.
    SettingsPane::showEvent(event);
    // A key saved or removed elsewhere shows on the next visit.
    refreshKeyStatus();
}
