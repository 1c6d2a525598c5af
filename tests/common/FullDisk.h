#pragma once

#include <csignal>
#include <sys/resource.h>

// While this lives no file of this process can grow, as on a full disk: a write fails with EFBIG
// instead of sending SIGXFSZ, which would end the process. For the whole process: a test writes
// nothing else meanwhile (its own output included, which may go to a file) and checks what was
// written once it is gone.
class FullDisk {
public:
    FullDisk()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previousAction_);
        ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
        struct rlimit none = previousLimit_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        ::sigaction(SIGXFSZ, &previousAction_, nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct rlimit previousLimit_ = {};
    struct sigaction previousAction_ = {};
};
