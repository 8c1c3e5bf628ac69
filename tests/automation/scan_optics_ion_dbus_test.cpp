// Scans, the column and the ion source from a client: a server process per test on the session
// bus, connected to the controller simulator, and this process as the client. What reached the
// controller is read from the simulator's log of received frames.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "link/loopback_peer.h"
#include "shm/monit_data.h"
#include "support/controller_sim.h"

namespace tarvel::automation {
namespace {

using tarvel::testing::WaitUntil;

// A record read, or `fallback` when the read failed.
template <class T, class U>
T Or(const base::Result<T>& r, U fallback) {
  return r.ok() ? r.value() : static_cast<T>(fallback);
}

// The big-endian 16-bit word `i` of a hex payload.
int WordAt(const QByteArray& bytes, int i) {
  if (bytes.size() < 2 * i + 2) return -1;
  return (static_cast<std::uint8_t>(bytes[2 * i]) << 8) |
         static_cast<std::uint8_t>(bytes[2 * i + 1]);
}
double RealAt(const QByteArray& bytes, int at) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

class IonEvents : public QObject {
  Q_OBJECT
 public:
  std::vector<int> events;
 public slots:
  void onEvent(int msg) { events.push_back(msg); }
};

// A pattern block as a client leaves it: byte i is (i * 13 + 1) mod 256.
class ClientBlock {
 public:
  ClientBlock(const std::string& name, std::size_t size) : object_("/" + name) {
    const int fd = ::shm_open(object_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    EXPECT_NE(p, MAP_FAILED);
    auto* b = static_cast<std::uint8_t*>(p);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    ::munmap(p, size);
    ::close(fd);
  }
  ~ClientBlock() { ::shm_unlink(object_.c_str()); }
  ClientBlock(const ClientBlock&) = delete;
  ClientBlock& operator=(const ClientBlock&) = delete;

 private:
  std::string object_;
};

class ScanOpticsIonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    name_ = QString("ProjectTarvel.Test.s%1_%2").arg(::getpid()).arg(++counter);
    block_ = "tarvel-scan-dbus-" + std::to_string(::getpid()) + "-" + std::to_string(counter);
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  void StartServer(QStringList extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir_.path() + "/xdg");
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(TARVEL_TEST_SERVER,
                  QStringList{"--bus-name", name_, "--data-dir", dir_.path()} + extra);
    ASSERT_TRUE(WaitUntil(
        [&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(server_.readLine().trimmed(), "ready");
  }
  // A server connected to a running simulator, with the objects of this test.
  void Connect(tarvel::testing::ControllerSim& sim) {
    ASSERT_TRUE(sim.start());
    StartServer({"--port", QString::number(sim.port())});
    sys_ = Create("ProjectTarvel.SockSystem");
    Value(Call(sys_, "ISockSystem", "put_IPAdrs", {"127.0.0.1"}));
    Value(Call(sys_, "ISockSystem", "put_SocketStatus", {true}));
    ASSERT_TRUE(WaitUntil(
        [&] { return Value(Call(sys_, "ISockSystem", "get_SocketStatus")).toBool(); }, 10000));
  }
  QDBusMessage Call(const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {}) {
    const QString full = iface.contains('.') ? iface : "ProjectTarvel." + iface;
    QDBusMessage m = QDBusMessage::createMethodCall(name_, path, full, member);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
  }
  QString Create(const QString& key) {
    QDBusMessage r = Call("/ProjectTarvel", "ProjectTarvel.ClassFactory", "CreateObject", {key});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    return r.arguments().value(0).value<QDBusObjectPath>().path();
  }
  QVariant Value(const QDBusMessage& r) {
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << r.errorName().toStdString() << ": " << r.errorMessage().toStdString();
    return r.arguments().value(0);
  }
  // The frames (unit, item, mode) the simulator received, payloads as bytes.
  static QList<QByteArray> Frames(tarvel::testing::ControllerSim& sim, int unit, int item,
                                  int mode) {
    QList<QByteArray> out;
    for (const QJsonObject& f : sim.receivedFrames()) {
      if (f["unit"].toInt() == unit && f["item"].toInt() == item && f["mode"].toInt() == mode) {
        out.push_back(QByteArray::fromHex(f["payload"].toString().toLatin1()));
      }
    }
    return out;
  }
  // Waits until the simulator has received one more frame (unit, item, mode) than `before`.
  static std::optional<QByteArray> Next(tarvel::testing::ControllerSim& sim, int unit, int item,
                                        int mode, qsizetype before) {
    if (!WaitUntil([&] { return Frames(sim, unit, item, mode).size() > before; }, 5000)) {
      return std::nullopt;
    }
    return Frames(sim, unit, item, mode).at(before);
  }
  // Returns once everything the server sent before has reached the simulator: a rotation put
  // is a command of its own, and frames arrive in order.
  void Settle(tarvel::testing::ControllerSim& sim) {
    if (scanForSettle_.isEmpty()) scanForSettle_ = Create("ProjectTarvel.SockScan");
    const qsizetype before = Frames(sim, 8, 5, 1).size();
    Value(Call(scanForSettle_, "ISockScan", "put_ScanRotation", {0.0}));
    ASSERT_TRUE(Next(sim, 8, 5, 1, before));
  }

  QString name_;
  std::string block_;
  QTemporaryDir dir_;
  QProcess server_;
  QString sys_;
  QString scanForSettle_;
};

QVariantList Ints(std::initializer_list<int> v) {
  QVariantList out;
  for (int x : v) out.push_back(qint32(x));
  return out;
}

// Every kind of scan start reaches the controller as a scan condition of its type with the
// client's rectangle; the simulator runs it and the monitor record shows it running.
TEST_F(ScanOpticsIonTest, EveryScanKindReachesTheControllerWithItsConditionWords) {
  tarvel::testing::ControllerSim sim;
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  // The scans run until stopped, so the last one is still running when the record is read.
  ASSERT_TRUE(sim.command("set scan-time-ms 600000"));
  const QString scan = Create("ProjectTarvel.SockScan");
  ClientBlock block(block_, 64 * 1024);
  const QString name = QString::fromStdString(block_);
  // startX, startY, sizeX, sizeY, currentCount, frame, incX, incY
  const QVariantList rect = Ints({100, 200, 64, 32, 0, 2, 1, 1});
  const QVariantList waits4 = Ints({4, 4, 5, 6});
  struct Case {
    const char* member;
    QVariantList args;
    int type;
    bool rect;  // words 36/37 carry sizeX/sizeY
  } cases[] = {
      {"StartFastScan", rect + Ints({1, 0, 1, 1, 0, 5, 6}), 1, true},
      {"StartAddScan", rect + Ints({1, 4, 4, 5, 6, 0, 0, 1, 1, 0, 1}), 2, true},
      {"StartSpotScan", Ints({300, 400, 10}), 7, false},
      {"StartBitMapScan", rect + Ints({1, 4, 4, 5, 6, 0, 1, 1, 0, 1}) + QVariantList{name}, 5,
       true},
      {"StartFastProcScan", rect + waits4 + Ints({0, 1, 1, 0}), 8, true},
      {"StartSlowProcScan", rect + Ints({1}) + waits4 + Ints({0, 1, 1, 0, 1}), 9, true},
      {"StartDummyScan", {}, 10, false},
      {"StartPadoBitMapScan", rect + waits4 + Ints({1, 1, 7, 0}) + QVariantList{name}, 11, true},
      {"StartBlanklessScan", rect + Ints({5, 1, 1}), 12, true},
      {"StartPadoBitMapScanType1", rect + waits4 + Ints({0, 1, 1, 7, 0, 2, 2}) + QVariantList{name},
       13, true},
      {"StartPadoBitMapScan2Type2", rect + waits4 + Ints({0, 1, 1, 7, 0, 2, 2}), 14, true},
      {"StartPadoBitMapScanType3", rect + waits4 + Ints({0, 1, 1, 7, 0, 2, 2}) + QVariantList{name},
       15, true},
      {"StartPadoBitMapScan2Type4", rect + waits4 + Ints({0, 1, 1, 7, 0, 2, 2}), 16, true},
      {"StartVectorScan", Ints({0, 2, 5, 6, 0, 1, 1, 400}) + QVariantList{name}, 6, false},
      {"StartVectorScan2", Ints({0, 2, 5, 6, 0, 1, 1, 400}), 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const qsizetype before = Frames(sim, 8, 2, 1).size();
    EXPECT_TRUE(Value(Call(scan, "ISockScan", c.member, c.args)).toBool());
    const std::optional<QByteArray> cond = Next(sim, 8, 2, 1, before);
    ASSERT_TRUE(cond);
    EXPECT_EQ(WordAt(*cond, 0), 1) << "a start";
    EXPECT_EQ(WordAt(*cond, 1), c.type);
    if (c.rect) {
      EXPECT_EQ(WordAt(*cond, 36), 64);
      EXPECT_EQ(WordAt(*cond, 37), 32);
    }
    if (c.type != 7 && c.type != 10) {
      EXPECT_EQ(WordAt(*cond, 52), 1) << "the blanking control the client gave";
    }
    if (c.type == 7) {  // a spot counts its start from the far edge, as a raster does
      EXPECT_EQ(WordAt(*cond, 34), 4095 - 300);
      EXPECT_EQ(WordAt(*cond, 35), 4095 - 400);
    }
  }
  // The bitmap went out with the named block's bytes: 32 rows of 8 bytes.
  const QList<QByteArray> bitmaps = Frames(sim, 8, 4, 1);
  ASSERT_FALSE(bitmaps.isEmpty());
  const QByteArray& bitmap = bitmaps.first();
  ASSERT_GE(bitmap.size(), 64 * 32 / 8);
  EXPECT_EQ(static_cast<std::uint8_t>(bitmap.at(bitmap.size() - 64 * 32 / 8 + 1)), 14);
  // The vectors: 400 bytes are 100 entries.
  ASSERT_FALSE(Frames(sim, 8, 6, 1).isEmpty());

  // The simulator reports the last start running; clients read it in the monitor record.
  shm::TOrvoMonitData record(false);
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  EXPECT_TRUE(WaitUntil([&] { return Or(record.GetScanRunning(), 0) == -1; }, 5000));

  // Stop and abort send the condition with state 2 and 3; the abort answers after its settling
  // time, as a delayed reply.
  qsizetype before = Frames(sim, 8, 2, 1).size();
  EXPECT_TRUE(Value(Call(scan, "ISockScan", "StopScan")).toBool());
  std::optional<QByteArray> cond = Next(sim, 8, 2, 1, before);
  ASSERT_TRUE(cond);
  EXPECT_EQ(WordAt(*cond, 0), 2);
  before = Frames(sim, 8, 2, 1).size();
  EXPECT_TRUE(Value(Call(scan, "ISockScan", "AbortScan")).toBool());
  cond = Next(sim, 8, 2, 1, before);
  ASSERT_TRUE(cond);
  EXPECT_EQ(WordAt(*cond, 0), 3);
}

// Check A refuses a frame count already reached, check B a frame before the current count;
// missing, short, oversized and badly named blocks are refused starts: nothing is sent, 1140 is
// raised and Value says false.
TEST_F(ScanOpticsIonTest, RefusedStartsSendNothingAndSayFalse) {
  tarvel::testing::ControllerSim sim;
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  const QString scan = Create("ProjectTarvel.SockScan");
  ClientBlock shortBlock(block_, 16);
  const QString shortName = QString::fromStdString(block_);
  shm::TOrvoMonitData record(false);
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  const QVariantList tail = Ints({0, 1, 1, 7, 0, 2, 2});
  const QVariantList waits4 = Ints({4, 4, 5, 6});
  auto rect = [](int sizeX, int sizeY, int count, int frame) {
    return Ints({0, 0, sizeX, sizeY, count, frame, 1, 1});
  };
  auto bitmap = [](const QVariantList& r, const QString& n) {
    return r + Ints({1, 4, 4, 5, 6, 0, 1, 1, 0, 1}) + QVariantList{n};
  };
  struct Case {
    const char* what;
    const char* member;
    QVariantList args;
    bool raises1140;
  } cases[] = {
      {"frame reached", "StartFastScan", rect(8, 8, 3, 3) + Ints({0, 0, 0, 0, 0, 0, 0}), false},
      {"B: frame before the count", "StartPadoBitMapScan2Type1", rect(8, 8, 4, 3) + waits4 + tail,
       false},
      {"B: negative frame", "StartPadoBitMapScan2Type1", rect(8, 8, 0, -1) + waits4 + tail, false},
      {"missing block", "StartBitMapScan", bitmap(rect(8, 8, 0, 1), "tarvel-no-such-block"), true},
      {"short block", "StartBitMapScan", bitmap(rect(64, 64, 0, 1), shortName), true},
      {"oversized sizes", "StartBitMapScan",
       bitmap(rect(std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max(), 0, 1),
              shortName),
       true},
      {"negative sizes", "StartBitMapScan", bitmap(rect(-64, 64, 0, 1), shortName), true},
      {"a path, not a name", "StartBitMapScan", bitmap(rect(8, 8, 0, 1), "../" + shortName), true},
      {"short vector block", "StartVectorScan",
       Ints({0, 1, 5, 6, 0, 1, 1, 4000}) + QVariantList{shortName}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype conditions = Frames(sim, 8, 2, 1).size();
    const qsizetype data = Frames(sim, 8, 4, 1).size() + Frames(sim, 8, 6, 1).size();
    EXPECT_FALSE(Value(Call(scan, "ISockScan", c.member, c.args)).toBool());
    ASSERT_NO_FATAL_FAILURE(Settle(sim));
    EXPECT_EQ(Frames(sim, 8, 2, 1).size(), conditions);
    EXPECT_EQ(Frames(sim, 8, 4, 1).size() + Frames(sim, 8, 6, 1).size(), data);
    if (c.raises1140) {
      EXPECT_EQ(Or(record.GetNotified(1140), 0), 1);
    }
  }
  // Check B takes a frame equal to the current count; check A always starts with frame 0.
  const std::string good = block_ + "-full";
  ClientBlock fullBlock(good, 1024);
  EXPECT_TRUE(
      Value(Call(scan, "ISockScan", "StartPadoBitMapScanType1",
                 rect(8, 8, 3, 3) + waits4 + tail + QVariantList{QString::fromStdString(good)}))
          .toBool());
  EXPECT_TRUE(Value(Call(scan, "ISockScan", "StartFastScan",
                         rect(8, 8, 0, 0) + Ints({0, 0, 0, 0, 0, 0, 0})))
                  .toBool());
}

// Rotation, offset and mode; out-of-range and non-finite values.
TEST_F(ScanOpticsIonTest, RotationIsReducedArithmeticallyAndNonFiniteValuesAreRefused) {
  tarvel::testing::ControllerSim sim;
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  const QString scan = Create("ProjectTarvel.SockScan");
  for (const auto& [put, sent] : {std::pair{725.0, 5.0},
                                  {720.0, 360.0},
                                  {-30.0, -30.0},
                                  std::pair{1e300 + 1e287, std::fmod(1e300 + 1e287, 360.0)}}) {
    SCOPED_TRACE(put);
    const qsizetype before = Frames(sim, 8, 5, 1).size();
    Value(Call(scan, "ISockScan", "put_ScanRotation", {put}));
    const std::optional<QByteArray> f = Next(sim, 8, 5, 1, before);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(RealAt(*f, 0), sent);
  }
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const QDBusMessage r = Call(scan, "ISockScan", "put_ScanRotation", {bad});
    EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
  }
  Value(Call(scan, "ISockScan", "put_ScanRotationOffset", {10.0}));
  EXPECT_EQ(Value(Call(scan, "ISockScan", "get_ScanRotationOffset")).toDouble(), 0.0);
  // Mode 6 hands its deflection over: the two Hard3 channels are zeroed.
  const qsizetype dacs = Frames(sim, 23, 3, 1).size();
  Value(Call(scan, "ISockScan", "put_ScanMode", {qint32(6)}));
  ASSERT_TRUE(Next(sim, 23, 3, 1, dacs + 1));
  const QList<QByteArray> writes = Frames(sim, 23, 3, 1);
  EXPECT_EQ(WordAt(writes[dacs], 1), 1553);
  EXPECT_EQ(WordAt(writes[dacs + 1], 1), 1555);
  const std::optional<QByteArray> mode = Next(sim, 8, 3, 1, 0);
  ASSERT_TRUE(mode);
  EXPECT_EQ(WordAt(*mode, 0), 6);
}

// The optics setters send their DAC counts; power units and the wobbler travel as given.
TEST_F(ScanOpticsIonTest, OpticsSettersSendTheirDacCounts) {
  tarvel::testing::ControllerSim sim;  // a "HARD2" machine
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  const QString optics = Create("ProjectTarvel.SockOptics");
  struct Case {
    const char* member;
    double value;
    int item;
    int count;  // as the 16-bit word's two's complement
  } cases[] = {
      {"OpticsSetAlignX", 10, 8, 4095},
      {"OpticsSetAlignX", -10, 8, 0},
      {"OpticsSetAlignX", -12, 8, 0x10000 - 410},
      {"OpticsSetCL", 2.5, 2, 1024},
      {"OpticsSetCL", 1e9, 2, 4095},
      {"OpticsSetStigmaY", 0, 7, 2048},
      {"OpticsSetFineShiftX", 0, 10, 2048},
      {"OpticsSetFineShiftY", 50, 11, 4095},
      {"OpticsSetContrast", 5, 14, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
    const qsizetype before = Frames(sim, 2, c.item, 1).size();
    Value(Call(optics, "ISockOptics", c.member, {c.value}));
    const std::optional<QByteArray> f = Next(sim, 2, c.item, 1, before);
    ASSERT_TRUE(f);
    EXPECT_EQ(WordAt(*f, 0), c.count);
  }
  // The brightness carries this object's offset.
  Value(Call(optics, "ISockOptics", "put_BrightnessOffset", {0.5}));
  EXPECT_EQ(Value(Call(optics, "ISockOptics", "get_BrightnessOffset")).toDouble(), 0.5);
  qsizetype before = Frames(sim, 2, 13, 1).size();
  Value(Call(optics, "ISockOptics", "OpticsSetBrightness", {1.0}));
  std::optional<QByteArray> f = Next(sim, 2, 13, 1, before);
  ASSERT_TRUE(f);
  EXPECT_EQ(WordAt(*f, 0), 614);  // floor(1.5 * 4096 / 10)

  for (const char* member : {"OpticsSetCL", "OpticsSetBrightness", "OpticsSetFineShiftX"}) {
    SCOPED_TRACE(member);
    const QDBusMessage r = Call(optics, "ISockOptics", member, {std::nan("")});
    EXPECT_EQ(r.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
  }

  // Power unit 3 is item 5; the simulator reports it back and PowerStatus follows.
  before = Frames(sim, 18, 5, 1).size();
  Value(Call(optics, "ISockOptics", "PowerSet", Ints({3, 0})));
  ASSERT_TRUE(Next(sim, 18, 5, 1, before));
  EXPECT_TRUE(WaitUntil(
      [&] { return !Value(Call(optics, "ISockOptics", "PowerStatus", Ints({3}))).toBool(); },
      5000));
  Value(Call(optics, "ISockOptics", "PowerSet", Ints({3, 1})));
  EXPECT_TRUE(WaitUntil(
      [&] { return Value(Call(optics, "ISockOptics", "PowerStatus", Ints({3}))).toBool(); }, 5000));
  EXPECT_EQ(Call(optics, "ISockOptics", "PowerSet", Ints({9, 1})).errorName(),
            "ProjectTarvel.Error.E_UNEXPECTED");

  // With the controller there, a magnification code is its to judge: 24 is sent as given.
  before = Frames(sim, 2, 12, 1).size();
  Value(Call(optics, "ISockOptics", "OpticsSetMagCode", Ints({24})));
  f = Next(sim, 2, 12, 1, before);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->toHex(), "18");

  before = Frames(sim, 2, 15, 1).size();
  Value(Call(optics, "ISockOptics", "OpticsSetWobbler", Ints({1, -2, 3})));
  f = Next(sim, 2, 15, 1, before);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->toHex(), "00000001fffffffe00000003");

  // The monitor reads the converter block; a channel outside it is an error naming it.
  const QString monitor = Create("ProjectTarvel.SockOpticsMonitor");
  const QDBusMessage bad = Call(monitor, "ISockOpticsMonitor", "get_Adc64Data", Ints({64}));
  EXPECT_EQ(bad.errorName(), "ProjectTarvel.Error.E_UNEXPECTED");
  EXPECT_TRUE(bad.errorMessage().contains("ch")) << bad.errorMessage().toStdString();
  Value(Call(monitor, "ISockOpticsMonitor", "get_OpticsMonCL"));
  Value(Call(monitor, "ISockOpticsMonitor", "get_ProbeCurrent"));
}

// On a "HARD3" machine the fine shift goes to the I/O board's DAC, brightness is bipolar, and
// the SE detector voltage sets the polarity bit and the two DACs.
TEST_F(ScanOpticsIonTest, OnAHard3MachineShiftAndDetectorVoltageUseTheBoardOutputs) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  ASSERT_TRUE(WaitUntil(
      [&] { return Value(Call(sys_, "ISockSystem", "get_SysHardType")).toString() == "HARD3"; },
      10000));
  const QString optics = Create("ProjectTarvel.SockOptics");
  // Board DAC writes (23,3,1): address, value as two 32-bit integers.
  auto dacs = [&] {
    QList<std::pair<int, int>> out;
    for (const QByteArray& f : Frames(sim, 23, 3, 1)) {
      out.push_back({(WordAt(f, 0) << 16) | WordAt(f, 1), (WordAt(f, 2) << 16) | WordAt(f, 3)});
    }
    return out;
  };
  qsizetype before = dacs().size();
  Value(Call(optics, "ISockOptics", "OpticsSetFineShiftY", {0.0}));
  ASSERT_TRUE(WaitUntil([&] { return dacs().size() > before; }, 5000));
  EXPECT_EQ(dacs().at(before), (std::pair{788, 8192}));

  qsizetype bright = Frames(sim, 2, 13, 1).size();
  Value(Call(optics, "ISockOptics", "OpticsSetBrightness", {1.0}));
  const std::optional<QByteArray> b = Next(sim, 2, 13, 1, bright);
  ASSERT_TRUE(b);
  EXPECT_EQ(WordAt(*b, 0), 2252);  // floor(11 * 4096 / 20)

  const qsizetype bits = Frames(sim, 23, 4, 1).size();
  before = dacs().size();
  Value(Call(optics, "ISockOptics", "SEID_SetHV", {qint32(0), 2.5}));
  ASSERT_TRUE(WaitUntil([&] { return dacs().size() >= before + 2; }, 5000));
  EXPECT_EQ(dacs().at(before), (std::pair{797, 0}));
  EXPECT_EQ(dacs().at(before + 1), (std::pair{798, 2048}));  // 2.5 V of 5 V, rounded
  EXPECT_GT(Frames(sim, 23, 4, 1).size(), bits) << "the polarity bit";
  EXPECT_EQ(Call(optics, "ISockOptics", "SEID_SetHV", {qint32(1), std::nan("")}).errorName(),
            "ProjectTarvel.Error.E_UNEXPECTED");

  const QString monitor = Create("ProjectTarvel.SockOpticsMonitor");
  for (const char* member : {"get_OpticsMonVacIon", "get_OpticsMonVacMain", "get_ProbeCurrent"}) {
    SCOPED_TRACE(member);
    Value(Call(monitor, "ISockOpticsMonitor", member));
  }
}

// Offline answers: the simulator keeps the scan flag, rotation, power states, magnification and
// the ion current mode; lens values reach the monitor record.
TEST_F(ScanOpticsIonTest, InDebugModeTheSimulatorAnswers) {
  StartServer({"--port", "1"});
  const QString sys = Create("ProjectTarvel.SockSystem");
  Value(Call(sys, "ISockSystem", "put_DebugMode", {true}));
  const QString scan = Create("ProjectTarvel.SockScan");
  const QString optics = Create("ProjectTarvel.SockOptics");
  const QString ion = Create("ProjectTarvel.SockIon");
  const QVariantList rect = Ints({0, 0, 8, 8, 0, 1, 1, 1});
  EXPECT_TRUE(
      Value(Call(scan, "ISockScan", "StartFastScan", rect + Ints({0, 0, 0, 0, 0, 0, 0}))).toBool());
  EXPECT_FALSE(Value(Call(scan, "ISockScan", "StartPadoBitMapScan2Type1",
                          rect + Ints({4, 4, 5, 6, 0, 1, 1, 7, 0, 2, 2})))
                   .toBool());
  EXPECT_TRUE(Value(Call(scan, "ISockScan", "AbortScan")).toBool());
  Value(Call(scan, "ISockScan", "put_ScanRotation", {725.0}));
  EXPECT_EQ(Value(Call(scan, "ISockScan", "get_ScanRotation")).toDouble(), 725.0);
  Value(Call(scan, "ISockScan", "put_ScanRotationOffset", {10.0}));
  EXPECT_EQ(Value(Call(scan, "ISockScan", "get_ScanRotation")).toDouble(), 15.0);

  Value(Call(optics, "ISockOptics", "PowerSet", Ints({3, 1})));
  EXPECT_TRUE(Value(Call(optics, "ISockOptics", "PowerStatus", Ints({3}))).toBool());
  Value(Call(optics, "ISockOptics", "PowerSet", Ints({3, 0})));
  EXPECT_FALSE(Value(Call(optics, "ISockOptics", "PowerStatus", Ints({3}))).toBool());
  for (const auto& [member, args] :
       {std::pair<const char*, QVariantList>{"PowerSet", Ints({11, 1})},
        {"PowerStatus", Ints({-1})},
        {"OpticsSetMagCode", Ints({24})}}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(Call(optics, "ISockOptics", member, args).errorName(),
              "ProjectTarvel.Error.E_UNEXPECTED");
  }
  shm::TOrvoMonitData record(false);
  ASSERT_TRUE(record.OpenStatus().ok()) << record.OpenStatus().message();
  Value(Call(optics, "ISockOptics", "OpticsSetCL", {2.5}));
  EXPECT_EQ(Or(record.GetOpticsValue(0), 0), 2.5);
  Value(Call(optics, "ISockOptics", "OpticsSetMagCode", Ints({3})));
  EXPECT_EQ(Or(record.GetMagIndex(), -1), 3);
  EXPECT_EQ(Or(record.GetFieldValue(), 0), 1.0);  // 800 / 800
  EXPECT_EQ(Or(record.GetNotified(1138), 0), 1);
  Value(Call(optics, "ISockOptics", "MagLock", {true}));
  EXPECT_NE(Or(record.GetMagLock(), 0), 0);

  Value(Call(ion, "ISockIon", "put_IonCurrentMode", {qint32(7)}));
  EXPECT_EQ(Value(Call(ion, "ISockIon", "get_IonCurrentMode")).toInt(), 7);
}

// With an IOS2 column the offline fine shift is also kept as the IOS2 board's values 12 and 13
// (the 13-bit count, clamped), where the Hard3 object reads it back.
TEST_F(ScanOpticsIonTest, AnIos2ColumnKeepsTheOfflineFineShiftAsItsBoardValues) {
  {
    QFile f(dir_.path() + "/FIBSystem.INI");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SYSTEM]\r\nTYPE=ORVO420\r\n[OPTICS]\r\nTYPE=IOS2\r\n");
  }
  StartServer({"--port", "1"});
  const QString sys = Create("ProjectTarvel.SockSystem");
  Value(Call(sys, "ISockSystem", "put_SocketStatus", {true}));  // loads the configuration
  Value(Call(sys, "ISockSystem", "put_SocketStatus", {false}));
  Value(Call(sys, "ISockSystem", "put_DebugMode", {true}));
  const QString optics = Create("ProjectTarvel.SockOptics");
  const QString hard3 = Create("ProjectTarvel.SockHard3");
  Value(Call(optics, "ISockOptics", "OpticsSetFineShiftX", {0.0}));
  Value(Call(optics, "ISockOptics", "OpticsSetFineShiftY", {50.0}));
  EXPECT_EQ(Value(Call(hard3, "ISockHard3", "get_MachineDataDouble", Ints({6, 12}))).toDouble(),
            4096.0);
  EXPECT_EQ(Value(Call(hard3, "ISockHard3", "get_MachineDataDouble", Ints({6, 13}))).toDouble(),
            8191.0);
}

// The ion members against the simulator, including the two whose dispatch ids run against
// their slot order.
TEST_F(ScanOpticsIonTest, IonMembersDriveTheSourceAndLateBindingFindsTheRightMember) {
  tarvel::testing::ControllerSim sim;
  ASSERT_NO_FATAL_FAILURE(Connect(sim));
  const QString ion = Create("ProjectTarvel.SockIon");

  // Operation codes outside the filter are accepted and go nowhere; code 4 carries the
  // operating values stored last (filament power, beam current, acceleration voltage).
  Value(Call(ion, "ISockIon", "SetIonData", {30.0, 0.6, 1.25}));
  const QDBusMessage data = Call(ion, "ISockIon", "GetIonData", {0.0, 0.0, 0.0});
  ASSERT_EQ(data.arguments().size(), 3);
  EXPECT_EQ(data.arguments()[2].toDouble(), 1.25);
  qsizetype before = Frames(sim, 6, 5, 1).size();
  Value(Call(ion, "ISockIon", "IonExec", Ints({2})));
  Value(Call(ion, "ISockIon", "IonExec", Ints({4})));
  std::optional<QByteArray> f = Next(sim, 6, 5, 1, before);
  ASSERT_TRUE(f);
  EXPECT_EQ(WordAt(*f, 0), 4) << "code 2 was not sent";
  EXPECT_EQ(RealAt(*f, 2), 1.25);
  EXPECT_EQ(RealAt(*f, 10), 0.6);
  EXPECT_EQ(RealAt(*f, 18), 30.0);

  // The source change is reported back and read through IonNo; a name with no room in its
  // frame is refused before anything is sent.
  Value(Call(ion, "ISockIon", "IonChange", {"GA-2"}));
  EXPECT_TRUE(WaitUntil(
      [&] { return Value(Call(ion, "ISockIon", "get_IonNo")).toString() == "GA-2"; }, 5000));
  before = Frames(sim, 6, 12, 1).size();
  EXPECT_EQ(Call(ion, "ISockIon", "put_IonNo", {QString(400, 'x')}).errorName(),
            "ProjectTarvel.Error.E_UNEXPECTED");

  // The preset: sent with mode true, read back with mode false once reported.
  QVariantList preset{true, 31.0, 0.7, 0.9, 1.1, 21.0, 0.9, 0.7, 6.6};
  Value(Call(ion, "ISockIon", "IonPresetData", preset));
  preset[0] = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const QDBusMessage r = Call(ion, "ISockIon", "IonPresetData", preset);
        return r.arguments().size() == 8 && r.arguments()[0].toDouble() == 31.0;
      },
      5000));
  Value(Call(ion, "ISockIon", "put_IonCurrentMode", {qint32(2)}));
  EXPECT_TRUE(WaitUntil(
      [&] { return Value(Call(ion, "ISockIon", "get_IonCurrentMode")).toInt() == 2; }, 5000));
  Value(Call(ion, "ISockIon", "put_IonOscRecoverMode", {true}));
  EXPECT_FALSE(Value(Call(ion, "ISockIon", "get_IonOscRecoverMode")).toBool());
  // Status words and time stamps come back as 16-bit in/out values.
  const QDBusMessage status =
      Call(ion, "ISockIon", "IonMonitStatus", QVariantList(3, QVariant::fromValue(qint16(0))));
  EXPECT_EQ(status.arguments().size(), 3) << status.errorMessage().toStdString();
  const QDBusMessage start =
      Call(ion, "ISockIon", "IonStartTime", QVariantList(6, QVariant::fromValue(qint16(0))));
  EXPECT_EQ(start.arguments().size(), 6) << start.errorMessage().toStdString();

