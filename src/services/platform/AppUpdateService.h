#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <variant>

// The update state shown on the editor's update button.
struct AppUpdateState {
    enum class Kind { available, failed, idle, checking, installing };
    Kind kind = Kind::idle;
    QString text; // the version for available, the message for failed, empty otherwise

    static AppUpdateState available(QString version) { return {Kind::available, std::move(version)}; }
    static AppUpdateState failed(QString message) { return {Kind::failed, std::move(message)}; }
    static AppUpdateState idle() { return {}; }
    static AppUpdateState checking() { return {Kind::checking, {}}; }
    static AppUpdateState installing() { return {Kind::installing, {}}; }

    friend bool operator==(const AppUpdateState&, const AppUpdateState&) = default;
};

class AppUpdateService;

// The updater behind the service. It reports its outcomes through the service's report
// functions, on the main thread, and never downloads or runs anything of its own accord.
class AppUpdateBackend {
public:
    virtual ~AppUpdateBackend() = default;
    // Starts the scheduled side of the updater (if it has one).
    virtual void start(AppUpdateService& service) = 0;
    // A check the user asked for; the outcome arrives later through the service.
    virtual void checkForUpdates(AppUpdateService& service) = 0;
};

// The program's software-update state. On Linux updates come from the package manager, so the
// default backend answers every check with that fact; a check always ends in a state, and a
// backend that never answers is cut off after checkTimeout.
class AppUpdateService : public QObject {
    Q_OBJECT

public:
    // The updater's own error domain; code 1001 there means "the user ended the check",
    // which is no failure.
    static inline const QString updaterErrorDomain = QStringLiteral("Sablecrest.Updater");
    static constexpr int userEndedCheckCode = 1001;
    static constexpr int defaultCheckTimeoutMs = 60'000;

    // nullptr: the package-manager backend. Creating the service contacts nothing.
    explicit AppUpdateService(std::unique_ptr<AppUpdateBackend> backend = nullptr, QObject* parent = nullptr);
    ~AppUpdateService() override;

    const AppUpdateState& state() const { return state_; }
    QString helpText() const;
    bool isActionDisabled() const;
    bool hasStartedUpdater() const { return backendStarted_; }

    // Starts the updater once; later calls do nothing.
    void start();
    // "checking" first, then asks the updater (starting it first when needed).
    void requestUpdateCheck();
    void setCheckTimeoutMs(int ms) { checkTimeoutMs_ = ms; }
    // Whether a check is due to be cut off: while none is, no cut-off can come.
    bool hasPendingCutOff() const { return checkWatchdog_.isActive(); }

    // What the updater reports.
    bool supportsGentleScheduledUpdateReminders() const { return true; }
    bool shouldShowScheduledUpdateItself() const { return false; }
    void standardInterfaceWillHandleUpdate(bool interfaceShowsIt, const QString& version);
    void didFindValidUpdate(const QString& version);
    void didNotFindUpdate();
    void willInstallUpdate();
    void didAbort(const QString& errorDomain, int errorCode, const QString& localizedDescription);
    void standardInterfaceWillFinishUpdateSession();

signals:
    void stateChanged();
    // A check the user asked for has ended in `outcome` (available, idle or failed). The button
    // shows the state either way; this lets the program tell the user what the check found.
    void userCheckEnded(const AppUpdateState& outcome);

private:
    void setState(AppUpdateState state);
    void ensureStarted();

    AppUpdateState state_;
    std::unique_ptr<AppUpdateBackend> backend_;
    bool backendStarted_ = false;
    bool userCheckRunning_ = false;
    int checkTimeoutMs_ = defaultCheckTimeoutMs;
    QTimer checkWatchdog_;
};
