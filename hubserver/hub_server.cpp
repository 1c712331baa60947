// The HTTPS side of HOLLOX-HUB on Boost.Beast and OpenSSL: the listener, one coroutine per
// connection (TLS handshake, keep-alive, time-outs, body limit) and the graceful stop on SIGTERM or
// SIGINT. This is the only file that includes Beast, which keeps the build short.
//
// The network runs on one thread per core the process may use. A network thread serves a request
// itself when its store calls are short reads, and hands a score event to the store's committer,
// resuming the request once the commit holding it is over: no thread waits for a commit, and the
// events of all the requests waiting at once go into one commit. The endpoints that wait for writes
// of their own (enrolment, chat), every endpoint on a store without that hand-off, and every call
// to a store on a database server run on a pool of request workers.
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hub.h"
#include "hub_address.h"
#include "hub_cpus.h"
#include "hub_log.h"
#include "hub_metrics.h"
#include "hub_store.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr auto kHandshakeTime = std::chrono::seconds(10);
constexpr auto kRequestTime = std::chrono::seconds(30);  // a whole request, or an idle keep-alive wait
constexpr auto kReplyTime = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(3);
constexpr auto kDrainTime = std::chrono::seconds(5);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kCloseWait = std::chrono::seconds(2);        // for the client's close_notify
constexpr auto kStopCloseWait = std::chrono::milliseconds(200);
// Connections refused to a full address make one log line in this long, however many they are.
constexpr auto kRefusalLogEvery = std::chrono::seconds(10);
// Request workers mostly wait (for a commit, for the database server), so there are many more of
// them than cores: the writes of all the requests waiting at once go into one commit.
enum { HEADER_LIMIT = 16 * 1024, REQUEST_WORKERS = 64, FIRST_READ = 16 * 1024, DRAIN_LIMIT = 4 * HUB_MAX_BODY };

/* One open connection as the stop sees it; touched only on the connection's executor. */
struct OpenConnection {
  net::any_io_executor executor;  // a strand of its own when there are several network threads
  TlsStream *stream = nullptr;     // null once the connection is over
  bool idle = false;               // waiting for the first byte of its next request
};
using OpenList = std::list<std::shared_ptr<OpenConnection>>;

struct HubServer {
  const HubContext *context;
  int network_threads;
  net::io_context io;
  // Keeps the network threads running while every connection waits for a request worker.
  net::executor_work_guard<net::io_context::executor_type> busy{net::make_work_guard(io)};
  net::ssl::context tls{net::ssl::context::tls_server};
  net::strand<net::io_context::executor_type> control{net::make_strand(io)};
  tcp::acceptor acceptor{control};
  net::signal_set signals{control, SIGINT, SIGTERM};
  net::steady_timer grace{control};
  std::atomic<int> connections{0};
  std::atomic<bool> stopping{false};
  std::mutex open_lock;
  OpenList open;
  std::unordered_map<std::string, unsigned> per_address;  // open connections by client address, under open_lock
  // Touched by the accept loop only.
  unsigned refused_unlogged = 0;
  std::chrono::steady_clock::time_point refusal_logged;
  net::thread_pool workers{REQUEST_WORKERS};
  // Score events handed to the store and not yet called back: the run ends only when none is left.
  std::mutex storing_lock;
  std::condition_variable stored_all;
  int storing = 0;
  explicit HubServer(int threads) : network_threads(threads), io(threads) {}
};

static int tls_setup(HubServer *server, const HubConfig *config) {
  beast::error_code ec;
  server->tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                              net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                              net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use,
                          ec);
  if (!ec) server->tls.use_certificate_chain_file(config->cert_file, ec);
  if (!ec) server->tls.use_private_key_file(config->key_file, net::ssl::context::pem, ec);
  if (!ec) return 1;
  hub_log("error", "tls", {{"cert", config->cert_file}, {"key", config->key_file}, {"reason", ec.message()}});
  return 0;
}

