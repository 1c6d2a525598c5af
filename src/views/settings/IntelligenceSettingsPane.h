#pragma once

#include "services/platform/SecretStore.h"
#include "views/settings/SettingsPane.h"

#include <QUrl>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The Intelligence pane: the user's own OpenAI API key and the generative fill switches.
// The pane never shows a stored key: its field holds only what the user types, masked unless
// the user asks to see it, and is emptied once the key is saved. The key goes only to the
// keyring, through the key store; it is never written to the settings or a log.
class IntelligenceSettingsPane : public SettingsPane {
    Q_OBJECT

public:
    static inline const QString connectionStatusKey = QStringLiteral("Sablecrest.openAIConnectionStatus");
    static inline const QString enableGenerativeFillKey = QStringLiteral("Sablecrest.enableFutureGenerativeFill");
    static inline const QString sendSelectionContextKey = QStringLiteral("Sablecrest.sendSelectionContextToAI");
    static inline const QString keyPrefixPlaceholder = QStringLiteral("sk-...");
    static const QUrl apiKeysPage;

    using URLOpener = std::function<void(const QUrl&)>;
    // apiKeys: where the key is kept (the store's). openURL: hands a web address to the
    // browser; tests pass their own.
    explicit IntelligenceSettingsPane(std::shared_ptr<SecretStore> apiKeys, URLOpener openURL = {},
                                      QWidget* parent = nullptr);

    void saveAPIKey();
    void removeAPIKey();
    void refreshKeyStatus();

    bool hasSavedAPIKey() const { return hasSavedAPIKey_; }
    bool isShowingAPIKey() const { return isShowingAPIKey_; }
    QString keyStatusMessage() const;
    QString connectionStatus() const;

    QLineEdit* apiKeyInput() const { return apiKeyInput_; }
    QToolButton* revealButton() const { return reveal_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* getAPIKeyButton() const { return getKey_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* connectionLabel() const { return connection_; }
    QCheckBox* enableGenerativeFillToggle() const { return enableFill_; }
    QCheckBox* sendSelectionContextToggle() const { return sendSelectionContext_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeaderRow();
    QWidget* buildKeyFieldRow();
    QWidget* buildKeyButtonsRow();
    void setShowingAPIKey(bool showing);
    void updateControls();

    std::shared_ptr<SecretStore> apiKeys_;
    URLOpener openURL_;
    bool hasSavedAPIKey_ = false;
    bool isShowingAPIKey_ = false;
    QLabel* summary_ = nullptr;
    QPushButton* getKey_ = nullptr;
    QLineEdit* apiKeyInput_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* enableFill_ = nullptr;
    QCheckBox* sendSelectionContext_ = nullptr;
    QLabel* connection_ = nullptr;
};
