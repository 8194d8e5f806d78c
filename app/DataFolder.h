#pragma once
// The data folder that holds "settings.ini" and "list.txt": the program's own folder
// when it is writable, otherwise a per-user folder under os::UserDataRoot().

#include <QString>

// Creates "chk.tmp" in Folder exclusively and removes it again. An existing "chk.tmp"
// (or a symbolic link of that name) makes the answer False.
bool IsDirectoryWritable(const QString& Folder);

// The data folder for the given company and product, ending with "/". Creates the two
// levels of the per-user folder when the program's folder is not writable; their
// creation is not tested, as writing the settings reports any failure.
QString ChooseDataFolder(const QString& company, const QString& product);
