#pragma once

#include "services/platform/PaintAppSettings.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace UserDefaults {
class DeferredWriter;
}

// The twenty tool settings as the store holds them: the record, brought into the ranges the
// tools accept when it is restored, and handed whole to the settings file on every assignment.
// Without persistence the record is never written.
class ToolSettings {
public:
    explicit ToolSettings(bool persistenceEnabled);
    ~ToolSettings();
    ToolSettings(const ToolSettings&) = delete;
    ToolSettings& operator=(const ToolSettings&) = delete;

    const PaintAppSettings& record() const { return record_; }

    // Sets one field, lets the caller tell its observers, then saves the whole record.
    template <typename T, typename Changed>
    void assign(T PaintAppSettings::*field, T value, Changed&& changed)
    {
        record_.*field = std::move(value);
        changed();
        persist();
    }

    // Reads the stored record, brings every value into range and writes it back once; a font
    // family counts when it is one of the installed ones, else the default one takes its place.
    void restoreSettings(const QStringList& installedFontFamilies, const QString& defaultFontFamily);
    // Hands the record to the settings store, which writes its file a moment later.
    void persist();
    // Writes the settings file now.
    void flush();

private:
    PaintAppSettings record_;
    std::unique_ptr<UserDefaults::DeferredWriter> writer_; // only with persistence
};
