// The request routine on libcurl, behaving as the WinHTTP build does: HTTPS with TLS 1.2 only and
// verified certificates, the profile's time-outs, the same headers, buffer rule and failure stages.
// libcurl and the dozen libraries it pulls in are loaded at the first request, not at start: a
// door visit without chat never needs them. Only curl.h's types and constants are compiled in.
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hx_internal.h"

using HxClock = std::chrono::steady_clock;

// What the callbacks see of one transfer.
struct HxTransfer {
  char *reply;
  size_t size;
  size_t received;
  int answered;        // a byte of the reply (status line, header or body) has arrived
  int overflow;        // the body did not fit the buffer
  curl_socket_t socket;      // the socket last opened for the connection
  HxClock::time_point last;  // the last time bytes moved
};

// The libcurl entry points the routine uses, resolved from the loaded library.
struct HxCurl {
  CURLcode (*global_init)(long flags);
  CURL *(*easy_init)(void);
  CURLcode (*easy_setopt)(CURL *easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL *easy, CURLINFO info, ...);
  void (*easy_cleanup)(CURL *easy);
  curl_slist *(*slist_append)(curl_slist *list, const char *text);
  void (*slist_free_all)(curl_slist *list);
  CURLM *(*multi_init)(void);
  CURLMcode (*multi_add_handle)(CURLM *multi, CURL *easy);
  CURLMcode (*multi_remove_handle)(CURLM *multi, CURL *easy);
  CURLMcode (*multi_perform)(CURLM *multi, int *running);
  CURLMsg *(*multi_info_read)(CURLM *multi, int *left);
  CURLMcode (*multi_poll)(CURLM *multi, struct curl_waitfd *extra, unsigned extra_count, int timeout_ms,
                          int *ready);
  CURLMcode (*multi_cleanup)(CURLM *multi);
};

static HxCurl curl;

// Resolves one entry point into its typed slot; 0 when the library lacks it.
template <typename Function> static int bind_entry(void *library, const char *name, Function *slot) {
  void *entry = dlsym(library, name);
  if (!entry) return 0;
  *slot = reinterpret_cast<Function>(entry);
  return 1;
}

int hx_https_library_bind(const char *library_name) {
  void *library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  HxCurl found = {};
  int bound = bind_entry(library, "curl_global_init", &found.global_init) &&
              bind_entry(library, "curl_easy_init", &found.easy_init) &&
              bind_entry(library, "curl_easy_setopt", &found.easy_setopt) &&
              bind_entry(library, "curl_easy_getinfo", &found.easy_getinfo) &&
              bind_entry(library, "curl_easy_cleanup", &found.easy_cleanup) &&
              bind_entry(library, "curl_slist_append", &found.slist_append) &&
              bind_entry(library, "curl_slist_free_all", &found.slist_free_all) &&
              bind_entry(library, "curl_multi_init", &found.multi_init) &&
              bind_entry(library, "curl_multi_add_handle", &found.multi_add_handle) &&
              bind_entry(library, "curl_multi_remove_handle", &found.multi_remove_handle) &&
              bind_entry(library, "curl_multi_perform", &found.multi_perform) &&
              bind_entry(library, "curl_multi_info_read", &found.multi_info_read) &&
              bind_entry(library, "curl_multi_poll", &found.multi_poll) &&
              bind_entry(library, "curl_multi_cleanup", &found.multi_cleanup);
  if (!bound) {
    dlclose(library);
    return 0;
  }
  curl = found;  // the library stays loaded for the rest of the process
  return 1;
}

