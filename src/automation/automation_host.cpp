/*
 * Starts the automation server for the composition root. Prepare runs first, before the hub
 * exists; Start then builds the server on the named bus kind or on a connection the caller made.
 */
#include "automation/automation_host.h"

#include <QCoreApplication>
#include <QDBusError>

#include <cstdlib>
#include <filesystem>

namespace tarvel::automation {

TAutomationHost::TAutomationHost(TStartMode mode, const TAutomationPorts& ports,
                                 const link::TLinkDiagnostics& diagnostics, Log log)
    : mode_(mode), ports_(ports), diagnostics_(diagnostics), log_(std::move(log)) {}

void TAutomationHost::Prepare(TStartMode mode, const Log& log) {
  // Only a kAutomation start launched by D-Bus activation (DBUS_STARTER_ADDRESS set) changes into
  // the registered folder. A failed change is logged, and the start goes on in the current folder.
  if (mode == TStartMode::kAutomation && std::getenv("DBUS_STARTER_ADDRESS")) {
    if (auto dir = TRegistration::RegisteredWorkDir()) {
      std::error_code ec;
      std::filesystem::current_path(*dir, ec);
      if (ec) log("automation: cannot enter the registered folder " + *dir + ": " + ec.message());
    }
  }
  // This runs on every Prepare call and records the current folder, which is the registered one
  // when the change above succeeded.
  const base::Status s =
      TRegistration::Write(TRegistration::ProgramPath(), std::filesystem::current_path().string());
  if (!s.ok()) log("automation: registration not written: " + s.message());
}

base::Status TAutomationHost::Start(TBusKind kind, const QString& serviceName) {
  const bool system = kind == TBusKind::kSystem;
  QDBusConnection bus = system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    const std::string why = "no connection to the " + std::string(system ? "system" : "session") +
                            " bus: " + bus.lastError().message().toStdString();
    log_("automation: " + why);
    // Client notification (window messages, notification flags, counts) still runs without a
    // bus; only the objects cannot be reached.
    server_ = std::make_unique<TAutomationServer>(ports_, diagnostics_, std::move(bus));
    return base::Status::Unavailable(why);
  }
  return Start(std::move(bus), serviceName);
}

base::Status TAutomationHost::Start(QDBusConnection bus, const QString& serviceName) {
  server_ = std::make_unique<TAutomationServer>(ports_, diagnostics_, std::move(bus));
  // Only in kAutomation mode does the release of the last object quit the application.
  if (mode_ == TStartMode::kAutomation) {
    server_->SetEndWithLastObject(true);
    server_->OnLastObjectReleased = [this] {
      log_("automation: last object released, ending");
      QCoreApplication::quit();
    };
  }
  const base::Status s = server_->Start(serviceName);
  // The outcome is logged either way and returned unchanged.
  log_(s.ok() ? "automation: serving " + serviceName.toStdString() : "automation: " + s.message());
  return s;
}

}  // namespace tarvel::automation
