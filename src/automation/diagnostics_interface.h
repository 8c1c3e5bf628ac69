// The link diagnostics on D-Bus: interface ProjectTarvel.Diagnostics of /ProjectTarvel.
//
// Read-only methods over a TLinkDiagnostics snapshot (ages in seconds, -1 for "never"):
//   GetLink()          -> a{sv}: link_up b, generation t, connected_age_s d, last_frame_age_s d,
//                         frames_received x, receive_errors x, send_errors x,
//                         other_unit_frames t, record_write_failures t,
//                         missing_records as (the shared records the server runs without)
//   GetMissingRecords() -> a(ss): per record the server runs without, its name and why (it
//                         could not be opened or adopted; clients find no values there); empty
//                         when it has them all
//   GetUnits()         -> a(itd): one row per unit id 0..31: unit, frames, last report age
//   GetLatency(s which) -> (t count, t sum_ns, t max_ns, at upper_bounds_ns, at counts), for
//                         which = "dispatch" (per frame) or "publish" (per publication pass),
//                         over the frames the link timed (TOrvoComAna::kTimingStride);
//                         the last bucket's bound is 2^64-1 (no bound)
// Anything else on the interface, or wrong arguments, is InvalidArgs / UnknownMethod. Main
// thread only.
#pragma once

#include <QDBusMessage>
#include <QString>

#include "link/link_diagnostics.h"

namespace tarvel::automation {

class TDiagnosticsInterface {
 public:
  static constexpr const char* kInterface = "ProjectTarvel.Diagnostics";

  explicit TDiagnosticsInterface(const link::TLinkDiagnostics& diagnostics);

  // The interface's introspection XML (indented for the root node).
  static const char* IntrospectionXml();
  // The reply (or error) to a call of this interface.
  QDBusMessage Answer(const QDBusMessage& call) const;

 private:
  const link::TLinkDiagnostics& diagnostics_;
};

}  // namespace tarvel::automation
