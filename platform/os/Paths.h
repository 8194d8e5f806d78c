#pragma once
// Where things live on this machine. Each has an environment seam so tests never
// touch the real home folder or the real maker's host.

#include <QString>

namespace os
{

// The folder of the running program, with no trailing "/" (SKERROW_PROGRAM_DIR overrides).
QString ProgramDir();

// The roaming per-user data root: $XDG_CONFIG_HOME, else ~/.config; no trailing "/".
QString UserDataRoot();

// The user's desktop folder: XDG_DESKTOP_DIR, else user-dirs.dirs, else ~/Desktop.
QString DesktopDir();

// The maker's web host (SKERROW_MAKER_HOST overrides the reserved default).
QString MakerHost();

// The CA file for https requests (SKERROW_CA_FILE, or its older name SKERROW_EXTRA_CA):
// when given, its certificates are the only ones trusted. Empty when none.
QString ExtraCaFile();

} // namespace os
