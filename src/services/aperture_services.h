// TApertureServices: the aperture side of the optics and aperture pages, headless.
//
// On the hub's phase-3 step it starts the aperture controller's initialisation (action 6) when
// the machine is of the ORVO line, the system is not a PADO one and the aperture model knows no
// aperture number. It also gives the System page the condenser-lens voltage range of the current
// CL type, from the aperture controller's CL range table.
//
// Borrowed: the hub, the system and aperture models and the aperture controller; all must
// outlive the service. Main thread only.
#pragma once

#include <QObject>

#include <string>

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::model {
class TOrvoApertureInfo;
class TOrvoSystemInfo;
}  // namespace tarvel::model
namespace tarvel::sequencers {
class TApControl;
}

namespace tarvel::services {

class TApertureServices : public QObject {
  Q_OBJECT

 public:
  static constexpr int kInitialiseAction = 6;

  TApertureServices(hub::TSocketHub& hub, const model::TOrvoSystemInfo& system,
                    const model::TOrvoApertureInfo& aperture, sequencers::TApControl& apControl);

  // "(%4.1fkV,%4.1fkV)": the CL voltage range of the model's CL type; empty for a type the
  // table does not have.
  std::string CLTypeVoltages() const;
  static std::string CLTypeVoltagesOf(int clType);

 private:
  void Phase3Step();

  hub::TSocketHub& hub_;
  const model::TOrvoSystemInfo& system_;
  const model::TOrvoApertureInfo& aperture_;
  sequencers::TApControl& apControl_;
};

}  // namespace tarvel::services
