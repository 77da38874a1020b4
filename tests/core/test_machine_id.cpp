// The machine identifier must not depend on the processor the calling thread
// happens to run on: passwords bound to the device are built from it.
#include "core/job_state.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

TEST(MachineId, SameOnEveryLogicalProcessor)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    QStringList seen;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        seen << NX_System::GetCpuFields().join(',');
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();

    // The calling thread keeps the processors it was allowed.
    cpu_set_t after;
    sched_getaffinity(0, sizeof after, &after);
    EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
}

} // namespace
