#pragma once
// One network camera of the camera list.

#include <QString>

#include <cstdint>

struct TCamStruct {
    QString Alias;
    QString URL;
    QString Host;
    uint16_t Port = 0;
    QString UserName;
    QString UserPassword; // plain text, in memory only; the list file holds it protected
    QString VideoImagesURLs;
};
