/*
 * Asks the system first about the target file and then about its folder, and falls back to Qt's
 * message when neither denies writing.
 */
#include "services/io/SaveFileFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace SaveFileFailure {

QString openFailure(const QSaveFile& file)
{
    const QString path = file.fileName();
    for (const QString& place : {path, QFileInfo(path).absolutePath()}) {
        if (QFileInfo::exists(place) && ::access(QFile::encodeName(place).constData(), W_OK) != 0)
            return qt_error_string(errno);
    }
    return file.errorString();
}

}
