#pragma once
// The restart script "start.sh": written to the data folder when the user confirms
// another language, it waits a second and starts the program again. Run by /bin/sh.

#include <QByteArray>
#include <QDir>
#include <QString>

// The script's name in the data folder.
inline const QString RestartScriptName = QStringLiteral("start.sh");

// The script's lines, each ending in LF: the interpreter line, two comment lines, a
// one-second wait, and ProgramFile quoted for the shell.
QByteArray RestartScriptText(const QString& ProgramFile);

// Writes the script into the data folder, replacing in a single step whatever stands at
// its name (a link itself, not the file it names), readable and writable by the owner only. Returns its path; raises
// std::runtime_error with the system's reason when it cannot be written.
QString WriteRestartScript(const QDir& DataFolder, const QString& ProgramFile);
