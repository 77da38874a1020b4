// The machine identifier, S - P - L: the volume serial of the system volume
// (eight upper-case hex digits), four processor fields of CPUID leaf 1 EAX
// (model in hex; family, type field and extended model in decimal) and four
// of EBX (brand index, line size, logical processor count, APIC id, decimal).
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace qvr {

namespace NX_System {

// Computes the identifier afresh, stores it in MachineIdText (core/job_state.h)
// and returns it.
QString GetMachineId();
// Serial of the volume of the drive's root, "%8.8X". There are no drive
// letters here: the serial is the low 32 bits of the file-system id of "/",
// and 0 when it cannot be read.
QString GetVolumeSerial(QChar drive);
// The eight field texts of CPUID leaf 1 (zeros where there is no CPUID).
QStringList GetCpuFields();

// Formatting, separate from the platform queries.
QString FormatVolumeSerial(quint32 serial);
QStringList CpuFieldsFromRegisters(quint32 eax, quint32 ebx);
QString FormatMachineId(const QString& volumeSerial, const QStringList& cpuFields);

} // namespace NX_System

} // namespace qvr
