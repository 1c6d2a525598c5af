#pragma once

#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

// User defaults and the data folder of the test run (temporary folders set by the test main),
// emptied before and after each test. A store made without a keyring keeps the API key in
// memory, never in the real keyring.
class SettingsDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wasTestMode_ = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(false);
        ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(QDir::tempPath()));
        ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(QDir::tempPath()));
        clear();
    }

    void TearDown() override
    {
        clear();
        QStandardPaths::setTestModeEnabled(wasTestMode_);
    }

    static void clear()
    {
        UserDefaults::store().removeAll();
        UserDefaults::flush();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Sablecrest").removeRecursively();
    }

    static QVariant stored(const QString& key) { return UserDefaults::snapshot().value(key); }

    bool wasTestMode_ = false;
};
