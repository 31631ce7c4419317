// The process's resident memory as the kernel counts it (/proc/self/statm), for the benchmark
// programs that watch their memory.
#pragma once

#include <stdio.h>
#include <unistd.h>

namespace bench {

// Resident KiB now; 0 when the count cannot be read.
inline long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace bench
