/*
 * Parses and prints the address the metrics endpoint listens on. ParseMetricsAddress accepts a
 * bare port, HOST:PORT or [IPV6]:PORT, and returns a refusal Status for anything else. ToString
 * writes an IPv6 host back inside brackets.
 */
#include "metrics/metrics_address.h"

#include <charconv>

namespace tarvel::metrics {
namespace {

// Every refusal quotes the whole input and lists the accepted forms after the reason.
base::Status Refused(std::string_view text, const std::string& why) {
  return base::Status::InvalidArgument("metrics address \"" + std::string(text) + "\": " + why +
                                       " (PORT, HOST:PORT or [IPV6]:PORT)");
}

}  // namespace

std::string TMetricsAddress::ToString() const {
  const std::string h = host.toString().toStdString();
  const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
  return (v6 ? "[" + h + "]" : h) + ":" + std::to_string(port);
}

base::Result<TMetricsAddress> ParseMetricsAddress(std::string_view text) {
  std::string_view host;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // "[::1]:9100" yields host "::1" and port "9100"; "[::1]" has nothing after the bracket and is
    // refused.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return Refused(text, "an IPv6 address is written [ADDRESS]:PORT");
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // rfind splits at the last colon, so "::1:80" leaves host "::1". A colon still in the host
    // means an unbracketed IPv6 address, which is refused.
    if (host.find(':') != std::string_view::npos) {
      return Refused(text, "an IPv6 address is written [ADDRESS]:PORT");
    }
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars rejects signs and trailing text, so "80x" and "-1" fail, while port 0 is accepted.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    return Refused(text, "the port must be a number from 0 to 65535");
  }
  TMetricsAddress a;
  a.port = static_cast<std::uint16_t>(value);
  // An empty host, as in "9100", or localhost keeps the default host of TMetricsAddress.
  if (host.empty() || host == "localhost") return a;
  QHostAddress parsed;
  if (!parsed.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())))) {
    return Refused(text, "\"" + std::string(host) + "\" is not an IP address");
  }
  // A scope id ("fe80::1%eth0") would have to be bound to an interface; not worth it here.
  if (!parsed.scopeId().isEmpty()) return Refused(text, "scoped IPv6 addresses are not served");
  a.host = parsed;
  return a;
}

}  // namespace tarvel::metrics
