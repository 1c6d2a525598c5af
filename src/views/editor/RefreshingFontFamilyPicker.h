#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <functional>

// The text tool's font pop-up: the installed font families, read afresh every time the list
// opens so that fonts added while the program runs are offered, and always the bound family
// too, even when it is not installed. Choosing a row reports its name through `familyChosen`
// (also when it is the bound name); the owner writes it and shows it with setSelection.
class RefreshingFontFamilyPicker : public QComboBox {
    Q_OBJECT

public:
    using FamilySource = std::function<QStringList()>;

    explicit RefreshingFontFamilyPicker(QWidget* parent = nullptr);

    const QString& selection() const { return selection_; }
    // Selects the row of `family` when it is listed; otherwise rebuilds the list, which then
    // holds it at its sorted place.
    void setSelection(const QString& family);

    // The names in list order, for every list the pop-up builds: sorted ascending by a
    // localized, case-insensitive comparison that keeps the source's order among names it
    // calls equal, with `bound` added at its place when it is missing.
    static QStringList sortedFamilies(QStringList families, const QString& bound);

    // Where the family names come from (the font database by default); tests replace it.
    static void setFamilySourceForTesting(FamilySource source);

    void reloadFontFamilies();
    void showPopup() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int preferredWidth = 130;

signals:
    void familyChosen(const QString& family);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString selection_;
};