static int listen_on(HubServer *server, const HubConfig *config) {
  beast::error_code ec;
  net::ip::address address = net::ip::make_address(config->listen_host, ec);
  if (ec) {
    hub_log("error", "listen", {{"host", config->listen_host}, {"reason", "not an IP address"}});
    return 0;
  }
  tcp::endpoint endpoint(address, (unsigned short)config->listen_port);
  server->acceptor.open(endpoint.protocol(), ec);
  if (!ec) server->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) server->acceptor.bind(endpoint, ec);
  if (!ec) server->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    hub_log("error", "listen", {{"host", config->listen_host}, {"port", std::to_string(config->listen_port)},
                                {"reason", ec.message()}});
    return 0;
  }
  return 1;
}

/* Ends the run once the last connection is gone; called on the control strand. */
static void stop_when_idle(HubServer *server) {
  if (server->stopping && server->connections == 0) server->io.stop();
}

static OpenList::iterator connection_opened(HubServer *server, std::shared_ptr<OpenConnection> open) {
  std::lock_guard<std::mutex> hold(server->open_lock);
  return server->open.insert(server->open.end(), std::move(open));
}

/* Counts a new connection against its address: false, counting nothing, when the address already
   holds as many as it may. */
static bool address_admits(HubServer *server, const std::string &address) {
  unsigned limit = server->context->config->address_connections;
  std::lock_guard<std::mutex> hold(server->open_lock);
  unsigned &open = server->per_address[address];
  if (limit != 0 && open >= limit) return false;
  open++;
  return true;
}

/* One connection of the address gone; called under open_lock. */
static void address_left(HubServer *server, const std::string &address) {
  auto found = server->per_address.find(address);
  if (found != server->per_address.end() && --found->second == 0) server->per_address.erase(found);
}

/* A connection closed on arrival: counted, and logged at most once in kRefusalLogEvery with the
   number refused since the last line, so a flood of them does not flood the log. */
static void connection_refused(HubServer *server, const std::string &address) {
  hub_metrics_connection_refused();
  server->refused_unlogged++;
  auto now = std::chrono::steady_clock::now();
  bool logged_before = server->refusal_logged != std::chrono::steady_clock::time_point{};
  if (logged_before && now - server->refusal_logged < kRefusalLogEvery) return;
  hub_log("warn", "connection", {{"peer", address}, {"refused", "too many connections from this address"},
                                 {"limit", std::to_string(server->context->config->address_connections)},
                                 {"count", std::to_string(server->refused_unlogged)}});
  server->refused_unlogged = 0;
  server->refusal_logged = now;
}

static void connection_ended(HubServer *server, OpenList::iterator open, const std::string &address) {
  {
    std::lock_guard<std::mutex> hold(server->open_lock);
    (*open)->stream = nullptr;
    server->open.erase(open);
    address_left(server, address);
  }
  server->connections--;
  hub_metrics_connection(-1);
  net::post(server->control, [server] { stop_when_idle(server); });
}

/* Who a connection's requests come from: its address for the log, and the name the per-address
   limits count it under. */
struct Client {
  std::string peer, key;
};

static HubRequest request_of(http::request<http::string_body> &message, const Client &client) {
  HubRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  auto signature = message.find("X-Q-Fen-Signature");
  request.has_signature = signature != message.end();
  if (request.has_signature) request.signature = std::string(signature->value());
  request.body = std::move(message.body());
  request.peer = client.peer;
  request.client = client.key;
  return request;
}

static http::response<http::string_body> response_of(HubReply &reply, unsigned version, bool keep_alive) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  response.set(http::field::server, "HOLLOX-HUB");
  response.set(http::field::content_type, reply.content_type);
  response.keep_alive(keep_alive);
  response.body() = std::move(reply.body);
  response.prepare_payload();
  return response;
}

