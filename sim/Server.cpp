#include "sim/Server.h"

#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

namespace q470sim {

Server::~Server() { Stop(); }

bool Server::Open(LibraryConfig cfg, Faults faults, const ServerOptions& opt, std::string* err) {
  faults_ = std::move(faults);
  if (!opt.transcript.empty()) {
    transcript_ = std::make_unique<Transcript>();
    if (!transcript_->Open(opt.transcript)) {
      *err = "cannot create transcript " + opt.transcript + ": " + std::strerror(errno);
      return false;
    }
  }
  transport_ = opt.device.empty() ? CreatePty(opt.link, waker_, err) : OpenDevice(opt.device, opt.baud, waker_, err);
  if (!transport_) return false;
  lib_ = std::make_unique<Library>(std::move(cfg), faults_);
  // A real device is paced by its own UART; only the pty needs pacing.
  link_ = std::make_unique<Link>(*transport_, waker_, transcript_.get(), faults_, opt.device.empty() ? opt.baud : 0);
  engine_ = std::make_unique<Engine>(*lib_, *link_, faults_, mu_);
  if (transcript_) transcript_->Comment("serving " + transport_->Name());
  return true;
}

void Server::Run() {
  // Pacing sleeps to the byte time of the line; the kernel's default timer
  // slack (50 us) would add to every packet of a paced stream.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  if (engine_) engine_->Run();
}

void Server::Start() {
  thread_ = std::thread([this] { Run(); });
}

void Server::Stop() {
  waker_.Signal();
  if (thread_.joinable()) thread_.join();
}

}  // namespace q470sim
