/*
 * Stands in for the panel handler in tests: each run call first stores a copy of its request, then
 * takes the front entry of the matching answer queue. A test therefore fills the queues before the
 * code under test asks, and reads the stored requests afterwards. Order is kept within one kind of
 * panel, not between kinds.
 */
#pragma once

#include "services/platform/ProjectPanelHandler.h"

#include <deque>
#include <vector>

// Answers the panel services from a script and remembers what they asked.
class ScriptedPanelHandler : public ProjectPanelHandler {
public:
    // A nullopt entry scripts a closed panel between answered ones.
    std::deque<std::optional<QUrl>> openAnswers;
    std::deque<std::optional<SavePanelAnswer>> saveAnswers;
    std::deque<int> alertAnswers;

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

private:
    // An exhausted script answers as a user who closes the panel.
    template <typename T>
    static T next(std::deque<T>& answers, T whenEmpty)
    {
        if (answers.empty())
            return whenEmpty;
        // Copied before the pop, which destroys the element front() refers to.
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
