/*
 * Builds the maker site's page addresses and endpoints from the one host setting, and posts forms
 * with an https attempt followed, on failure, by a plain http one. Each attempt's outcome is
 * recorded in the reply instead of being raised.
 */
#include "maker/MakerAddress.h"

#include "maker/ServiceRequests.h"
#include "platform/os/Paths.h"

#include <exception>

namespace
{

QString secure(const QString& path = {})
{
    return QStringLiteral("https://") + os::MakerHost() + path;
}

QString plain(const QString& path)
{
    return QStringLiteral("http://") + os::MakerHost() + path;
}

// Marks the attempt as made before posting, so a failed one reads Made and Failed with the
// exception's text; only std::exception types are caught.
bool attempt(TMakerReply& reply, TMakerAttempt& record, const QString& address, const QStringList& fields,
    int timeoutMs, const std::atomic<bool>* abortFlag)
{
    record.Made = true;
    try {
        reply.Body = PostForm(address, fields, timeoutMs, abortFlag);
        return true;
    } catch (const std::exception& e) {
        record.Failed = true;
        record.Error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace

QString MakerSiteName()
{
    return os::MakerHost();
}

QString MakerHomePage()
{
    return secure();
}

QString MakerCreditsPage()
{
    return secure(QStringLiteral("/blog/credits-and-acknowledgements/"));
}

QString MakerUninstallPage()
{
    return plain(QStringLiteral("/blog/how-to-uninstall-quelbar-software/"));
}

QString MakerHelpPage(const QString& Slug)
{
    return plain(QStringLiteral("/help/") + Slug + u'/');
}

QString TranslationPageAddress()
{
    return secure(QStringLiteral("/translation/"));
}

QString MakerDownloadFallbackPage()
{
    return plain(QStringLiteral("/"));
}

QString CheckEndpoint()
{
    return os::MakerHost() + QStringLiteral("/php/check2.php");
}

QString FeedbackEndpoint()
{
    return os::MakerHost() + QStringLiteral("/php/feedback.php");
}

TMakerReply PostHttpsThenHttp(
    const QString& Endpoint, const QStringList& Fields, int TimeoutMs, const std::atomic<bool>* Abort)
{
    TMakerReply reply;
    // A successful https post returns at once, leaving Http.Made false.
    if (attempt(reply, reply.Https, QStringLiteral("https://") + Endpoint, Fields, TimeoutMs, Abort))
        return reply;
    // An abort means the program is ending: no second attempt.
    if (Abort && Abort->load(std::memory_order_acquire))
        return reply;
    // Its result is not needed: the reply's Http record and Body tell the caller how it went.
    attempt(reply, reply.Http, QStringLiteral("http://") + Endpoint, Fields, TimeoutMs, Abort);
    return reply;
}
