#pragma once
// The script face of HTTP: http_get, http_get_file, http_post_string and http_request start a
// request (data/http_request.h) and return its id at once, -1 when the URL does not begin with
// "http://" or "https://" (case-sensitive; nothing starts then). When the reply is in, one of the
// three handlers below builds the HTTP event's (62) map: "id", "url", "result", "http_status",
// "response_headers", "status"; a buffer reply adds "contentLength" and "sizeDownloaded".
#include <cstdint>
#include <string>

// Request header text from a ds map: one "key: value\r\n" line per entry in the map's order (CR and
// LF inside a key or value become blanks, so that no entry adds lines of its own). A
// "Content-Length" entry (any case) whose value is below *contentLength, or any when it is -1,
// becomes the content length, and its line carries that number; a "Cookie" entry sets *cookie.
// Empty for an index that names no map. Under "DsMutex".
std::string Http_BuildHeaders(int32_t map, int32_t* contentLength, bool* cookie);

// Whether a request built-in ran (the networking layer reads it).
bool Http_InUse();

// Registers the http_* rows of the File family.
void Http_RegisterBuiltins();
