#pragma once

#include "models/PaintProject.h"

#include <QString>

#include <vector>

// The numbers in the names of new projects ("Untitled 2", "Pasted Image 3"): each counter only
// rises, and after a recovery it continues past every number the recovered projects carry.
class NewProjectNames {
public:
    int untitledCount() const { return untitledCount_; }
    int pastedCount() const { return pastedCount_; }

    // Raises the counter and answers the next name: "Untitled", then "Untitled 2", ...
    QString nextUntitledTitle();
    // Raises the counter and answers its number for the next pasted image's project.
    int nextPastedNumber() { return ++pastedCount_; }
    // Raises the counters to the numbers in the projects' titles, where those are larger.
    void updateUntitledCountersFromRecoveredProjects(const std::vector<PaintProject>& projects);

private:
    int untitledCount_ = 0;
    int pastedCount_ = 0;
};
