// hubload: signed score posts against a running HOLLOX-HUB over many keep-alive TLS connections,
// for bench_hub. Every post is a fresh event (its own event id) signed the way HOLLOX-SYNC signs
// one (hx_hash), so the hub does all of its work for each: TLS, parse, signature, commit.
//
//   hubload --port P --bbs NAME --secret-file F [--host H] [--connections N] [--seconds S]
//           [--warmup S] [--threads T] [--rate R]
//
// With --rate, the connections together offer R posts a second, each connection on its own even
// schedule (a closed loop of 1,000 clients measures only the queue: its latency is connections
// divided by throughput). Latency then runs from the moment a post was due, so a hub that falls
// behind is charged for the wait too. Without it every connection posts again as soon as answered.
//
// Prints one line: "posts=N seconds=S rate=R p50_ms=A p99_ms=B max_ms=M errors=E reconnects=C" (the
// longest wait tells one stall from latency spread over the run).
// A post counts only when answered 200 {"ok":true}; latency is from the request's first byte out
// to the reply's last byte in, during the measured seconds after the warm-up.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hubclient.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct LoadSettings {
  std::string host = "127.0.0.1";
  std::string port;
  std::string bbs;
  std::string secret;
  int connections = 1000;
  int threads = 4;
  double seconds = 10;
  double warmup = 2;
  double rate = 0;  // posts a second offered by all connections together; 0 for as fast as answered
};

struct LoadRun {
  const LoadSettings *settings;
  net::ssl::context tls{net::ssl::context::tls_client};
  std::string nonce;  // keeps this run's event ids apart from every earlier run's
  std::atomic<uint64_t> next_event{0};
  std::atomic<uint64_t> errors{0};
  std::atomic<uint64_t> reconnects{0};
  Clock::time_point measure_from, measure_until;
  std::vector<std::vector<uint32_t>> latencies;  // microseconds, one list per connection
};

static std::string event_body(LoadRun *run, std::string *signature) {
  uint64_t n = run->next_event++;
  char id[65];
  std::snprintf(id, sizeof id, "%s%048llx", run->nonce.c_str(), (unsigned long long)n);
  std::string body = "{\"game\":\"hollox\",\"bbs\":\"" + run->settings->bbs + "\",\"player\":\"Load " +
                     std::to_string(n % 1000) + "\",\"mode\":\"" + (n % 2 ? "story" : "daily") +
                     "\",\"score\":" + std::to_string(n % 100000) + ",\"timestamp\":1790000000,\"event_id\":\"" + id +
                     "\"}";
  char digest[65];
  const std::string &secret = run->settings->secret;
  hx_hash(body.data(), body.size(), secret.data(), secret.size(), digest);
  *signature = digest;
  return body;
}

static bool acknowledged(const http::response<http::string_body> &reply) {
  return reply.result_int() == 200 && reply.body().find("\"ok\":true") != std::string::npos;
}

/* Posts on one connection at a time until the end of the run, reconnecting whenever the hub closes
   a connection (it does after a number of requests). */
