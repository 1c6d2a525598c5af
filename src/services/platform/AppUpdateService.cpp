/*
 * Keeps one update state and moves it on as a backend reports. A request sets the state to
 * checking, arms a single-shot timer and asks the backend, whose reports are then translated into
 * states. Reports and timer alike go through setState, which alone assigns the state, stops the
 * timer and sends the signals. When the caller passes no backend, a built-in one answers each
 * check with a message.
 */
#include "services/platform/AppUpdateService.h"

namespace {

// Updates of a packaged program come from the system's package manager: the program never
// fetches, installs or runs code itself, so a check can only say where updates come from.
class PackageManagerUpdateBackend : public AppUpdateBackend {
public:
    void start(AppUpdateService&) override {}

    void checkForUpdates(AppUpdateService& service) override
    {
        // Answered on a later turn, as a real updater would, so "checking" is seen.
        QTimer::singleShot(0, &service, [&service] {
            // This domain differs from updaterErrorDomain, so didAbort turns the text into a
            // failed state, not idle.
            service.didAbort(QStringLiteral("Sablecrest.PackageManager"), 1,
                             QObject::tr("Updates for Sablecrest come from your package manager."));
        });
    }
};

}

AppUpdateService::AppUpdateService(std::unique_ptr<AppUpdateBackend> backend, QObject* parent)
    : QObject(parent)
    , backend_(backend ? std::move(backend) : std::make_unique<PackageManagerUpdateBackend>())
{
    checkWatchdog_.setSingleShot(true);
    connect(&checkWatchdog_, &QTimer::timeout, this, [this] {
        if (state_.kind == AppUpdateState::Kind::checking)
            setState(AppUpdateState::failed(tr("The update check did not finish.")));
    });
}

AppUpdateService::~AppUpdateService() = default;

QString AppUpdateService::helpText() const
{
    if (state_.kind == AppUpdateState::Kind::available)
        return QStringLiteral("Install Sablecrest ") + state_.text;
    return QStringLiteral("Check whether a newer version of Sablecrest is available");
}

bool AppUpdateService::isActionDisabled() const
{
    return state_.kind == AppUpdateState::Kind::checking || state_.kind == AppUpdateState::Kind::installing;
}

void AppUpdateService::ensureStarted()
{
    if (backendStarted_)
        return;
    // Set before the call, so a backend that calls the service's start() from within it is not
    // started twice.
    backendStarted_ = true;
    backend_->start(*this);
}

void AppUpdateService::start()
{
    ensureStarted();
}

void AppUpdateService::requestUpdateCheck()
{
    setState(AppUpdateState::checking());
    // Flag and timer are in place before the backend is asked, so an answer given within the call
    // still ends the check and stops the timer.
    userCheckRunning_ = true;
    checkWatchdog_.start(checkTimeoutMs_);
    ensureStarted();
    backend_->checkForUpdates(*this);
}

void AppUpdateService::standardInterfaceWillHandleUpdate(bool interfaceShowsIt, const QString& version)
{
    if (!interfaceShowsIt)
        setState(AppUpdateState::available(version));
}

void AppUpdateService::didFindValidUpdate(const QString& version)
{
    setState(AppUpdateState::available(version));
}

void AppUpdateService::didNotFindUpdate()
{
    setState(AppUpdateState::idle());
}

void AppUpdateService::willInstallUpdate()
{
    setState(AppUpdateState::installing());
}

void AppUpdateService::didAbort(const QString& errorDomain, int errorCode, const QString& localizedDescription)
{
    if (errorDomain == updaterErrorDomain && errorCode == userEndedCheckCode)
        setState(AppUpdateState::idle());
    else
        setState(AppUpdateState::failed(localizedDescription));
}

void AppUpdateService::standardInterfaceWillFinishUpdateSession()
{
    if (state_.kind != AppUpdateState::Kind::installing)
        setState(AppUpdateState::idle());
}

void AppUpdateService::setState(AppUpdateState state)
{
    // Installing stops the timer too: the time limit covers the check, not the installation.
    if (state.kind != AppUpdateState::Kind::checking)
        checkWatchdog_.stop();
    state_ = std::move(state);
    emit stateChanged();
    // Installing is a step on the way, not an answer to the check.
    const AppUpdateState::Kind kind = state_.kind;
    if (userCheckRunning_ && kind != AppUpdateState::Kind::checking && kind != AppUpdateState::Kind::installing) {
        // Cleared before the signal, so a slot that requests another check keeps the flag that
        // request sets. A report arriving after the timeout finds it cleared and changes only the
        // state.
        userCheckRunning_ = false;
        emit userCheckEnded(state_);
    }
}
