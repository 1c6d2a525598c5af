#pragma once

#include "services/platform/UserDefaults.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// The user's settings folder moved to a new, empty folder for as long as this lives, as a
// fresh start finds it: the settings are read from there on their next use. Then what is
// pending there is written, and the run's own folder comes back.
class SettingsElsewhere {
public:
    SettingsElsewhere()
        : saved_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path()));
    }
    ~SettingsElsewhere()
    {
        UserDefaults::flush();
        qputenv("XDG_CONFIG_HOME", saved_);
        UserDefaults::snapshot();
    }
    SettingsElsewhere(const SettingsElsewhere&) = delete;
    SettingsElsewhere& operator=(const SettingsElsewhere&) = delete;

    QString path() const { return folder_.path(); }

private:
    const QByteArray saved_;
    QTemporaryDir folder_;
};
