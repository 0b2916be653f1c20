#pragma once
// For a test case that runs a part as the unprivileged user 65534
// (failureInChild with asNobody): only root can become that user, so for
// anyone else the case says why it cannot run and is reported as skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#define PELMO_ROOT_ONLY()                                                                             \
    do {                                                                                              \
        if (::geteuid() != 0)                                                                         \
            GTEST_SKIP() << "runs a part as user 65534 to meet permission bits; only root can do that"; \
    } while (false)
