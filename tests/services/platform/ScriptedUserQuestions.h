/*
 * Stands in for the user in tests: open, save and alert calls store a copy of the request and then
 * take the next entry of their own answer queue, while the SVG size dialog is answered by a
 * function. That function sees the initial state, so a test can compute its answer from it or
 * capture it; the class itself keeps no record of size dialogs.
 */
#pragma once

#include "services/platform/UserQuestions.h"

#include <deque>
#include <functional>
#include <vector>

// Answers the user's questions from a script and remembers what was asked.
class ScriptedUserQuestions : public UserQuestions {
public:
    using SVGSizeAnswer = std::function<std::optional<SVGImportSizeResult>(const SVGSizeDialogState& initial)>;

    std::deque<std::optional<QUrl>> openAnswers;
    std::deque<std::optional<SavePanelAnswer>> saveAnswers;
    std::deque<int> alertAnswers;
    // Without one the size dialog is cancelled.
    SVGSizeAnswer svgSizeAnswer;

    std::vector<OpenPanelRequest> openRequests;
    std::vector<SavePanelRequest> saveRequests;
    std::vector<AlertRequest> alerts;

    std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) override
    {
        openRequests.push_back(request);
        return next(openAnswers, std::optional<QUrl>());
    }

    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) override
    {
        saveRequests.push_back(request);
        return next(saveAnswers, std::optional<SavePanelAnswer>());
    }

    int runAlert(const AlertRequest& request) override
    {
        alerts.push_back(request);
        return next(alertAnswers, -1);
    }

    std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState& initial) override
    {
        // The check is needed because calling an empty std::function throws
        // std::bad_function_call.
        return svgSizeAnswer ? svgSizeAnswer(initial) : std::nullopt;
    }

private:
    // An exhausted script answers as a user who closes the panel.
    template <typename T>
    static T next(std::deque<T>& answers, T whenEmpty)
    {
        // Calling front() on an empty deque is undefined, so the fallback has to come first.
        if (answers.empty())
            return whenEmpty;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
