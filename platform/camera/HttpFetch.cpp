#include "platform/camera/HttpFetch.h"

#include "platform/camera/CameraUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace
{

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

THttpFetcher::THttpFetcher(const TStreamConfig& config, std::function<bool()> aborted)
    : FConfig(config)
    , FAborted(std::move(aborted))
{
    GlobalInit();
    FCurl = curl_easy_init();
    if (!FCurl)
        throw std::bad_alloc();
}

THttpFetcher::~THttpFetcher()
{
    curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

size_t THttpFetcher::OnWrite(char* data, size_t size, size_t count, void* self)
{
    auto* fetcher = static_cast<THttpFetcher*>(self);
    const size_t n = size * count;
    if (fetcher->FBody.size() + n > kMaxBody) {
        fetcher->FTooLarge = true;
        return 0;
    }
    fetcher->FBody.insert(fetcher->FBody.end(), data, data + n);
    return n;
}

int THttpFetcher::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<THttpFetcher*>(self)->FAborted() ? 1 : 0;
}

THttpFetcher::Result THttpFetcher::Fetch(const std::string& url)
{
    auto* curl = static_cast<CURL*>(FCurl);
    FBody.clear();
    FError.clear();
    FTooLarge = false;
    const std::string shown = WithoutUserInfo(url);
    const long connectMs = static_cast<long>(FConfig.ConnectTimeout.count());
    const long readSeconds = std::max<long>(1, static_cast<long>((FConfig.ReadTimeout.count() + 999) / 1000));

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, FConfig.Agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    // A stalled body is given up after the read time-out without a byte.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, readSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, connectMs + 4 * readSeconds * 1000);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &THttpFetcher::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &THttpFetcher::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (!FConfig.UserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, FConfig.UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, FConfig.UserPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (FAborted())
        return Result::Aborted;
    if (code == CURLE_PARTIAL_FILE) {
        FError = "The picture from " + shown + " was cut short";
        return Result::Truncated;
    }
    if (FTooLarge) {
        FError = "The picture from " + shown + " is too large";
        return Result::Failed;
    }
    if (code != CURLE_OK) {
        FError = "Could not fetch " + shown + ": " + curl_easy_strerror(code);
        return Result::Failed;
    }
    if (status == 401 || status == 403) {
        FError = "The camera at " + shown + " refused the login";
        return Result::AuthFailed;
    }
    if (status < 200 || status >= 300) {
        FError = "The camera at " + shown + " answered HTTP " + std::to_string(status);
        return Result::Failed;
    }
    return Result::Ok;
}
