#pragma once
// The operating system's description the update check sends: the system's name, then its
// kernel version, build and edition, "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0,
// 64-bit Edition)".

#include <QString>

#include <string_view>

namespace os
{

// The name from os-release (PRETTY_NAME, else NAME, else "Linux"), the kernel release
// from uname and this program's pointer size.
QString OsDescription();

// The description of a name, a kernel release ("6.1.0-18-amd64": major, minor, then the
// build; missing numbers read as 0) and a pointer size in bits.
QString FormatOsDescription(const QString& Name, std::string_view KernelRelease, int PointerBits);

} // namespace os