static net::awaitable<void> one_client(LoadRun *run, int index) {
  auto executor = co_await net::this_coro::executor;
  tcp::resolver resolver(executor);
  beast::error_code ec;
  auto endpoints = co_await resolver.async_resolve(run->settings->host, run->settings->port,
                                                   net::redirect_error(net::use_awaitable, ec));
  if (ec) {
    run->errors++;
    co_return;
  }
  std::vector<uint32_t> &mine = run->latencies[(size_t)index];
  Clock::duration interval{0};
  if (run->settings->rate > 0)
    interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(run->settings->connections / run->settings->rate));
  // Posts fall due from when the connection is first ready (a post cannot be late for a connection
  // that is still being made: with all of them handshaking at once at the start, that would carry
  // a backlog into the measured window), spread evenly over one interval, so that the offered load
  // has no bursts.
  Clock::time_point due{};
  net::steady_timer pace(executor);
  while (Clock::now() < run->measure_until) {
    beast::ssl_stream<beast::tcp_stream> stream(executor, run->tls);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    co_await beast::get_lowest_layer(stream).async_connect(endpoints, net::redirect_error(net::use_awaitable, ec));
    if (!ec) co_await stream.async_handshake(net::ssl::stream_base::client, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      run->errors++;
      continue;
    }
    if (due == Clock::time_point{}) due = Clock::now() + interval * index / run->settings->connections;
    beast::flat_buffer buffer;
    bool open = true;
    while (open && Clock::now() < run->measure_until) {
      http::request<http::string_body> request{http::verb::post, "/v1/score", 11};
      std::string signature;
      request.body() = event_body(run, &signature);
      request.set(http::field::host, run->settings->host);
      request.set(http::field::content_type, "application/json");
      request.set("X-Q-Fen-Signature", signature);
      request.keep_alive(true);
      request.prepare_payload();
      http::response<http::string_body> reply;
      auto start = Clock::now();
      if (interval.count()) {
        pace.expires_at(due);
        co_await pace.async_wait(net::redirect_error(net::use_awaitable, ec));
        start = due;
        due += interval;
      }
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
      co_await http::async_write(stream, request, net::redirect_error(net::use_awaitable, ec));
      if (!ec) co_await http::async_read(stream, buffer, reply, net::redirect_error(net::use_awaitable, ec));
      auto end = Clock::now();
      if (ec || !acknowledged(reply)) {
        run->errors++;
        break;
      }
      if (start >= run->measure_from && end <= run->measure_until)
        mine.push_back((uint32_t)std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
      open = reply.keep_alive();
    }
    // A connection closed at the end of the run is no reconnect.
    if (Clock::now() < run->measure_until) run->reconnects++;
    beast::get_lowest_layer(stream).close();
  }
}

static double quantile_ms(std::vector<uint32_t> &all, double q) {
  if (all.empty()) return 0;
  size_t at = std::min(all.size() - 1, (size_t)(q * (double)all.size()));
  std::nth_element(all.begin(), all.begin() + (long)at, all.end());
  return all[at] / 1000.0;
}

static int read_settings(int argc, char **argv, LoadSettings *s) {
  std::string secret_file;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--host") s->host = value;
    else if (name == "--port") s->port = value;
    else if (name == "--bbs") s->bbs = value;
    else if (name == "--secret-file") secret_file = value;
    else if (name == "--connections") s->connections = std::atoi(value.c_str());
    else if (name == "--threads") s->threads = std::atoi(value.c_str());
    else if (name == "--seconds") s->seconds = std::atof(value.c_str());
    else if (name == "--warmup") s->warmup = std::atof(value.c_str());
    else if (name == "--rate") s->rate = std::atof(value.c_str());
    else return 0;
  }
  // The secret from a file keeps it out of the process list.
  std::ifstream in(secret_file);
  std::getline(in, s->secret);
  return !s->port.empty() && !s->bbs.empty() && !s->secret.empty() && s->connections > 0 && s->threads > 0;
}

int main(int argc, char **argv) {
  LoadSettings settings;
  if (!read_settings(argc, argv, &settings)) {
    std::fprintf(stderr, "usage: hubload --port P --bbs NAME --secret-file F [--host H] [--connections N]"
                         " [--seconds S] [--warmup S] [--threads T] [--rate R]\n");
    return 2;
  }
  LoadRun run;
  run.settings = &settings;
  run.tls.set_verify_mode(net::ssl::verify_none);  // a throw-away certificate on the loopback
  std::random_device random;
  char nonce[17];
  std::snprintf(nonce, sizeof nonce, "%08x%08x", random(), random());
  run.nonce = nonce;
  run.latencies.resize((size_t)settings.connections);
  auto now = Clock::now();
  run.measure_from = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.warmup));
  run.measure_until =
      run.measure_from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.seconds));

  net::io_context io{settings.threads};
  for (int i = 0; i < settings.connections; i++)
    net::co_spawn(net::make_strand(io), one_client(&run, i), net::detached);
  std::vector<std::thread> threads;
  for (int t = 0; t < settings.threads; t++) threads.emplace_back([&io] { io.run(); });
  for (auto &t : threads) t.join();

  std::vector<uint32_t> all;
  for (auto &one : run.latencies) all.insert(all.end(), one.begin(), one.end());
  size_t posts = all.size();
  double p50 = quantile_ms(all, 0.50), p99 = quantile_ms(all, 0.99), most = quantile_ms(all, 1.0);
  std::printf("posts=%zu seconds=%.1f rate=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f errors=%llu reconnects=%llu\n",
              posts, settings.seconds, posts / settings.seconds, p50, p99, most, (unsigned long long)run.errors.load(),
              (unsigned long long)run.reconnects.load());
  return posts ? 0 : 1;
}
