// The machine identifier: its format, and that it does not depend on the
// processor the calling thread happens to run on, since passwords bound to the
// device are built from it.
#include "core/machine_id.h"

#include "core/job_state.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sched.h>

using namespace qvr;

namespace {

TEST(MachineId, FormatsSerialAndProcessorFields)
{
    struct Case {
        quint32 serial, eax, ebx;
        const char* id;
    };
    const Case cases[] = {
        {0x1A2B3C4D, 0x000906EA, 0x04100800, "1A2B3C4D - E609 - 08164"}, // the worked example
        {0x00A1B2C3, 0x000906EA, 0x04100800, "00A1B2C3 - E609 - 08164"}, // leading zeros kept
        {0x12345678, 0x00000FA0, 0x00000000, "12345678 - A1500 - 0000"}, // model in hex, family in decimal
        {0x00000000, 0x0FF0000F, 0x00000000, "00000000 - 0000 - 0000"},  // stepping, extended family ignored
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "FFFFFFFF - F151515 - 255255255255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NX_System::FormatMachineId(NX_System::FormatVolumeSerial(c.serial),
                                             NX_System::CpuFieldsFromRegisters(c.eax, c.ebx)),
                  c.id);
    }
    EXPECT_EQ(NX_System::CpuFieldsFromRegisters(0x000906EA, 0x04100800),
              (QStringList{"E", "6", "0", "9", "0", "8", "16", "4"}));
}

TEST(MachineId, IsComputedAndStoredForAllWindows)
{
    NX_System::MachineIdText.clear();
    const QString id = NX_System::GetMachineId();
    EXPECT_EQ(NX_System::MachineIdText, id);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8} - [0-9A-F]\\d{3,6} - \\d{4,12}$").match(id).hasMatch())
        << id.toStdString();
    EXPECT_GE(id.size(), 22);
    EXPECT_LE(id.size(), 33);
    EXPECT_TRUE(id.startsWith(NX_System::GetVolumeSerial('C') + " - "));
}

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
