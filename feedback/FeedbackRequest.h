#pragma once
// The feedback message as the maker's server receives it: the e-mail rule, the composed
// text, the request's fields, and the two attempts with the reply that counts as
// delivered. No widgets.

#include <QString>
#include <QStringList>

// True when the whole text is an e-mail address by the program's pattern (PCRE2, an
// empty match refused): letters a to z and A to Z, digits and "_.+-", "@", a label of
// letters, digits and "-", ".", then labels ending in a letter or digit.
bool IsValidEmail(const QString& Text);

// The English caption, with the shown caption in parentheses when it differs.
QString PanelText(const QString& English, const QString& Shown);

// The like and dislike texts of the selected panels, each followed by one CR, then the
// message.
QString ComposeFeedbackText(
    const QString& Like, bool LikeSelected, const QString& Dislike, bool DislikeSelected, const QString& Message);

// cmd, appname, version, feedback and (only when not empty) email, in that order.
QStringList FeedbackFields(
    const QString& AppTitle, const QString& AppVersion, const QString& Feedback, const QString& Email);

// The reply's lines, each followed by CR LF, trimmed, are exactly "OK".
bool FeedbackDelivered(const QStringList& ReplyLines);

// Posts the fields by "https://", and once more by "http://" when that fails, with the
// window's 3000 ms; true when the reply counts as delivered. Never raises.
bool SendFeedbackRequest(const QStringList& Fields);

// The time-out of each attempt, in milliseconds.
inline constexpr int FeedbackTimeoutMs = 3000;
