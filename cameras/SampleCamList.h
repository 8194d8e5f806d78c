#pragma once
// The lines of the camera list file "list.txt" while the program runs, the rules that
// take one line apart into a camera, and the loading and writing of the file.
//
// One camera per line: fields "alias=", "url=", "host=", "port=", "login=",
// "password=" separated by "|", read by position; an optional seventh field holds
// still-image addresses separated by ";", an optional eighth "1" for a controllable
// camera. The password is stored protected (CamPassword.h).

#include "cameras/CamStruct.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The lines of "list.txt" in file order, blank lines included, each exactly as read.
// Written only by LoadCameraListFile; empty until its first success.
extern QStringList CameraListLines;

// Releases CameraListLines; runs by itself at program end.
void SampleCamListFinalization();

// Cuts the next field (up to the first "|", or all of the rest) off the front of rest
// and returns it without the characters of code 32 or less at either end.
QString NextField(QString& rest);

// The text after a field's first "=" (the whole field when it has none), without the
// characters of code 32 or less at either end. The key is not looked at.
QString ExtractValue(const QString& field);

// A port value as a signed 32-bit integer (0 when it is not one), cut to its low 16 bits.
uint16_t PortFromValue(const QString& value);

// One line as a camera: positions 1 to 7, and position 8 into *controllable (true when
// its value is exactly "1") only when controllable is given. Never fails.
TCamStruct ReadCameraLine(const QString& line, bool* controllable = nullptr);

// A line of the six keyed fields with the password stored protected.
QString MakeCameraLine(const QString& alias, const QString& url, const QString& host, const QString& port,
    const QString& login, const QString& password);
// The same with the password field's stored form given.
QString MakeStoredCameraLine(const QString& alias, const QString& url, const QString& host, const QString& port,
    const QString& login, const QString& storedPassword);

// The public addresses of the three sample cameras: the defaults, or the values of the
// setting SKERROW_SAMPLE_CAMERAS (three addresses separated by ";"; an empty or unusable
// item keeps its default).
QStringList SampleCameraAddresses();

// The three sample lines written into a missing list file.
QStringList SampleCameraLines();

// Reads "<appDataPath>list.txt" into CameraListLines, writing the sample lines first when
// no file exists (an existing file, even an empty one, is never replaced). Raises
// std::runtime_error when the file can be neither read nor written; CameraListLines then
// keeps its previous lines.
void LoadCameraListFile(const QString& appDataPath);

// Replaces "<appDataPath>list.txt" with the lines, atomically and owner-only.
void SaveCameraListFile(const QString& appDataPath, const QStringList& lines);
