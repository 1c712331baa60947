// The request routine on WinHTTP: one session, connection and request per call, TLS 1.2 only.
#include <windows.h>
#include <winhttp.h>

#include "hx_internal.h"

// The three handles of one request, closed request first, and the tick by which it must be over.
struct HxHandles {
  HINTERNET session, connection, request;
  ULONGLONG deadline;
};

/* Milliseconds left of the request's budget; 0 once it is spent. */
static DWORD time_left(const HxHandles *h) {
  ULONGLONG now = GetTickCount64();
  return now >= h->deadline ? 0 : (DWORD)(h->deadline - now);
}

/*
** WinHTTP's time-outs hold for each single send or receive, so a hub sending a byte now and then
** keeps them from ever running out. The next wait may last no longer than what is left of the whole
** budget; with nothing left the request fails as timed out.
*/
static int within_budget(const HxProfile *profile, const HxHandles *h, const char *stage) {
  DWORD left = time_left(h);
  if (left == 0) {
    hx_request_failed(profile, stage, ERROR_WINHTTP_TIMEOUT);
    return 0;
  }
  DWORD receive = left < (DWORD)profile->receive_ms ? left : (DWORD)profile->receive_ms;
  WinHttpSetOption(h->request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  return 1;
}

/* Closes whatever was opened: request, connection, session. */
static void close_all(HxHandles *h) {
  if (h->request) WinHttpCloseHandle(h->request);
  if (h->connection) WinHttpCloseHandle(h->connection);
  if (h->session) WinHttpCloseHandle(h->session);
}

/* Records a failed step with the error GetLastError gives right after it. */
static int fail_at(const HxProfile *profile, const char *stage) {
  hx_request_failed(profile, stage, (uint32_t)GetLastError());
  return 0;
}

/* UTF-8 to UTF-16 in at most units wide characters with the terminator; invalid sequences fail. */
static int widen(const char *text, wchar_t *out, int units) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, units) > 0;
}

// The cracked URL: host, port and the request object name (path followed by query).
struct HxTarget {
  wchar_t host[HX_HOST_UNITS];
  INTERNET_PORT port;
  wchar_t object[HX_OBJECT_UNITS];
};

/* Splits the URL with WinHttpCrackUrl within the buffer limits; only HTTPS is accepted. */
static int crack(const char *url, HxTarget *target) {
  wchar_t whole[HX_URL_UNITS];
  wchar_t path[HX_PATH_UNITS];
  wchar_t query[HX_QUERY_UNITS];
  if (!widen(url, whole, HX_URL_UNITS)) return 0;
  URL_COMPONENTS parts;
  ZeroMemory(&parts, sizeof parts);
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = target->host;
  parts.dwHostNameLength = HX_HOST_UNITS;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = HX_PATH_UNITS;
  parts.lpszExtraInfo = query;
  parts.dwExtraInfoLength = HX_QUERY_UNITS;
  if (!WinHttpCrackUrl(whole, 0, 0, &parts)) return 0;
  if (parts.dwHostNameLength >= HX_HOST_UNITS || parts.dwUrlPathLength >= HX_PATH_UNITS ||
      parts.dwExtraInfoLength >= HX_QUERY_UNITS)
    return 0;
  target->host[parts.dwHostNameLength] = 0;
  path[parts.dwUrlPathLength] = 0;
  query[parts.dwExtraInfoLength] = 0;
  if (parts.dwUrlPathLength + parts.dwExtraInfoLength + 1 > HX_OBJECT_UNITS) return 0;
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return 0;
  target->port = parts.nPort;
  CopyMemory(target->object, path, parts.dwUrlPathLength * sizeof(wchar_t));
  CopyMemory(target->object + parts.dwUrlPathLength, query, (parts.dwExtraInfoLength + 1) * sizeof(wchar_t));
  return 1;
}

