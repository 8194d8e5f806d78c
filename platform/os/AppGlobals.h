#pragma once
// The program-wide values set once while the main window is created.

#include <QString>

// Company name from the version block; names the per-user data folder.
extern QString AppCompany;
// Product name from the version block.
extern QString AppProduct;
// AppCompany + " - " + AppProduct: the main window's caption.
extern QString AppTitle;
// "major.minor" of the file version.
extern QString AppVersion;
// The data folder, ending with "/": holds settings.ini, list.txt and the restart script.
extern QString AppDataPath;
