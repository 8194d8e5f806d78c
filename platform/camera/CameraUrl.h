#pragma once
// Camera addresses: which source plays them, credentials in and out of them.

#include <cstdint>
#include <string>

// Webcam is never an address's kind: a webcam is played by its video node.
enum class TSourceKind { Http, Rtsp, File, Webcam, Unsupported };

// http(s) and rtsp(s) by their scheme, "file:" and plain paths (no scheme) as files.
TSourceKind SourceKindOf(const std::string& url);

// The local path of a "file:" address (percent-decoded), or the path itself.
std::string FilePathOf(const std::string& url);

// The address without its user info: the form put in a status or error text. Also a
// password typed with "/", "?" or "#" in it goes.
std::string WithoutUserInfo(const std::string& url);

// The address as typed, but the password of its "user:password@" replaced by mask: the
// form shown where the user sees the address beside its login.
std::string WithPasswordMasked(const std::string& url, const std::string& mask);

// The address with the login as percent-encoded user info; unchanged when user is empty.
std::string WithUserInfo(const std::string& url, const std::string& user, const std::string& password);

// An empty address becomes http://host:port/, and a path alone is taken on that host.
std::string ResolveAddress(const std::string& url, const std::string& host, uint16_t port);
