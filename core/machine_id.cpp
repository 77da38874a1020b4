// The machine identifier: volume serial of the system volume and processor
// fields of CPUID leaf 1.
#include "core/machine_id.h"

#include "core/job_state.h"

#include <sched.h>
#include <sys/statvfs.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QVR_HAVE_CPUID 1
#endif

namespace qvr {

namespace NX_System {

QString FormatVolumeSerial(quint32 serial)
{
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList CpuFieldsFromRegisters(quint32 eax, quint32 ebx)
{
    auto bits = [](quint32 value, int first, int count) { return (value >> first) & ((1u << count) - 1); };
    return {
        // EAX: model (one hex digit), family, type field with the two bits above it, extended model.
        QString::number(bits(eax, 4, 4), 16).toUpper(),
        QString::number(bits(eax, 8, 4)),
        QString::number(bits(eax, 12, 4)),
        QString::number(bits(eax, 16, 4)),
        // EBX: brand index, cache line flush size, logical processor count, initial APIC id.
        QString::number(bits(ebx, 0, 8)),
        QString::number(bits(ebx, 8, 8)),
        QString::number(bits(ebx, 16, 8)),
        QString::number(bits(ebx, 24, 8)),
    };
}

QString FormatMachineId(const QString& volumeSerial, const QStringList& cpuFields)
{
    QString p, l;
    for (int i = 0; i < cpuFields.size(); ++i)
        (i < 4 ? p : l) += cpuFields[i];
    QString text = volumeSerial + ';' + p + ';' + l;
    return text.replace(QLatin1Char(';'), QLatin1String(" - "));
}

QString GetVolumeSerial(QChar /*drive*/)
{
    struct statvfs info {};
    quint32 serial = 0;
    if (statvfs("/", &info) == 0)
        serial = quint32(info.f_fsid & 0xFFFFFFFFu);
    return FormatVolumeSerial(serial);
}

// The last field (the initial APIC identifier) belongs to the logical
// processor that executes the instruction. A thread may run on any of them,
// so the identifier, and every password bound to the device, would change
// from one call to the next. The instruction therefore runs on the
// lowest-numbered processor the thread can be moved to, which gives the same
// answer on every call, whatever processors the thread was running on.
QStringList GetCpuFields()
{
    unsigned eax = 0, ebx = 0;
#ifdef QVR_HAVE_CPUID
    cpu_set_t allowed;
    bool pinned = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
    if (pinned) {
        pinned = false;
        for (int cpu = 0; cpu < CPU_SETSIZE && !pinned; ++cpu) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pinned = sched_setaffinity(0, sizeof one, &one) == 0;
        }
    }
    unsigned ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        eax = ebx = 0;
    if (pinned)
        sched_setaffinity(0, sizeof allowed, &allowed);
#endif
    return CpuFieldsFromRegisters(eax, ebx);
}

QString GetMachineId()
{
    MachineIdText = FormatMachineId(GetVolumeSerial(QLatin1Char('C')), GetCpuFields());
    return MachineIdText;
}

} // namespace NX_System

} // namespace qvr
