// TMetricsAddress: where the metrics endpoint listens, as `--metrics` and the settings name it.
//
// "PORT" alone is the loopback address 127.0.0.1; "HOST:PORT" takes an IPv4 literal or
// "localhost", "[V6]:PORT" an IPv6 literal. Any other address (all interfaces included) is
// served only because the user named it. Host names other than "localhost" are refused: the
// server never waits on a name look-up. Port 0 lets the system pick a free one.
#pragma once

#include <QHostAddress>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tarvel::metrics {

struct TMetricsAddress {
  QHostAddress host{QHostAddress::LocalHost};
  std::uint16_t port = 0;

  // "127.0.0.1:9464", "[::1]:9464".
  std::string ToString() const;
};

base::Result<TMetricsAddress> ParseMetricsAddress(std::string_view text);

}  // namespace tarvel::metrics