/* Reads the body while each available chunk leaves room for the terminator, within the budget. */
static int read_body(const HxProfile *profile, const HxHandles *h, char *reply, size_t reply_size) {
  HINTERNET request = h->request;
  size_t received = 0;
  for (;;) {
    if (!within_budget(profile, h, "WinHttpReadData")) return 0;
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return fail_at(profile, "WinHttpQueryDataAvailable");
    if (available == 0) {
      reply[received] = 0;
      return 1;
    }
    if (!hx_reply_fits(received, available, reply_size)) return 0;
    DWORD read = 0;
    if (!WinHttpReadData(request, reply + received, available, &read)) return fail_at(profile, "WinHttpReadData");
    if (read == 0) return 0;
    received += read;
  }
}

/* Session and connection: user agent, default proxy, TLS 1.2 alone, the profile's time-outs. */
static int open_connection(const HxProfile *profile, HxHandles *h, const HxTarget *target) {
  wchar_t agent[128];
  if (!widen(profile->user_agent, agent, 128)) return 0;
  h->session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h->session) return fail_at(profile, "WinHttpOpen");
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  if (!WinHttpSetOption(h->session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols))
    return fail_at(profile, "WinHttpSetOption TLS1.2");
  if (!WinHttpSetTimeouts(h->session, profile->resolve_ms, profile->connect_ms, profile->send_ms,
                          profile->receive_ms))
    return fail_at(profile, "WinHttpSetTimeouts");
  h->connection = WinHttpConnect(h->session, target->host, target->port, 0);
  if (!h->connection) return fail_at(profile, "WinHttpConnect");
  return 1;
}

/* The request itself: open, headers, redirects, send, receive, status and body. */
static int exchange(const HxProfile *profile, HxHandles *h, const HxTarget *target, const wchar_t *method,
                    const char *body, const char *signature, char *reply, size_t reply_size, uint32_t *status) {
  h->request = WinHttpOpenRequest(h->connection, method, target->object, nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!h->request) return fail_at(profile, "WinHttpOpenRequest");
  char block[HX_HEADER_UNITS + 1];
  wchar_t headers[HX_HEADER_UNITS + 1];
  if (!hx_header_block(signature, block, sizeof block) || !widen(block, headers, HX_HEADER_UNITS + 1)) return 0;
  if (profile->disable_redirects) {
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(h->request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature)) return 0;
  }
  DWORD length = body ? (DWORD)lstrlenA(body) : 0;
  LPVOID data = body && length ? (LPVOID)body : WINHTTP_NO_REQUEST_DATA;
  // The whole wait for the reply's headers, however slowly they come, within what is left.
  DWORD headers_ms = time_left(h);
  WinHttpSetOption(h->request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_ms, sizeof headers_ms);
  if (!WinHttpSendRequest(h->request, headers, (DWORD)-1L, data, length, length, 0))
    return fail_at(profile, "WinHttpSendRequest");
  if (!within_budget(profile, h, "WinHttpReceiveResponse")) return 0;
  if (!WinHttpReceiveResponse(h->request, nullptr)) return fail_at(profile, "WinHttpReceiveResponse");
  DWORD code = 0;
  DWORD code_size = sizeof code;
  if (!WinHttpQueryHeaders(h->request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &code_size, WINHTTP_NO_HEADER_INDEX))
    return fail_at(profile, "WinHttpQueryHeaders");
  if (status) *status = code;
  return read_body(profile, h, reply, reply_size);
}

/* One HTTPS request; see hubclient.h. */
int hx_request_with(const HxProfile *profile, const char *url, const char *method, const char *body,
                    const char *signature, char *reply, size_t reply_size, uint32_t *status) {
  hx_request_begin(profile);
  if (status) *status = 0;
  wchar_t verb[16];
  if (!url || !method || !reply || reply_size == 0 || !widen(method, verb, 16)) return 0;
  HxTarget target;
  if (!crack(url, &target)) return 0;
  HxHandles h = {nullptr, nullptr, nullptr, GetTickCount64() + (ULONGLONG)hx_request_budget_ms(profile)};
  int ok = open_connection(profile, &h, &target) &&
           exchange(profile, &h, &target, verb, body, signature, reply, reply_size, status);
  close_all(&h);
  return ok;
}