static void log_request(const HubRequest &request, const HubReply &reply, std::chrono::steady_clock::time_point start) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  std::string path = request.target.substr(0, request.target.find('?'));
  hub_metrics_request(path, reply.status, us);
  hub_log(reply.status < 400 ? "info" : "warn", "request",
          {{"peer", request.peer}, {"method", request.method}, {"path", path},
           {"status", std::to_string(reply.status)}, {"bbs", reply.bbs}, {"reason", reply.note},
           {"us", std::to_string(us)}});
}

/* Sends one reply under the reply time-out; false when the connection is gone. */
static net::awaitable<bool> send(TlsStream &stream, HubReply &reply, unsigned version, bool keep_alive) {
  beast::error_code ec;
  auto response = response_of(reply, version, keep_alive);
  beast::get_lowest_layer(stream).expires_after(kReplyTime);
  co_await http::async_write(stream, response, net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

/* Reads and drops what a refused client still sends (up to a bound, for a short while), so that it
   can finish writing and read the refusal instead of having its connection reset under it. */
static net::awaitable<void> drain(TlsStream &stream) {
  std::array<char, 16 * 1024> sink;  // in the coroutine's frame: connections never share it
  size_t dropped = 0;
  beast::error_code ec;
  beast::get_lowest_layer(stream).expires_after(kDrainTime);
  while (!ec && dropped < DRAIN_LIMIT)
    dropped += co_await stream.async_read_some(net::buffer(sink), net::redirect_error(net::use_awaitable, ec));
}

/* Runs work() on a request worker, then resumes the connection on its own executor with the result. */
template <typename Work, typename Token>
static auto on_worker(HubServer *server, Work work, Token &&token) {
  return net::async_initiate<Token, void(HubRouteStep)>(
      [server, work](auto handler) {
        net::post(server->workers, [work, handler = std::move(handler)]() mutable {
          HubRouteStep step = work();
          auto strand = net::get_associated_executor(handler);
          net::post(strand, [handler = std::move(handler), step]() mutable { handler(step); });
        });
      },
      token);
}

/* The whole request on a request worker. */
static net::awaitable<void> route_on_worker(HubServer *server, const HubRequest *request, HubReply *reply) {
  co_await on_worker(
      server,
      [server, request, reply] {
        hub_route(server->context, request, reply);
        return HUB_ROUTE_ANSWERED;
      },
      net::use_awaitable);
}

/* hub_route_begin on a request worker, which also answers an endpoint that waits for its own writes. */
static net::awaitable<HubRouteStep> begin_on_worker(HubServer *server, const HubRequest *request, HubReply *reply,
                                                   HubScoreEvent *event) {
  co_return co_await on_worker(
      server,
      [server, request, reply, event] {
        HubRouteStep step = hub_route_begin(server->context, request, reply, event);
        if (step != HUB_ROUTE_BLOCKING) return step;
        hub_route(server->context, request, reply);
        return HUB_ROUTE_ANSWERED;
      },
      net::use_awaitable);
}

/* A request waiting for the commit of its score event. */
template <typename Handler>
struct StoreWait {
  HubServer *server;
  Handler handler;
};

/* Called by the store's committer: resumes the request on its connection's executor. */
template <typename Handler>
static void event_stored(void *token, int result) {
  auto *wait = static_cast<StoreWait<Handler> *>(token);
  HubServer *server = wait->server;
  auto strand = net::get_associated_executor(wait->handler);
  net::post(strand, [handler = std::move(wait->handler), result]() mutable { handler(result); });
  delete wait;
  std::lock_guard<std::mutex> hold(server->storing_lock);
  if (--server->storing == 0) server->stored_all.notify_all();
}

/* Hands a score event to the store, completing with add_event's result after its commit. */
template <typename Token>
static auto async_add_event(HubServer *server, const HubScoreEvent *event, const std::string *body, Token &&token) {
  return net::async_initiate<Token, void(int)>(
      [server, event, body](auto handler) {
        using Handler = decltype(handler);
        {
          std::lock_guard<std::mutex> hold(server->storing_lock);
          server->storing++;
        }
        auto *wait = new StoreWait<Handler>{server, std::move(handler)};
        HubStore *store = server->context->store;
        store->ops->add_event_async(store, *event, *body, event_stored<Handler>, wait);
      },
      token);
}

/* The request's reply: at once on this thread when it needs only short reads, after the commit for
   a score event, on a request worker for an endpoint that waits for writes of its own or for a store
   whose every call is a round trip (there the score checks run on the worker, and only the commit
   is waited for without one). */
static net::awaitable<void> answer(HubServer *server, const HubRequest *request, HubReply *reply) {
  const HubStoreOps *ops = server->context->store->ops;
  if (!ops->add_event_async) co_return co_await route_on_worker(server, request, reply);
  HubScoreEvent event;
  HubRouteStep step;
  if (ops->round_trips) {
    step = co_await begin_on_worker(server, request, reply, &event);
  } else {
    step = hub_route_begin(server->context, request, reply, &event);
    if (step == HUB_ROUTE_BLOCKING) co_await route_on_worker(server, request, reply);
  }
  if (step == HUB_ROUTE_STORE_EVENT)
    hub_score_stored(co_await async_add_event(server, &event, &request->body, net::use_awaitable), reply);
}

/* Waits until the store has called back every score event handed to it. */
static void wait_for_stored_events(HubServer *server) {
  std::unique_lock<std::mutex> hold(server->storing_lock);
  server->stored_all.wait(hold, [server] { return server->storing == 0; });
}

/* The ends of a connection that are the client's doing or a time-out, not worth a log line. */
static bool ordinary_end(const beast::error_code &ec) {
  return ec == http::error::end_of_stream || ec == net::error::eof || ec == net::ssl::error::stream_truncated ||
         ec == beast::error::timeout || ec == net::error::operation_aborted;
}

/* Waits for the first bytes of the next request. An idle keep-alive connection waits here, and
   only here may the stop cut it off: a request that has begun to arrive is served. */
static net::awaitable<beast::error_code> next_request(OpenConnection *open, TlsStream &stream,
                                                      beast::flat_buffer &buffer) {
  beast::error_code ec;
  if (buffer.size() > 0) co_return ec;
  open->idle = true;
  size_t got = co_await stream.async_read_some(buffer.prepare(FIRST_READ), net::redirect_error(net::use_awaitable, ec));
  open->idle = false;
  buffer.commit(got);
  co_return ec;
}

/* Why the body's length of a request cannot be trusted, or null. Where two readers could disagree
   about where a body ends, the bytes after it could be read as a second request that no one in
   front of the hub saw: a Transfer-Encoding that does not end in chunked, or one with a
   Content-Length. */
static const char *framing_fault(const http::request<http::string_body> &message) {
  auto codings = message.equal_range(http::field::transfer_encoding);
  if (codings.first == codings.second) return nullptr;
  if (message.count(http::field::content_length) > 0) return "Content-Length and Transfer-Encoding together";
  int chunked = 0;
  bool last_chunked = false;
  for (auto field = codings.first; field != codings.second; ++field)
    for (auto coding : http::token_list{field->value()}) {
      last_chunked = beast::iequals(coding, "chunked");
      chunked += last_chunked;
    }
  if (chunked != 1 || !last_chunked) return "Transfer-Encoding must end in chunked, once";
  return nullptr;
}

/* A request the parser could not read, as opposed to one whose client went away or took too long. */
static bool malformed(const beast::error_code &ec) {
  return ec.category() == http::make_error_code(http::error::bad_version).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message && ec != http::error::short_read;
}

/* Answers a request that cannot be served and ends its connection; with drain, what the client
   still sends is read and dropped first so that it sees the answer. */
static net::awaitable<void> refuse_and_close(TlsStream &stream, HubRequest request, int status, const char *reason,
                                             unsigned version, bool drain_after) {
  auto start = std::chrono::steady_clock::now();
  HubReply reply;
  hub_refuse(&reply, status, reason);
  log_request(request, reply, start);
  if (co_await send(stream, reply, version, false) && drain_after) co_await drain(stream);
}

/* Requests of one connection until the client closes, a time-out, an error or the stop. */
static net::awaitable<void> serve_requests(HubServer *server, OpenConnection *open, TlsStream &stream,
                                           const Client &client) {
  beast::flat_buffer buffer;
  while (!server->stopping) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(HUB_MAX_BODY);
    parser.header_limit(HEADER_LIMIT);
    // One time-out for the idle wait and the whole request after it.
    beast::get_lowest_layer(stream).expires_after(kRequestTime);
    beast::error_code ec = co_await next_request(open, stream, buffer);
    if (!ec) co_await http::async_read_header(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
    if (!ec) {
      // Refused before any body is read: what follows the headers is never taken for a request.
      if (const char *fault = framing_fault(parser.get()))
        co_return co_await refuse_and_close(stream, request_of(parser.get(), client), 400, fault, parser.get().version(), false);
    }
    if (!ec && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      // A client that asks before sending its body gets the go-ahead at once, not after its own delay.
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      co_await http::async_write(stream, proceed, net::redirect_error(net::use_awaitable, ec));
    }
    if (!ec && !parser.is_done())
      co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
    if (ec == http::error::body_limit)
      co_return co_await refuse_and_close(stream, request_of(parser.get(), client), 413, "body too large", parser.get().version(), true);
    if (ec == http::error::header_limit)
      co_return co_await refuse_and_close(stream, request_of(parser.get(), client), 431, "headers too large", parser.get().version(), true);
    if (malformed(ec)) {
      // The version may be unread as well: the refusal goes out as HTTP/1.1.
      std::string reason = "malformed request: " + ec.message();
      co_return co_await refuse_and_close(stream, request_of(parser.get(), client), 400, reason.c_str(), 11, false);
    }
    if (ec) {
      if (!ordinary_end(ec)) hub_log("info", "connection", {{"peer", client.peer}, {"ended", ec.message()}});
      co_return;
    }
    auto start = std::chrono::steady_clock::now();
    auto &message = parser.get();
    HubRequest request = request_of(message, client);
    HubReply reply;
    co_await answer(server, &request, &reply);
    log_request(request, reply, start);
    // Kept alive for as long as the client wants, within the time-outs.
    bool keep_alive = message.keep_alive() && !server->stopping;
    if (!co_await send(stream, reply, message.version(), keep_alive) || !keep_alive) co_return;
  }
}

static net::awaitable<void> serve_connection(HubServer *server, tcp::socket socket, Client client) {
  beast::error_code ec;
  auto open = std::make_shared<OpenConnection>();
  open->executor = socket.get_executor();
  TlsStream stream(std::move(socket), server->tls);
  open->stream = &stream;
  auto listed = connection_opened(server, open);
  beast::get_lowest_layer(stream).expires_after(kHandshakeTime);
  co_await stream.async_handshake(net::ssl::stream_base::server, net::redirect_error(net::use_awaitable, ec));
  if (ec) {
    hub_log("info", "handshake", {{"peer", client.peer}, {"failed", ec.message()}});
  } else {
    co_await serve_requests(server, open.get(), stream, client);
    // close_notify, without waiting long for the client's; hardly at all when the hub is stopping.
    beast::get_lowest_layer(stream).expires_after(server->stopping ? kStopCloseWait : kCloseWait);
    co_await stream.async_shutdown(net::redirect_error(net::use_awaitable, ec));
  }
  beast::get_lowest_layer(stream).close();
  connection_ended(server, listed, client.key);
}

/* Where a connection's handlers run: a strand of its own keeps them apart on several network
   threads; on one, they cannot overlap anyway, and the strand would only cost every step a lock. */
static net::any_io_executor connection_executor(HubServer *server) {
  if (server->network_threads == 1) return server->io.get_executor();
  return net::make_strand(server->io);
}

static net::awaitable<void> accept_loop(HubServer *server) {
  while (!server->stopping) {
    beast::error_code ec;
    tcp::socket socket{connection_executor(server)};
    co_await server->acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      if (server->stopping) break;
      // Out of descriptors, say: wait a moment rather than spin on the same error.
      hub_log("warn", "accept", {{"reason", ec.message()}});
      net::steady_timer pause(server->control, kAcceptPause);
      co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
      continue;
    }
    auto remote = socket.remote_endpoint(ec);
    Client client;
    client.peer = ec ? "?" : remote.address().to_string();
    client.key = hub_address_key(client.peer);
    if (!address_admits(server, client.key)) {
      socket.close(ec);
      connection_refused(server, client.key);
      continue;
    }
    server->connections++;
    hub_metrics_connection(+1);
    auto executor = socket.get_executor();
    net::co_spawn(executor, serve_connection(server, std::move(socket), std::move(client)), net::detached);
  }
}

/* Closes the connections that wait idle for their next request; the others close after the
   answer they are working on. */
static void close_idle_connections(HubServer *server) {
  std::lock_guard<std::mutex> hold(server->open_lock);
  for (const std::shared_ptr<OpenConnection> &open : server->open)
    net::post(open->executor, [open] {
      if (open->stream && open->idle) beast::get_lowest_layer(*open->stream).cancel();
    });
}

/* On SIGTERM or SIGINT: accept no more, close idle keep-alive connections at once, let the open
   requests finish, and stop after the grace period whatever is still open. */
static void on_signal(HubServer *server, const beast::error_code &ec, int number) {
  if (ec) return;
  hub_log("info", "stop", {{"signal", number == SIGTERM ? "TERM" : "INT"}, {"open", std::to_string(server->connections)}});
  server->stopping = true;
  beast::error_code ignored;
  server->acceptor.close(ignored);
  close_idle_connections(server);
  server->grace.expires_after(kStopGrace);
  server->grace.async_wait([server](const beast::error_code &) { server->io.stop(); });
  stop_when_idle(server);
}

static const char *const kEnrollModes[] = {"auto", "closed", "list"};

int hub_serve(const HubContext *context) {
  HubServer server(hub_cpus_available());
  server.context = context;
  if (!tls_setup(&server, context->config) || !listen_on(&server, context->config)) return 0;
  auto local = server.acceptor.local_endpoint();
  // The one line on standard output: a supervisor or a test learns the port taken from it.
  std::printf("HOLLOX-HUB: listening on %s:%u\n", local.address().to_string().c_str(), (unsigned)local.port());
  std::fflush(stdout);
  hub_log("info", "listening", {{"host", local.address().to_string()}, {"port", std::to_string(local.port())},
                                {"enroll", kEnrollModes[context->config->enroll]},
                                {"rate_limit", std::to_string(context->config->rate_limit)},
                                {"address_connections", std::to_string(context->config->address_connections)},
                                {"address_rate_limit", std::to_string(context->config->address_rate_limit)},
                                {"threads", std::to_string(server.network_threads)}});
  server.signals.async_wait([&server](const beast::error_code &ec, int number) { on_signal(&server, ec, number); });
  net::co_spawn(server.control, accept_loop(&server), net::detached);
  std::vector<std::thread> network;
  for (int i = 1; i < server.network_threads; i++) network.emplace_back([&server] { server.io.run(); });
  server.io.run();
  for (std::thread &thread : network) thread.join();
  // Requests still with a worker or the store finish their store calls (an event is committed whole
  // or not at all); the run's end drops their replies if the grace period cut their connections off.
  server.workers.join();
  wait_for_stored_events(&server);
  hub_log("info", "stopped", {});
  return 1;
}