  // With the event flag set, each ion report the monitor brings reaches this object's sink.
  IonEvents events;
  ASSERT_TRUE(QDBusConnection::sessionBus().connect(name_, ion, "ProjectTarvel.ISockIonEvents",
                                                    "OnMyEvent", &events, SLOT(onEvent(int))));
  Value(Call(ion, "ProjectTarvel.ConnectionPoint", "Advise"));
  Value(Call(ion, "ISockIon", "put_UseEventFlag", {true}));
  Value(Call(ion, "ISockIon", "put_IonStartMonitor", {true}));
  ASSERT_TRUE(WaitUntil([&] { return events.events.size() >= 2; }, 5000));
  Value(Call(ion, "ISockIon", "put_IonStartMonitor", {false}));
  EXPECT_GT(events.events[1], events.events[0]) << "the report counter";
  const QDBusMessage cycle = Call(ion, "ISockIon", "IonCycleData",
                                  QVariantList{qint32(0)} + QVariantList(7, QVariant(0.0)));
  ASSERT_EQ(cycle.arguments().size(), 8) << cycle.errorMessage().toStdString();
  EXPECT_GE(cycle.arguments()[0].toInt(), events.events[1]);

  // Dispatch id 19 (slot 23) is UseEventFlag, 18 (slot 24) IonStandbyMode: by id, the standby
  // command goes out and the event flag changes nothing at the controller.
  EXPECT_EQ(Value(Call(ion, "ProjectTarvel.Dispatch", "GetIDsOfNames", {"IonStandbyMode"})).toInt(),
            18);
  before = Frames(sim, 6, 15, 1).size();
  Value(Call(ion, "ProjectTarvel.Dispatch", "Invoke",
             {qint32(19), "put", QVariantList{QVariant::fromValue(QDBusVariant(true))}}));
  Value(Call(ion, "ProjectTarvel.Dispatch", "Invoke",
             {qint32(18), "put", QVariantList{QVariant::fromValue(QDBusVariant(true))}}));
  f = Next(sim, 6, 15, 1, before);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), 16);
  EXPECT_EQ(RealAt(*f, 8), 1.0);
  Value(Call(ion, "ISockIon", "IonStandbyData", {30.0, 0.6, 1.0, 2.0}));
  f = Next(sim, 6, 15, 1, before + 1);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), 40);
}

}  // namespace
}  // namespace tarvel::automation

#include "scan_optics_ion_dbus_test.moc"
