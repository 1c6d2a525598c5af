#include "support/MachineMemory.h"

#include <cstdio>

namespace MachineMemory {

std::optional<Figures> now()
{
#if defined(__linux__)
    // MemAvailable is the kernel's own estimate of what can be had without swapping; it counts
    // the page cache that would be given up, which MemFree does not.
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return std::nullopt;
    Figures figures;
    bool total = false, available = false;
    char line[256];
    while ((!total || !available) && std::fgets(line, sizeof line, file)) {
        long long kilobytes = 0;
        if (std::sscanf(line, "MemTotal: %lld kB", &kilobytes) == 1) {
            figures.physical = qint64(kilobytes) * 1024;
            total = true;
        } else if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) {
            figures.available = qint64(kilobytes) * 1024;
            available = true;
        }
    }
    std::fclose(file);
    if (!total || !available || figures.physical <= 0)
        return std::nullopt;
    return figures;
#else
    return std::nullopt;
#endif
}

}
