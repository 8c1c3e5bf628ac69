// FormatMetrics: a snapshot in the Prometheus text exposition format (version 0.0.4).
//
// Every family has its HELP and TYPE lines; names start with "tarvel_". Times are seconds.
// Ages are taken at the snapshot's own time, and a time that never was (no connection yet, a unit
// that never reported) is left out rather than given a made-up value. The latency histograms
// become cumulative Prometheus histograms whose bounds are the buckets' largest durations. Label
// values are escaped (backslash, double quote, newline). Pure: any thread.
#pragma once

#include <string>

#include "metrics/metrics_sources.h"

namespace tarvel::metrics {

// The Content-Type of the answer.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string FormatMetrics(const TMetricsSnapshot& s);

// A label value with \, " and newline escaped.
std::string EscapeLabel(const std::string& value);

}  // namespace tarvel::metrics
