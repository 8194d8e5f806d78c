/*
 * Checks a typed e-mail address, builds the text and the request fields of a feedback message, and
 * posts them to the maker's endpoint, judging the reply. The window calls IsValidEmail and
 * ComposeFeedbackText first, then FeedbackFields, then SendFeedbackRequest, which reduces the
 * server's reply to true or false through FeedbackDelivered.
 */
#include "feedback/FeedbackRequest.h"

#include "platform/rtl/StrUtils.h"

#include "maker/MakerAddress.h"
#include "maker/ServiceReply.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace
{

struct TCodeDeleter {
    void operator()(pcre2_code* Code) const { pcre2_code_free(Code); }
};
struct TMatchDeleter {
    void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
};

const pcre2_code* EmailPattern()
{
    // The pattern is compiled once, on the first call, and the deleter frees it when the program
    // ends; a failed compile leaves null, and then every address is refused.
    static const std::unique_ptr<pcre2_code, TCodeDeleter> code = [] {
        static const char pattern[] = "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
        int error = 0;
        PCRE2_SIZE offset = 0;
        // "$" only at the very end, so a trailing line break is not part of an address.
        return std::unique_ptr<pcre2_code, TCodeDeleter>(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern),
            PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr));
    }();
    return code.get();
}

} // namespace

bool IsValidEmail(const QString& Text)
{
    const pcre2_code* code = EmailPattern();
    if (!code)
        return false;
    // Match data is made for each call and sized from the pattern, so calls share no buffer.
    const std::unique_ptr<pcre2_match_data, TMatchDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data)
        return false;
    const QByteArray utf8 = Text.toUtf8();
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(utf8.constData()),
        static_cast<PCRE2_SIZE>(utf8.size()), 0, PCRE2_NOTEMPTY, data.get(), nullptr);
    return result > 0;
}

QString PanelText(const QString& English, const QString& Shown)
{
    return Shown == English ? English : English + " (" + Shown + ")";
}

QString ComposeFeedbackText(
    const QString& Like, bool LikeSelected, const QString& Dislike, bool DislikeSelected, const QString& Message)
{
    QString text;
    if (LikeSelected)
        text += Like + '\r';
    if (DislikeSelected)
        text += Dislike + '\r';
    return text + Message;
}

QStringList FeedbackFields(
    const QString& AppTitle, const QString& AppVersion, const QString& Feedback, const QString& Email)
{
    QStringList fields = { "cmd=feedback", "appname=" + AppTitle, "version=" + AppVersion, "feedback=" + Feedback };
    if (!Email.isEmpty())
        fields.append("email=" + Email);
    return fields;
}

bool FeedbackDelivered(const QStringList& ReplyLines)
{
    QString joined;
    // For ["OK", ""] the joined text "OK\r\n\r\n" trims to "OK" and counts as delivered; for ["O",
    // "K"] it is "O\r\nK" and does not.
    for (const QString& line : ReplyLines)
        joined += line + "\r\n";
    return rtl::TrimControls(joined) == QLatin1String("OK");
}

bool SendFeedbackRequest(const QStringList& Fields)
{
    // Any failure of the secure attempt gets one plain attempt; the failures' texts are dropped.
    return FeedbackDelivered(SplitReplyLines(PostHttpsThenHttp(FeedbackEndpoint(), Fields, FeedbackTimeoutMs).Body));
}
