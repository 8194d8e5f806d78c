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
    static const std::unique_ptr<pcre2_code, TCodeDeleter> Code = [] {
        static const char Pattern[] = "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
        int Error = 0;
        PCRE2_SIZE Offset = 0;
        // "$" only at the very end, so a trailing line break is not part of an address.
        return std::unique_ptr<pcre2_code, TCodeDeleter>(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern),
            PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &Error, &Offset, nullptr));
    }();
    return Code.get();
}

} // namespace

bool IsValidEmail(const QString& Text)
{
    const pcre2_code* Code = EmailPattern();
    if (!Code)
        return false;
    const std::unique_ptr<pcre2_match_data, TMatchDeleter> Data(pcre2_match_data_create_from_pattern(Code, nullptr));
    if (!Data)
        return false;
    const QByteArray Utf8 = Text.toUtf8();
    const int Result = pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Utf8.constData()),
        static_cast<PCRE2_SIZE>(Utf8.size()), 0, PCRE2_NOTEMPTY, Data.get(), nullptr);
    return Result > 0;
}

QString PanelText(const QString& English, const QString& Shown)
{
    return Shown == English ? English : English + " (" + Shown + ")";
}

QString ComposeFeedbackText(
    const QString& Like, bool LikeSelected, const QString& Dislike, bool DislikeSelected, const QString& Message)
{
    QString Text;
    if (LikeSelected)
        Text += Like + '\r';
    if (DislikeSelected)
        Text += Dislike + '\r';
    return Text + Message;
}

QStringList FeedbackFields(
    const QString& AppTitle, const QString& AppVersion, const QString& Feedback, const QString& Email)
{
    QStringList Fields = { "cmd=feedback", "appname=" + AppTitle, "version=" + AppVersion, "feedback=" + Feedback };
    if (!Email.isEmpty())
        Fields.append("email=" + Email);
    return Fields;
}

bool FeedbackDelivered(const QStringList& ReplyLines)
{
    QString Joined;
    for (const QString& Line : ReplyLines)
        Joined += Line + "\r\n";
    return rtl::TrimControls(Joined) == QLatin1String("OK");
}

bool SendFeedbackRequest(const QStringList& Fields)
{
    // Any failure of the secure attempt gets one plain attempt; the failures' texts are dropped.
    return FeedbackDelivered(SplitReplyLines(PostHttpsThenHttp(FeedbackEndpoint(), Fields, FeedbackTimeoutMs).Body));
}