/* libcurl loaded and started, done once whichever thread asks first; 0 when it cannot be. */
static int hx_curl_ready(void) {
  static std::once_flag once;
  static int ready = 0;
  std::call_once(once, [] {
    ready = hx_https_library_bind("libcurl.so.4") && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ready;
}

/* Notes each socket libcurl opens, so the transfer loop can tell when its TCP connection is up, and
   keeps it out of programs started meanwhile (the game starts HOLLOX-SYNC while chat runs). */
static int on_socket(void *user, curl_socket_t socket, curlsocktype) {
  ((HxTransfer *)user)->socket = socket;
  int flags = fcntl(socket, F_GETFD);
  if (flags >= 0) fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

/* Whether the socket has a connected peer: libcurl reports no connect time before TLS is done. */
static int tcp_connected(curl_socket_t socket) {
  struct sockaddr_storage peer;
  socklen_t length = sizeof peer;
  return socket != CURL_SOCKET_BAD && getpeername(socket, (struct sockaddr *)&peer, &length) == 0;
}

/* Header lines only mark that the hub has answered. */
static size_t on_header(char *, size_t one, size_t count, void *user) {
  HxTransfer *t = (HxTransfer *)user;
  t->answered = 1;
  t->last = HxClock::now();
  return one * count;
}

/* Appends body bytes while they leave room for the terminator; a refusal aborts the transfer. */
static size_t on_body(char *data, size_t one, size_t count, void *user) {
  HxTransfer *t = (HxTransfer *)user;
  size_t length = one * count;
  t->answered = 1;
  t->last = HxClock::now();
  if (!hx_reply_fits(t->received, length, t->size)) {
    t->overflow = 1;
    return 0;
  }
  memcpy(t->reply + t->received, data, length);
  t->received += length;
  return length;
}

/* Only plain upper-case ASCII verbs of at most 15 letters are sent. */
static int method_acceptable(const char *method) {
  size_t n = 0;
  for (; method && method[n]; n++) {
    if (n + 1 >= 16 || method[n] < 'A' || method[n] > 'Z') return 0;
  }
  return n > 0;
}

/* Session-level settings: user agent, protocol, TLS and trust; the stage names the WinHTTP step that
   does the same. SSL_CERT_FILE is honoured explicitly, as libcurl itself does not read it. */
static const char *set_session(CURL *easy, const HxProfile *profile) {
  if (curl.easy_setopt(easy, CURLOPT_USERAGENT, profile->user_agent) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) != CURLE_OK)
    return "WinHttpOpen";
  const char *ca = getenv("SSL_CERT_FILE");
  if (curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_2 | (long)CURL_SSLVERSION_MAX_TLSv1_2) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK ||
      (ca && *ca && curl.easy_setopt(easy, CURLOPT_CAINFO, ca) != CURLE_OK))
    return "WinHttpSetOption TLS1.2";
  // Resolving and connecting share one budget (libcurl counts the TLS handshake in it too, which the
  // transfer loop's send time-out cuts shorter).
  long connect_ms = (long)profile->resolve_ms + (long)profile->connect_ms;
  if (curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, (long)hx_request_budget_ms(profile)) != CURLE_OK)
    return "WinHttpSetTimeouts";
  return nullptr;
}

/* Request-level settings: target, method, body, headers, redirects and the reply callbacks. */
static const char *set_request(CURL *easy, const HxProfile *profile, const HxUrl *url, const char *method,
                               const char *body, curl_slist *headers, HxTransfer *t) {
  char target[sizeof url->host + sizeof url->object + 32];
  snprintf(target, sizeof target, "https://%s:%u%s", url->host, url->port, url->object);
  if (curl.easy_setopt(easy, CURLOPT_URL, target) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1) != CURLE_OK)
    return "WinHttpConnect";
  int get = strcmp(method, "GET") == 0 && !body;
  CURLcode rc = get ? curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L)
                    : curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body : "");
  if (rc == CURLE_OK && !get)
    rc = curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)(body ? strlen(body) : 0));
  if (rc == CURLE_OK && strcmp(method, get ? "GET" : "POST") != 0)
    rc = curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
  if (rc != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, profile->disable_redirects ? 0L : 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HEADERDATA, t) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_WRITEDATA, t) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, on_socket) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SOCKOPTDATA, t) != CURLE_OK)
    return "WinHttpOpenRequest";
  return nullptr;
}

/* The header list: our block, and blanks that keep libcurl from adding Accept and Expect, which the
   WinHTTP build does not send. */
static curl_slist *header_list(const char *block) {
  curl_slist *list = nullptr;
  const char *line = block;
  while (*line) {
    const char *end = strstr(line, "\r\n");
    char one[HX_HEADER_UNITS + 1];
    snprintf(one, sizeof one, "%.*s", (int)(end - line), line);
    curl_slist *more = curl.slist_append(list, one);
    if (!more) { curl.slist_free_all(list); return nullptr; }
    list = more;
    line = end + 2;
  }
  for (const char *blank : {"Accept:", "Expect:"}) {
    curl_slist *more = curl.slist_append(list, blank);
    if (!more) { curl.slist_free_all(list); return nullptr; }
    list = more;
  }
  return list;
}

