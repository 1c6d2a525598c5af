#pragma once

#include "services/platform/BusyCursor.h"
#include "services/platform/UserQuestions.h"

#include <memory>
#include <utility>

// Asks through another UserQuestions with the normal pointer shown. A question can come in the
// middle of work that shows the busy pointer (the size of an SVG being opened, where to save a
// project while closing it); it waits for the user, who must see that the program waits for
// an answer. The busy pointer comes back once the question is answered and the work goes on.
class QuestionsWithNormalPointer : public UserQuestions {
public:
    explicit QuestionsWithNormalPointer(std::shared_ptr<UserQuestions> asked)
        : asked_(std::move(asked))
    {
    }

    std::optional<QUrl> runOpenPanel(const OpenPanelRequest& request) override
    {
        const BusyCursor::Pause normalPointer;
        return asked_->runOpenPanel(request);
    }

    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest& request) override
    {
        const BusyCursor::Pause normalPointer;
        return asked_->runSavePanel(request);
    }

    int runAlert(const AlertRequest& request) override
    {
        const BusyCursor::Pause normalPointer;
        return asked_->runAlert(request);
    }

    std::optional<SVGImportSizeResult> runSVGSizeDialog(const SVGSizeDialogState& initial) override
    {
        const BusyCursor::Pause normalPointer;
        return asked_->runSVGSizeDialog(initial);
    }

private:
    const std::shared_ptr<UserQuestions> asked_;
};
