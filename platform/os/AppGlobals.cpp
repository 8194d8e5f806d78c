/*
 * Storage for the program-wide strings; each stays empty until it is set.
 */
#include "platform/os/AppGlobals.h"

QString AppCompany;
QString AppProduct;
QString AppTitle;
QString AppVersion;
QString AppDataPath;
