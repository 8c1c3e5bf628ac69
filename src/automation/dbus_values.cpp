/*
 * Converts values between D-Bus messages and the VARIANT-typed members of the automation objects.
 * CoerceArgument handles incoming arguments: it unwraps a D-Bus variant and checks that the value
 * fits the member's TVarType, refusing values of the wrong kind or out of range. OutputToDBus
 * handles results: it turns a member's result into a value D-Bus can carry, and VariantContent
 * does this for VARIANT results. Integers are range-checked on the way in but only cast on the way
 * out.
 */
#include "automation/dbus_values.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::automation {

namespace {

// The contents of a VARIANT as D-Bus can carry them; nullopt for a type it cannot.
std::optional<QVariant> VariantContent(const QVariant& v) {
  if (!v.isValid()) return QVariant::fromValue<qint32>(0);  // VT_EMPTY
  const QMetaType type = v.metaType();
  // A value already wrapped as a D-Bus variant is unwrapped and its content checked, so
  // OutputToDBus does not nest one variant inside another.
  if (type == QMetaType::fromType<QDBusVariant>()) {
    return VariantContent(v.value<QDBusVariant>().variant());
  }
  // D-Bus has no single-precision type, so a float goes out as a double.
  if (type == QMetaType::fromType<float>()) return QVariant(static_cast<double>(v.toFloat()));
  if (type == QMetaType::fromType<QVariantList>()) {
    // An array of VARIANTs ("av"): D-Bus wraps each element in a variant of its own; each is
    // checked the same way.
    QVariantList out;
    for (const QVariant& e : v.toList()) {
      std::optional<QVariant> c = VariantContent(e);
      // One element that D-Bus cannot carry makes the whole list unsendable.
      if (!c) return std::nullopt;
      out << *c;
    }
    return QVariant::fromValue(out);
  }
  // Any other type can be sent only if Qt D-Bus knows a signature for it.
  if (!QDBusMetaType::typeToSignature(type)) return std::nullopt;
  return v;
}

}  // namespace

bool CoerceArgument(TVarType type, const QVariant& raw, QVariant* out) {
  QVariant v = raw;
  // One level of variant wrapping is removed, so an I4 member accepts both a plain i and a v
  // holding an i.
  if (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  const auto id = v.metaType().id();
  const bool isInt = id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::Int ||
                     id == QMetaType::UInt || id == QMetaType::LongLong ||
                     id == QMetaType::ULongLong || id == QMetaType::UChar;
  const bool isBool = id == QMetaType::Bool;
  const bool isReal = id == QMetaType::Double;
  // Fits the value into [lo, hi] as an integer. Integers are taken as they are, and true becomes
  // -1 and false 0. A double must be finite and inside the range before it is rounded: for kI2,
  // 32767.4 becomes 32767 but 32767.6 is refused.
  auto integer = [&](std::int64_t lo, std::int64_t hi, std::int64_t* n) {
    if (isInt || isBool) {
      // A ULongLong above hi would wrap to a negative number through toLongLong (2^64-1 reads as
      // -1), so it is refused first.
      if (id == QMetaType::ULongLong && v.toULongLong() > static_cast<quint64>(hi)) return false;
      *n = isBool ? (v.toBool() ? -1 : 0) : v.toLongLong();
    } else if (isReal) {
      const double d = v.toDouble();
      if (!std::isfinite(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
        return false;
      }
      *n = std::llround(d);
    } else {
      return false;
    }
    // This also refuses negative integers and true (-1) for kUI2, whose lo is 0.
    return *n >= lo && *n <= hi;
  };
  std::int64_t n = 0;
  switch (type) {
    case TVarType::kI2:
      if (!integer(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), &n))
        return false;
      *out = QVariant::fromValue<qint16>(static_cast<qint16>(n));
      return true;
    case TVarType::kI4:
      if (!integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &n))
        return false;
      *out = QVariant::fromValue<qint32>(static_cast<qint32>(n));
      return true;
    case TVarType::kUI2:
      if (!integer(0, std::numeric_limits<quint16>::max(), &n)) return false;
      *out = QVariant::fromValue<quint16>(static_cast<quint16>(n));
      return true;
    case TVarType::kR4: {
      if (!isInt && !isReal) return false;
      // D-Bus carries R4 as a double; the member gets what a float holds. A finite value past
      // float's range would turn infinite, so it does not fit the type.
      const double d = v.toDouble();
      // For example, 1e39 is refused while 3.4e38 is kept; infinities and NaN pass this test.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
      *out = QVariant::fromValue<float>(static_cast<float>(d));
      return true;
    }
    case TVarType::kR8:
      if (!isInt && !isReal) return false;
      *out = QVariant(v.toDouble());
      return true;
    case TVarType::kBSTR:
      if (id != QMetaType::QString) return false;
      *out = v;
      return true;
    case TVarType::kBOOL:
      if (!isBool && !isInt) return false;
      *out = QVariant(isBool ? v.toBool() : v.toLongLong() != 0);
      return true;
    case TVarType::kVARIANT:
      // An array of any element type ("ai", "ad", "av") reaches the object as a list of values,
      // so no object needs to know D-Bus; other content is passed as it came.
      if (v.metaType() == QMetaType::fromType<QDBusArgument>() &&
          v.value<QDBusArgument>().currentType() == QDBusArgument::ArrayType) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd()) {
          // Elements of an av come back as QDBusVariant and lose one level of wrapping; other
          // element types are kept as read.
          QVariant e = arg.asVariant();
          if (e.metaType() == QMetaType::fromType<QDBusVariant>()) {
            e = e.value<QDBusVariant>().variant();
          }
          list << e;
        }
        arg.endArray();
        *out = QVariant::fromValue(list);
        return true;
      }
      // A list that Qt has already demarshalled gets the same one-level unwrapping of its
      // elements.
      if (v.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list = v.toList();
        for (QVariant& e : list) {
          if (e.metaType() == QMetaType::fromType<QDBusVariant>()) {
            e = e.value<QDBusVariant>().variant();
          }
        }
        *out = QVariant::fromValue(list);
        return true;
      }
      *out = v;
      return true;
  }
  return false;
}

std::optional<QVariant> OutputToDBus(TVarType type, const QVariant& v) {
  switch (type) {
    case TVarType::kI2:
      // Results are cast, not checked: 70000 sent as I2 wraps to 4464.
      return QVariant::fromValue<qint16>(static_cast<qint16>(v.toInt()));
    case TVarType::kI4:
      return QVariant::fromValue<qint32>(v.toInt());
    case TVarType::kUI2:
      return QVariant::fromValue<quint16>(static_cast<quint16>(v.toUInt()));
    case TVarType::kR4:
      // The value is rounded to float precision and widened again, so 0.1 arrives as
      // 0.100000001490116, the value an R4 can hold.
      return QVariant(static_cast<double>(static_cast<float>(v.toDouble())));
    case TVarType::kR8:
      return QVariant(v.toDouble());
    case TVarType::kBSTR:
      return QVariant(v.toString());
    case TVarType::kBOOL:
      return QVariant(v.toBool());
    case TVarType::kVARIANT: {
      // Content that D-Bus cannot carry gives nullopt, which is left for the caller to handle.
      std::optional<QVariant> content = VariantContent(v);
      if (!content) return std::nullopt;
      return QVariant::fromValue(QDBusVariant(*content));
    }
  }
  return std::nullopt;
}

}  // namespace tarvel::automation
