#pragma once

#include <QByteArray>
#include <QString>

// A picked image made ready to go with feedback.
struct FeedbackImageAttachment {
    QByteArray data;          // the JPEG file, at most 1,500,000 bytes
    QString filename;         // the name sent with it, always ending in ".jpg"
    QString originalFilename; // the picked file's name as it was; shown, never sent

    friend bool operator==(const FeedbackImageAttachment&, const FeedbackImageAttachment&) = default;
};
