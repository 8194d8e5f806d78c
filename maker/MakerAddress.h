#pragma once
// Every address of the maker's web site, all on the one host setting (os::MakerHost), and
// the rule by which the program posts to the maker's server: https first, plain http when
// that fails. Each page keeps the scheme it has always had: the server and the pages
// people bookmarked rely on them, so some are http and some https on purpose.

#include <QString>
#include <QStringList>

#include <atomic>

// The host as the about box shows it, without scheme.
QString MakerSiteName();
// "https://<host>", the about box's link.
QString MakerHomePage();
// "https://<host>/blog/credits-and-acknowledgements/"
QString MakerCreditsPage();
// "http://<host>/blog/how-to-uninstall-quelbar-software/"
QString MakerUninstallPage();
// "http://<host>/help/<Slug>/", the online help of a product.
QString MakerHelpPage(const QString& Slug);
// "https://<host>/translation/", where translators find the language files.
QString TranslationPageAddress();
// "http://<host>/", the new-version notice's link when the reply named no web address.
QString MakerDownloadFallbackPage();

// The server's endpoints, without scheme: PostHttpsThenHttp adds it.
// "<host>/php/check2.php"
QString CheckEndpoint();
// "<host>/php/feedback.php"
QString FeedbackEndpoint();

// One attempt of a post to the maker's server.
struct TMakerAttempt {
    bool Made = false;
    bool Failed = false;
    // The failure's text, when it failed.
    QString Error;
};

struct TMakerReply {
    // The body of the attempt that succeeded; empty when none did.
    QString Body;
    TMakerAttempt Https;
    TMakerAttempt Http;
};

// PostForm to "https://" + Endpoint; when that raises, once more to "http://" + Endpoint,
// unless Abort is given and set by then. Both attempts with the same fields, time-out and
// abort flag. Raises nothing for a failed attempt: the reply says how each went.
TMakerReply PostHttpsThenHttp(
    const QString& Endpoint, const QStringList& Fields, int TimeoutMs, const std::atomic<bool>* Abort = nullptr);
