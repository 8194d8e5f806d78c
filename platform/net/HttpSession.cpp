/*
 * Runs GETs one at a time through a single TCurl that is reset before each request, with every
 * option set afresh from the TGetRequest. Get points the transfer at the session's FBody, so
 * Body() holds only what the latest Get kept. Once libcurl finishes, Get maps its outcome to one
 * TGetEnd. The checks go in a fixed order, so that the caller's own reason for ending a transfer
 * wins over the code libcurl returns.
 */
#include "platform/net/HttpSession.h"

#include "platform/net/Curl.h"

#include <stdexcept>

namespace net
{

// aborted may be empty; Get tests it before calling it, so an empty one means never aborted.
THttpSession::THttpSession(std::function<bool()> aborted)
    : FAborted(std::move(aborted))
    , FCurl(std::make_unique<TCurl>())
{
}

THttpSession::~THttpSession() = default;

TGetResult THttpSession::Get(const TGetRequest& request)
{
    TGetResult result;
    TTransfer transfer;
    transfer.Aborted = FAborted;
    // A null Body keeps nothing, which is how MaxBody 0 means that no body is stored.
    transfer.Body = request.MaxBody > 0 ? &FBody : nullptr;
    transfer.MaxBody = request.MaxBody;
    transfer.OnHeader = request.OnHeader;
    transfer.OnBody = request.OnBody;
    // Cleared before anything can fail, so after a Refused or failed Get, Body() is empty rather
    // than the previous answer.
    FBody.clear();
    TOutcome outcome;
    try {
        TCurl& curl = *FCurl;
        curl.Reset();
        curl.Set(CURLOPT_URL, request.Url.c_str());
        curl.Set(CURLOPT_PROTOCOLS_STR, request.Protocols.c_str());
        // Redirects get the same list, so a redirect cannot switch to a protocol the address
        // itself could not use.
        curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, request.Protocols.c_str());
        // Without redirects the limit stays libcurl's: a limit of 0 also stops a login's
        // second request.
        curl.Set(CURLOPT_FOLLOWLOCATION, request.MaxRedirects > 0 ? 1L : 0L);
        if (request.MaxRedirects > 0)
            curl.Set(CURLOPT_MAXREDIRS, request.MaxRedirects);
        curl.Set(CURLOPT_SSL_VERIFYPEER, 1L);
        curl.Set(CURLOPT_SSL_VERIFYHOST, 2L);
        curl.Set(CURLOPT_NOSIGNAL, 1L);
        curl.Set(CURLOPT_USERAGENT, request.Agent.c_str());
        curl.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeout.count()));
        if (request.Timeout.count() > 0)
            curl.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.Timeout.count()));
        if (request.StallTimeout.count() > 0) {
            curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
            // libcurl counts the stall in whole seconds at under 1 byte per second; rounding up
            // means 1500 ms gives (1500+999)/1000 = 2 s and 1 ms gives 1 s, never 0.
            curl.Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.StallTimeout.count() + 999) / 1000));
        }
        if (!request.UserName.empty()) {
            curl.Set(CURLOPT_USERNAME, request.UserName.c_str());
            curl.Set(CURLOPT_PASSWORD, request.UserPassword.c_str());
            // Both schemes are offered, so libcurl answers whichever one the server asks for.
            curl.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
        outcome = curl.Perform(transfer);
    } catch (const std::runtime_error& refused) {
        result.End = TGetEnd::Refused;
        result.Error = refused.what();
        return result;
    }

    result.Status = outcome.Status;
    // Set for every end, including Done, where it is libcurl's text for success.
    result.Error = curl_easy_strerror(outcome.Code);
    // An abort is checked first, so a transfer it broke off is not reported as timed out or
    // failed. Stopped and TooLarge come before the code, which would not say why the transfer
    // ended. Any code not named here leaves End at Failed.
    if (outcome.Aborted || (FAborted && FAborted()))
        result.End = TGetEnd::Aborted;
    else if (!outcome.Finished)
        result.Error = "The transfer could not be run";
    else if (outcome.Stopped)
        result.End = TGetEnd::Stopped;
    else if (outcome.TooLarge)
        result.End = TGetEnd::TooLarge;
    else if (outcome.Code == CURLE_OK)
        result.End = TGetEnd::Done;
    else if (outcome.Code == CURLE_PARTIAL_FILE)
        result.End = TGetEnd::CutShort;
    else if (outcome.Code == CURLE_COULDNT_CONNECT || outcome.Code == CURLE_COULDNT_RESOLVE_HOST)
        result.End = TGetEnd::Unreachable;
    else if (outcome.Code == CURLE_OPERATION_TIMEDOUT)
        result.End = TGetEnd::TimedOut;
    return result;
}

} // namespace net
