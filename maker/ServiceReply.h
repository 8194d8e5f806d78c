#pragma once
// Reading the maker's replies: the body's text by the charset its content type names, its
// lines and the value of a tagged line. Plain data, no network.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The body decoded by the "charset" parameter of the content type; UTF-8 when it names
// none or one this program does not know. Invalid bytes become replacement characters.
QString DecodeReply(const QByteArray& Body, const QByteArray& ContentType);

// The lines of a text, broken at CR LF, CR or LF; a break at the very end starts no
// further line, so an empty text has no lines.
QStringList SplitReplyLines(const QString& Text);

// The text between "<tag>" and "</tag>" (the tag lower-cased) when the untrimmed line
// begins and ends with them; otherwise empty.
QString ExtractTagValue(const QString& Line, const QString& Tag);
