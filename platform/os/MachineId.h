#pragma once
// The machine's identity, read from the id the system keeps for it.

#include <QByteArray>
#include <QString>

namespace os
{

// The 16 bytes of the machine id: /etc/machine-id, else /var/lib/dbus/machine-id
// (SKERROW_MACHINE_ID_FILE names the one file to read instead). Empty when none holds
// a valid id (32 hexadecimal digits, not all zero).
QByteArray MachineId();

// An identifier of this machine for this program only, derived from the machine id by a
// keyed hash (the raw id is never handed out), as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
// in lower case. Empty when there is no machine id.
QString MachineGuid();

// The same identifier, but raises std::runtime_error when an id file exists and none of
// them can be read or holds a valid id; empty only when there is no id file at all.
QString CheckedMachineGuid();

} // namespace os
