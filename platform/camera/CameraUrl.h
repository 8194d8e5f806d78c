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

// The address without its user info: the form shown to the user or put in a text.
std::string WithoutUserInfo(const std::string& url);

// The address with the login as percent-encoded user info; unchanged when user is empty.
std::string WithUserInfo(const std::string& url, const std::string& user, const std::string& password);

// An empty address becomes http://host:port/, and a path alone is taken on that host.
std::string ResolveAddress(const std::string& url, const std::string& host, uint16_t port);
