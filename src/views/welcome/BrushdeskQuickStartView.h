#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QLabel;

// The guide for users coming from Brushdesk: a fixed, read-only page that maps that editor's
// workspace onto this one, lists five familiar shortcuts, says what does not carry over, links
// to the longer guide and ends with "Start editing", which closes the guide's window.
class BrushdeskQuickStartView : public QWidget {
    Q_OBJECT

public:
    struct QuickStartItem {
        QString number;
        QString symbolName;
        QString title;
        QString detail;
    };

    struct ShortcutBadge {
        QStringList keys;
        QString label;
    };

    explicit BrushdeskQuickStartView(std::function<void()> close, QWidget* parent = nullptr);

    static const std::vector<QuickStartItem>& workspaceItems();
    static const std::vector<ShortcutBadge>& shortcutBadges();
    // The longer guide on the maker's web site; none when the build names no web site.
    static std::optional<QUrl> guideAddress(const QString& makerWebsite);

    // The designed size; a window on a smaller screen makes it smaller.
    QSize sizeHint() const override { return {pageWidth, pageHeight}; }

    QPushButton* startEditingButton() const { return startEditing_; }
    QLabel* guideLink() const { return link_; }

    static constexpr int pageWidth = 760;
    static constexpr int pageHeight = 610;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildFooter();

    std::function<void()> close_;
    QPushButton* startEditing_ = nullptr;
    QLabel* link_ = nullptr;
};
