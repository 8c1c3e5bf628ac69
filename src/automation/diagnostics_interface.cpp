/*
 * Serves the read-only ProjectTarvel.Diagnostics D-Bus interface from a reference to the link
 * diagnostics. Answer picks a method by the call's member name, checks its signature, takes one
 * snapshot and builds the whole reply from it, so every figure in a reply comes from the same
 * moment. Unit rows and missing-record rows are custom D-Bus structures. Their metatypes and
 * marshalling operators must be registered before a reply carrying them is built, and the
 * constructor does this.
 */
#include "automation/diagnostics_interface.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <array>

namespace tarvel::automation {
namespace {

// One row of GetUnits, marshalled as (itd); ageSeconds defaults to -1, meaning no report.
struct TUnitRow {
  qint32 unit = 0;
  quint64 frames = 0;
  double ageSeconds = -1;
};

// One row of GetMissingRecords, marshalled as (ss).
struct TMissingRow {
  QString record;
  QString why;
};

}  // namespace
}  // namespace tarvel::automation

// Qt requires these declarations at global scope before qDBusRegisterMetaType can register the
// types.
Q_DECLARE_METATYPE(tarvel::automation::TUnitRow)
Q_DECLARE_METATYPE(QList<tarvel::automation::TUnitRow>)
Q_DECLARE_METATYPE(tarvel::automation::TMissingRow)
Q_DECLARE_METATYPE(QList<tarvel::automation::TMissingRow>)

namespace tarvel::automation {
namespace {

// The field order fixes the D-Bus signature (itd); it must match the introspection XML and the
// extractor below.
QDBusArgument& operator<<(QDBusArgument& a, const TUnitRow& r) {
  a.beginStructure();
  a << r.unit << r.frames << r.ageSeconds;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, TUnitRow& r) {
  a.beginStructure();
  a >> r.unit >> r.frames >> r.ageSeconds;
  a.endStructure();
  return a;
}

// The field order must match the signature (ss) in the introspection XML.
QDBusArgument& operator<<(QDBusArgument& a, const TMissingRow& r) {
  a.beginStructure();
  a << r.record << r.why;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, TMissingRow& r) {
  a.beginStructure();
  a >> r.record >> r.why;
  a.endStructure();
  return a;
}

// The signatures declared here must agree with the values Answer actually puts in its replies.
const char kXml[] = R"xml(  <interface name="ProjectTarvel.Diagnostics">
    <method name="GetLink"><arg name="figures" type="a{sv}" direction="out"/></method>
    <method name="GetMissingRecords"><arg name="records" type="a(ss)" direction="out"/></method>
    <method name="GetUnits"><arg name="units" type="a(itd)" direction="out"/></method>
    <method name="GetLatency"><arg name="which" type="s" direction="in"/><arg name="count" type="t" direction="out"/><arg name="sum_ns" type="t" direction="out"/><arg name="max_ns" type="t" direction="out"/><arg name="upper_bounds_ns" type="at" direction="out"/><arg name="counts" type="at" direction="out"/></method>
  </interface>
)xml";

// Widens any container of integers, such as the bucket bounds array or the histogram counts, to
// the QList<quint64> that marshals as at.
QList<quint64> ToList(const auto& values) {
  QList<quint64> out;
  out.reserve(static_cast<qsizetype>(values.size()));
  for (auto v : values) out.push_back(static_cast<quint64>(v));
  return out;
}

}  // namespace

TDiagnosticsInterface::TDiagnosticsInterface(const link::TLinkDiagnostics& diagnostics)
    : diagnostics_(diagnostics) {
  // Registration lets QVariant::fromValue of the rows be marshalled in Answer's replies.
  qDBusRegisterMetaType<TUnitRow>();
  qDBusRegisterMetaType<QList<TUnitRow>>();
  qDBusRegisterMetaType<TMissingRow>();
  qDBusRegisterMetaType<QList<TMissingRow>>();
}

const char* TDiagnosticsInterface::IntrospectionXml() {
  return kXml;
}

