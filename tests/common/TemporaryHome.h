#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// Tests touch only their own temporary folders. These are the environment variables that
// place the folders the program, Qt or a library write to for the user (home, settings, data,
// cache, runtime), with values inside `home`; the runtime folder is made private, as a desktop
// session makes it.
inline std::vector<std::pair<QString, QString>> temporaryHomeVariables(const QTemporaryDir& home)
{
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {
        {QStringLiteral("HOME"), home.path()},
        {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
        {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
        {QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache"))},
        {QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime"))},
    };
}

// For the test run itself, before its application object exists.
inline void moveTheRunIntoTemporaryHome(const QTemporaryDir& home)
{
    for (const auto& [name, value] : temporaryHomeVariables(home))
        qputenv(name.toLatin1().constData(), QFile::encodeName(value));
}

// For a child process: headless, with its folders in a home of the test's own.
inline QProcessEnvironment childProcessEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : temporaryHomeVariables(home))
        environment.insert(name, value);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}
