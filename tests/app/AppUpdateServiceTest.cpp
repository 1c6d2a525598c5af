/*
 * Drives AppUpdateService through its public calls and checks the state, help text and disabled
 * flag that follow. Apart from one service built with its default backend, the updater is replaced
 * by one that counts calls and never answers, so a check ends only when the test plays a report or
 * the time limit runs out. The last test also listens to the signal that carries the outcome of a
 * user's own check.
 */
#include "services/platform/AppUpdateService.h"

#include "common/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using Kind = AppUpdateState::Kind;

// An updater that only records what it was asked; the test plays its reports.
class RecordingBackend : public AppUpdateBackend {
public:
    // The backend is handed over to the service, so its counts live outside it, where the test can
    // still read them.
    int* starts;
    int* checks;
    RecordingBackend(int* s, int* c) : starts(s), checks(c) {}
    void start(AppUpdateService&) override { ++*starts; }
    void checkForUpdates(AppUpdateService&) override { ++*checks; }
};

struct Fixture {
    int starts = 0;
    int checks = 0;
    // Declared after the counters, so it is destroyed before them and the backend's pointers stay
    // valid as long as the service lives.
    AppUpdateService service{std::make_unique<RecordingBackend>(&starts, &checks)};
};

}

TEST(AppUpdateService, StartsIdleAndContactsNothingUntilStartedOrAsked)
{
    Fixture f;
    EXPECT_EQ(f.service.state(), AppUpdateState::idle());
    EXPECT_EQ(f.service.helpText(), "Check whether a newer version of Sablecrest is available");
    EXPECT_FALSE(f.service.isActionDisabled());
    EXPECT_EQ(f.starts, 0);

    f.service.requestUpdateCheck();
    EXPECT_EQ(f.starts, 1) << "a check before start() starts the updater first";
    EXPECT_EQ(f.checks, 1);
    EXPECT_EQ(f.service.state().kind, Kind::checking);
    EXPECT_TRUE(f.service.isActionDisabled());
    f.service.start();
    EXPECT_EQ(f.starts, 1) << "the updater starts once";
}

TEST(AppUpdateService, ReportsBecomeStates)
{
    // One service takes all the reports in turn, so each step starts from the state the previous
    // one left; reordering them changes what is expected.
    Fixture f;
    f.service.didFindValidUpdate("2.1");
    EXPECT_EQ(f.service.state(), AppUpdateState::available("2.1"));
    EXPECT_EQ(f.service.helpText(), "Install Sablecrest 2.1");
    EXPECT_FALSE(f.service.isActionDisabled());

    f.service.willInstallUpdate();
    EXPECT_TRUE(f.service.isActionDisabled());
    f.service.standardInterfaceWillFinishUpdateSession();
    EXPECT_EQ(f.service.state().kind, Kind::installing) << "the end of the session keeps installing";

    f.service.didNotFindUpdate();
    EXPECT_EQ(f.service.state(), AppUpdateState::idle());

    f.service.didAbort(AppUpdateService::updaterErrorDomain, 1001, "ended");
    EXPECT_EQ(f.service.state(), AppUpdateState::idle()) << "code 1001 of the updater's domain is no failure";
    // Again code 1001, but from another domain: the number alone does not excuse an abort, and the
    // message becomes the failure's text.
    f.service.didAbort("Other.Domain", 1001, "The feed is unreachable.");
    EXPECT_EQ(f.service.state(), AppUpdateState::failed("The feed is unreachable."));
    EXPECT_FALSE(f.service.isActionDisabled());
    EXPECT_EQ(f.service.helpText(), "Check whether a newer version of Sablecrest is available");

    f.service.standardInterfaceWillHandleUpdate(true, "3.0");
    EXPECT_EQ(f.service.state().kind, Kind::failed) << "an update the interface shows itself changes nothing";
    f.service.standardInterfaceWillHandleUpdate(false, "3.0");
    EXPECT_EQ(f.service.state(), AppUpdateState::available("3.0"));
    f.service.standardInterfaceWillFinishUpdateSession();
    EXPECT_EQ(f.service.state(), AppUpdateState::idle());
}

TEST(AppUpdateService, EveryCheckEndsInAState)
{
    // The package-manager backend answers on its own.
    AppUpdateService packaged;
    // The answer arrives through the event loop, so the state is still checking right after the
    // call and the test has to wait.
    packaged.requestUpdateCheck();
    EXPECT_EQ(packaged.state().kind, Kind::checking);
    ASSERT_TRUE(waitUntil([&] { return packaged.state().kind != Kind::checking; }));
    EXPECT_EQ(packaged.state().kind, Kind::failed);
    EXPECT_TRUE(packaged.state().text.contains("package manager"));
    EXPECT_FALSE(packaged.isActionDisabled());

    // A backend that never reports is cut off.
    Fixture silent;
    silent.service.setCheckTimeoutMs(30);
    silent.service.requestUpdateCheck();
    ASSERT_TRUE(waitUntil([&] { return silent.service.state().kind != Kind::checking; }));
    EXPECT_EQ(silent.service.state().kind, Kind::failed);

    // A report that arrives first stops the cut-off.
    Fixture answered;
    answered.service.setCheckTimeoutMs(30);
    answered.service.requestUpdateCheck();
    // Asserted first because the later check for no pending cut-off would also pass if none had
    // ever been set.
    ASSERT_TRUE(answered.service.hasPendingCutOff());
    answered.service.didNotFindUpdate();
    EXPECT_FALSE(answered.service.hasPendingCutOff()) << "no cut-off may come later";
    EXPECT_EQ(answered.service.state(), AppUpdateState::idle());
}

TEST(AppUpdateService, OnlyACheckTheUserAskedForReportsItsOutcomeOnce)
{
    Fixture f;
    std::vector<AppUpdateState> outcomes;
    // Without a receiver object the lambda runs directly during the emit, so outcomes can be
    // compared without running the event loop.
    QObject::connect(&f.service, &AppUpdateService::userCheckEnded,
                     [&](const AppUpdateState& outcome) { outcomes.push_back(outcome); });
    // Reports of the scheduled side are no answer to anyone.
    f.service.didFindValidUpdate("2.0");
    f.service.didNotFindUpdate();
    EXPECT_TRUE(outcomes.empty());

    f.service.requestUpdateCheck();
    EXPECT_TRUE(outcomes.empty()) << "checking is no outcome";
    f.service.didFindValidUpdate("2.1");
    // The find has already answered the request, so this return to idle adds no second entry.
    f.service.didNotFindUpdate();
    EXPECT_EQ(outcomes, std::vector<AppUpdateState>{AppUpdateState::available("2.1")});

    // Installing is on the way; the session's end is the answer.
    outcomes.clear();
    f.service.requestUpdateCheck();
    f.service.willInstallUpdate();
    EXPECT_TRUE(outcomes.empty());
    f.service.didAbort("Elsewhere", 3, "Disk full");
    EXPECT_EQ(outcomes, std::vector<AppUpdateState>{AppUpdateState::failed("Disk full")});
}
