#pragma once

#include <QString>

class QSaveFile;

// Why a file that replaces another atomically could not be opened for writing.
namespace SaveFileFailure {

// QSaveFile refuses an existing file it may not replace in words of its own ("Existing file …
// is not writable"); the system's reason (a read-only disk, a file or folder of another
// user's) is the one worth naming. Qt's words where the system gives none.
QString openFailure(const QSaveFile& file);

}