/* Which WinHTTP step a failure in the transfer corresponds to. */
static const char *transfer_stage(CURL *easy, const HxTransfer *t) {
  long sent = 0;
  curl.easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
  if (t->answered) return "WinHttpReadData";
  return sent > 0 ? "WinHttpReceiveResponse" : "WinHttpSendRequest";
}

/* Runs the transfer, enforcing the send and receive time-outs as idle limits, as WinHTTP applies them
   to each send and each receive; the whole request's budget (CURLOPT_TIMEOUT_MS) bounds a hub that
   keeps every idle limit alive with a byte at a time. Returns the transfer's code,
   CURLE_OPERATION_TIMEDOUT when a limit ran out. */
static CURLcode run_transfer(CURL *easy, const HxProfile *profile, HxTransfer *t) {
  CURLM *multi = curl.multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl.multi_add_handle(multi, easy) != CURLM_OK) {
    curl.multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode result = CURLE_OK;
  int connected = 0;
  int running = 1;
  curl_off_t uploaded = 0;
  for (;;) {
    if (curl.multi_perform(multi, &running) != CURLM_OK) { result = CURLE_SEND_ERROR; break; }
    if (!running) {
      int left = 0;
      CURLMsg *msg = curl.multi_info_read(multi, &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
      break;
    }
    // From the TCP connection on, the TLS handshake and the request go by the send time-out and the
    // wait for the reply by the receive time-out, each counted from the last bytes that moved.
    HxClock::time_point now = HxClock::now();
    if (connected || tcp_connected(t->socket)) {
      if (!connected) { connected = 1; t->last = now; }
      curl_off_t up = 0;
      curl.easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
      if (up != uploaded) { uploaded = up; t->last = now; }
      long sent = 0;
      curl.easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
      int limit = t->answered || sent > 0 ? profile->receive_ms : profile->send_ms;
      if (now - t->last > std::chrono::milliseconds(limit)) { result = CURLE_OPERATION_TIMEDOUT; break; }
    }
    curl.multi_poll(multi, nullptr, 0, 20, nullptr);
  }
  curl.multi_remove_handle(multi, easy);
  curl.multi_cleanup(multi);
  return result;
}

/* One HTTPS request; see hubclient.h. */
int hx_request_with(const HxProfile *profile, const char *url, const char *method, const char *body,
                    const char *signature, char *reply, size_t reply_size, uint32_t *status) {
  hx_request_begin(profile);
  if (status) *status = 0;
  if (!url || !reply || reply_size == 0) return 0;
  HxUrl split;
  if (!hx_split_url(url, &split)) return 0;
  char block[HX_HEADER_UNITS + 1];
  if (!hx_header_block(signature, block, sizeof block)) return 0;
  if (!method_acceptable(method)) {
    hx_request_failed(profile, "WinHttpOpenRequest", CURLE_BAD_FUNCTION_ARGUMENT);
    return 0;
  }
  if (!hx_curl_ready()) {
    hx_request_failed(profile, "WinHttpOpen", CURLE_FAILED_INIT);
    return 0;
  }
  CURL *easy = curl.easy_init();
  if (!easy) {
    hx_request_failed(profile, "WinHttpOpen", CURLE_FAILED_INIT);
    return 0;
  }
  HxTransfer t = {reply, reply_size, 0, 0, 0, CURL_SOCKET_BAD, HxClock::now()};
  curl_slist *headers = header_list(block);
  const char *stage = headers ? set_session(easy, profile) : "WinHttpOpenRequest";
  if (!stage) stage = set_request(easy, profile, &split, method, body, headers, &t);
  int ok = 0;
  if (stage) {
    hx_request_failed(profile, stage, CURLE_BAD_FUNCTION_ARGUMENT);
  } else {
    CURLcode rc = run_transfer(easy, profile, &t);
    long code = 0;
    if (t.answered && curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && status)
      *status = (uint32_t)code;
    if (rc == CURLE_OK) {
      reply[t.received] = 0;
      ok = 1;
    } else if (!t.overflow) {
      hx_request_failed(profile, transfer_stage(easy, &t), (uint32_t)rc);
    }
  }
  curl.slist_free_all(headers);
  curl.easy_cleanup(easy);
  return ok;
}