QDBusMessage TDiagnosticsInterface::Answer(const QDBusMessage& call) const {
  const QString member = call.member();
  const QString sig = call.signature();
  using D = link::TLinkDiagnostics;
  if (member == "GetLink" || member == "GetUnits" || member == "GetMissingRecords") {
    // The three getters take no arguments; any non-empty signature is refused.
    if (!sig.isEmpty()) return call.createErrorReply(QDBusError::InvalidArgs, member + " takes ()");
    const D::TSnapshot s = diagnostics_.Snapshot();
    if (member == "GetLink") {
      QVariantMap m;
      m["link_up"] = s.linkUp;
      // The explicit integer types choose each entry's wire type: quint64 goes as t and qint64 as
      // x.
      m["generation"] = QVariant::fromValue<quint64>(s.generation);
      m["connected_age_s"] = D::AgeSeconds(s.takenNs, s.connectedNs);
      m["last_frame_age_s"] = D::AgeSeconds(s.takenNs, s.lastFrameNs);
      m["frames_received"] = QVariant::fromValue<qint64>(s.framesReceived);
      m["receive_errors"] = QVariant::fromValue<qint64>(s.receiveErrors);
      m["send_errors"] = QVariant::fromValue<qint64>(s.sendErrors);
      m["other_unit_frames"] = QVariant::fromValue<quint64>(s.otherUnitFrames);
      m["record_write_failures"] = QVariant::fromValue<quint64>(s.recordWriteFailures);
      QStringList missing;
      for (const auto& r : s.missingRecords) missing.push_back(QString::fromStdString(r.name));
      // Only the record names go here; GetMissingRecords also gives the reasons.
      m["missing_records"] = missing;
      return call.createReply(QVariant::fromValue(m));
    }
    if (member == "GetMissingRecords") {
      QList<TMissingRow> rows;
      for (const auto& r : s.missingRecords)
        rows.push_back({QString::fromStdString(r.name), QString::fromStdString(r.why)});
      return call.createReply(QVariant::fromValue(rows));
    }
    QList<TUnitRow> rows;
    // Each row's unit id is its index in the snapshot's unit list.
    for (std::size_t u = 0; u < s.units.size(); ++u) {
      rows.push_back(TUnitRow{static_cast<qint32>(u), s.units[u].frames,
                              D::AgeSeconds(s.takenNs, s.units[u].lastNs)});
    }
    return call.createReply(QVariant::fromValue(rows));
  }
  if (member == "GetLatency") {
    if (sig != "s") return call.createErrorReply(QDBusError::InvalidArgs, "GetLatency takes (s)");
    const QString which = call.arguments().value(0).toString();
    if (which != "dispatch" && which != "publish") {
      return call.createErrorReply(
          QDBusError::InvalidArgs,
          "GetLatency: \"" + which + "\" is not a histogram (\"dispatch\" or \"publish\")");
    }
    const D::TSnapshot s = diagnostics_.Snapshot();
    // Only the two names checked above reach this line.
    const link::TLatencyHistogram& h = which == "dispatch" ? s.dispatch : s.publish;
    std::array<std::uint64_t, link::TLatencyHistogram::kBuckets> bounds{};
    // Each bucket's upper bound in nanoseconds, in bucket order, matching the counts list index
    // for index.
    for (std::size_t k = 0; k < bounds.size(); ++k) bounds[k] = h.UpperBoundNs(k);
    // The five reply arguments appear in the order the introspection declares: count, sum, max,
    // bounds, counts.
    return call.createReply(QVariantList{
        QVariant::fromValue<quint64>(h.Count()), QVariant::fromValue<quint64>(h.SumNs()),
        QVariant::fromValue<quint64>(h.MaxNs()), QVariant::fromValue(ToList(bounds)),
        QVariant::fromValue(ToList(h.Counts()))});
  }
  // Any other member name on this interface gets UnknownMethod.
  return call.createErrorReply(QDBusError::UnknownMethod,
                               "no method " + member + " on " + kInterface);
}

}  // namespace tarvel::automation
