#pragma once

#include "common/EventLoopWait.h"
#include "models/codecs/JsonCodec.h"
#include "models/PaintProject.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// The tests run with XDG_CONFIG_HOME and XDG_DATA_HOME in a temporary folder (CoreTestMain);
// each test that persists starts from an empty user-defaults store and no Sablecrest data.
inline void resetPersistentState()
{
    UserDefaults::store().removeAll();
    UserDefaults::flush();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(data.isEmpty());
    ASSERT_TRUE(data.startsWith(QDir::tempPath())) << "tests must not touch the user's data folder";
    QDir(data + QStringLiteral("/Sablecrest")).removeRecursively();
}

class PersistentStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetPersistentState(); }
    void TearDown() override { resetPersistentState(); }
};

// What the settings file on disk holds, read through a copy of it, so that nothing this process
// keeps of the file can answer instead.
inline SettingsSnapshot settingsFileOnDisk()
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy.conf"));
    if (!QFile::copy(UserDefaults::filePaths().front(), copy))
        return SettingsSnapshot();
    return SettingsSnapshot::of(QSettings(copy, QSettings::IniFormat));
}

inline void setDefault(const QString& key, const QVariant& value) { UserDefaults::setValue(key, value); }

inline QDateTime wholeSeconds(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

// A one-layer project whose layer holds the given bytes (not decoded anywhere in these tests).
inline PaintProject projectWithLayer(const QByteArray& pixels, const QString& title = QStringLiteral("Untitled"))
{
    PaintLayer layer{QUuid::createUuid(), QStringLiteral("Background"), true, false, 1, PngData(pixels)};
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = 64;
    project.canvasHeight = 48;
    project.selectedLayerID = layer.id;
    project.layers = {layer};
    project.lastModified = wholeSeconds(1'700'000'000);
    return project;
}

// The same project with new layer bytes and a later modification date, as an edit leaves it.
inline PaintProject edited(PaintProject project, const QByteArray& pixels)
{
    project.layers.front().bitmapPNGData = PngData(pixels);
    project.lastModified = project.lastModified.addSecs(1);
    return project;
}

