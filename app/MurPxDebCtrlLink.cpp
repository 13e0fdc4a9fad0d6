#include "app/MurPxLink.h"

// Stand-in until the debug control manager is part of the build: the port
// never opens, and the tool says so in its usual box.
namespace {

class CMurPxNoLink final : public CMurPxLink {
 public:
  void SetLogger(CTovLogger*) override {}
  void SetTimeouts(uint32_t c, uint32_t r, uint32_t g) override { c_ = c; r_ = r; g_ = g; }
  void GetTimeouts(uint32_t* c, uint32_t* r, uint32_t* g) override { *c = c_; *r = r_; *g = g_; }
  void SetNotifyWindow(plat::NotifyWindow, uint32_t) override {}
  void GetPortSettings(std::string* name, plat::Dcb* dcb) override { *name = name_; *dcb = dcb_; }
  void SetPortSettings(const std::string& name, const plat::Dcb& dcb) override { name_ = name; dcb_ = dcb; }
  TovResult OpenPort() override { return tov::kPortNotOpen; }
  TovResult ClosePort() override { return 0; }
  bool IsPortOpen() override { return false; }
  void ClearReceiveBuffer() override {}
  TovResult CreateSession() override { return tov::kPortNotOpen; }
  int GetSessionCount() override { return 0; }
  void CloseAllSessions() override {}
  std::unique_ptr<CMurPxSession> SessionFromParam(intptr_t) override { return nullptr; }

 private:
  uint32_t c_ = 0, r_ = 0, g_ = 0;
  std::string name_;
  plat::Dcb dcb_;
};

}  // namespace

std::unique_ptr<CMurPxLink> MakeDebCtrlLink() { return std::make_unique<CMurPxNoLink>(); }
