#pragma once

#include "services/platform/ScriptedUserQuestions.h"

#include <QCursor>
#include <QGuiApplication>

#include <string>
#include <vector>

// The pointer shown over the program's windows: "busy" while the program shows the busy
// pointer over all of them, "normal" while each shows its own.
inline std::string shownPointer()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return "normal";
    return cursor->shape() == Qt::WaitCursor ? "busy" : "other";
}

// The pointer at moments a test marks, in order: "reading: busy", "alert: normal".
struct PointerLog {
    std::vector<std::string> entries;

    void note(const std::string& moment) { entries.push_back(moment + ": " + shownPointer()); }
};

// Answers from a script and notes the pointer as each question is asked.
class PointerNotingQuestions : public ScriptedUserQuestions {
public:
    explicit PointerNotingQuestions(PointerLog& log)
        : log_(log)
    {
    }

    std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) override
    {
        log_.note("open panel");
        return ScriptedUserQuestions::runOpenPanel(request);
    }
    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) override
    {
        log_.note("save panel");
        return ScriptedUserQuestions::runSavePanel(request);
    }
    int runAlert(const AlertRequest& request) override
    {
        log_.note("alert");
        return ScriptedUserQuestions::runAlert(request);
    }
    std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState& initial) override
    {
        log_.note("SVG size");
        return ScriptedUserQuestions::runSVGSizeDialog(initial);
    }

private:
    PointerLog& log_;
};
