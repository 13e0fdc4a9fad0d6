/*
 * Builds a LibraryConfig and Faults from JSON scenario text: the user's text is patched onto the
 * built-in default, then the merged tree is walked section by section. Obj wraps each JSON object
 * and records every key it is asked about. Its Finish rejects any key that was never asked for, so
 * each section must query all its keys before calling Finish. Parse drives the walk, hands nested
 * parts to ParseFrame, ParseDrive, ParseFaults and ParseCommandList, and ends with checks across
 * sections. Every problem is thrown as std::runtime_error with a dotted path such as
 * "frames[0].drives[1].position", and LoadScenario turns that into a false return with the
 * message.
 */
#include "sim/Scenario.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace q470sim {

namespace {

using nlohmann::json;

/// "base[i]" (kept out of string operator chains that some compilers warn about).
std::string Indexed(const std::string& base, size_t i) {
  // Builds the path of a list element, e.g. base "frames" and i 2 give "frames[2]".
  std::string s = base;
  s += '[';
  s += std::to_string(i);
  s += ']';
  return s;
}

// The default scenario is compiled in from an included text, so DefaultScenarioText never reads it
// from disk.
const char kDefaultText[] =
#include "sim/DefaultScenario.inc"
    ;

/// Reads one JSON object and remembers which keys were used, so that the
/// unknown ones can be reported with their path.
class Obj {
 public:
  // Keeps a reference to j, so the JSON must outlive the Obj; a value that is not an object fails
  // at once with its path.
  Obj(const json& j, std::string path) : j_(j), path_(std::move(path)) {
    if (!j_.is_object()) throw std::runtime_error(path_ + ": expected an object");
  }
  // Marks the key as used even when it is absent, which is what lets Finish accept optional keys;
  // a null value counts as absent, so the field keeps whatever value it already has.
  bool Has(const char* key) {
    used_.insert(key);
    return j_.contains(key) && !j_.at(key).is_null();
  }
  const json& At(const char* key) { return j_.at(key); }
  std::string Path(const char* key) const { return path_ + "." + key; }
  // Throws on the first key of this object that no Has call named, in the json object's own
  // iteration order.
  void Finish() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!used_.count(it.key())) throw std::runtime_error(path_ + "." + it.key() + ": unknown key");
  }

  // The range is tested in double before the cast, so the limits apply to the value as written:
  // position 13 against [1, 12] fails with "out of range". A fraction passes the test and is
  // truncated by the cast, so 2.7 becomes 2.
  template <class T>
  void Get(const char* key, T* out, T lo, T hi) {
    if (!Has(key)) return;
    const json& v = At(key);
    if (!v.is_number()) throw std::runtime_error(Path(key) + ": expected a number");
    const double d = v.get<double>();
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
      throw std::runtime_error(Path(key) + ": out of range");
    *out = static_cast<T>(v.get<double>());
  }
  void Get(const char* key, bool* out) {
    if (!Has(key)) return;
    if (!At(key).is_boolean()) throw std::runtime_error(Path(key) + ": expected true or false");
    *out = At(key).get<bool>();
  }
  // The limit is tested after assignment, but a value that is too long makes the whole load fail
  // anyway.
  void Get(const char* key, std::string* out, size_t max_len = 1024) {
    if (!Has(key)) return;
    if (!At(key).is_string()) throw std::runtime_error(Path(key) + ": expected text");
    *out = At(key).get<std::string>();
    if (out->size() > max_len)
      throw std::runtime_error(Path(key) + ": longer than " + std::to_string(max_len) + " characters");
  }
  /// A byte given as a number or as text ("0x31").
  void Node(const char* key, uint8_t* out) {
    if (!Has(key)) return;
    *out = ParseByte(At(key), Path(key));
  }
  void Ip(const char* key, std::array<uint8_t, 4>* out) {
    std::string s;
    Get(key, &s);
    if (!Has(key)) return;
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
      throw std::runtime_error(Path(key) + ": expected an IPv4 address a.b.c.d");
    *out = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
  }
  // Only the exact, case-sensitive texts "LTO" and "VEX" are accepted; an absent key leaves out
  // unchanged.
  void Media(const char* key, uint8_t* out) {
    std::string s;
    Get(key, &s);
    if (!Has(key)) return;
    if (s == "LTO") *out = kMediaLto;
    else if (s == "VEX") *out = kMediaVex;
    else throw std::runtime_error(Path(key) + ": expected \"LTO\" or \"VEX\"");
  }

  // Accepts a JSON integer, or text in any form strtoul reads with base 0, so "0x31", "49" and
  // "061" all give 0x31. Empty text, text with anything after the number, and any value above 0xFF
  // are rejected. It is static so that map keys and list items can be parsed without an Obj.
  static uint8_t ParseByte(const json& v, const std::string& path) {
    unsigned long n = 0;
    if (v.is_number_unsigned() || v.is_number_integer()) {
      n = v.get<unsigned long>();
    } else if (v.is_string()) {
      const std::string s = v.get<std::string>();
      char* end = nullptr;
      n = std::strtoul(s.c_str(), &end, 0);
      if (s.empty() || *end) throw std::runtime_error(path + ": expected a number like 0x31");
    } else {
      throw std::runtime_error(path + ": expected a number like 0x31");
    }
    if (n > 0xFF) throw std::runtime_error(path + ": above 0xFF");
    return static_cast<uint8_t>(n);
  }

 private:
  const json& j_;
  std::string path_;
  std::set<std::string> used_;
};

// Sets only the fields the object names; the rest keep the values d already holds, which are
// DriveConfig's defaults because ParseFrame passes a fresh one.
void ParseDrive(const json& j, const std::string& path, DriveConfig* d) {
  Obj o(j, path);
  o.Get("position", &d->position, 1, 12);
  o.Get("present", &d->present);
  o.Get("ghost", &d->ghost);
  o.Get<uint8_t>("type", &d->type, 0, 255);
  o.Get<uint16_t>("subtype", &d->subtype, 0, 0xFFFF);
  o.Get("serial", &d->serial, 12);
  o.Get("inquiry", &d->inquiry, 16);
  o.Get("code", &d->code, 4);
  std::string s;
  o.Get("interface", &s);
  // Get leaves s untouched when the key is absent, so the mapping runs only for a given key: LVD,
  // HVD and FC become 0, 1 and 2.
  if (o.Has("interface")) {
    if (s == "LVD") d->interface = 0;
    else if (s == "HVD") d->interface = 1;
    else if (s == "FC") d->interface = 2;
    else throw std::runtime_error(o.Path("interface") + ": expected \"LVD\", \"HVD\" or \"FC\"");
  }
  s.clear();
  o.Get("sled", &s);
  if (o.Has("sled")) {
    if (s == "tray") d->sled = 0;
    else if (s == "canister") d->sled = 1;
    else throw std::runtime_error(o.Path("sled") + ": expected \"tray\" or \"canister\"");
  }
  o.Get("dcc", &d->dcc, 6);
  o.Get("control_path", &d->control_path);
  // Limits the size to between 64 bytes and 64 MiB (64u << 20 = 67108864).
  o.Get<uint32_t>("dump_size", &d->dump_size, 64, 64u << 20);
  o.Finish();
}

void ParseFrame(const json& j, const std::string& path, FrameConfig* f) {
  Obj o(j, path);
  o.Get("model", &f->model, 3);
  o.Get("serial", &f->serial, 7);
  o.Media("media", &f->media);
  o.Get("columns", &f->columns, 1, 18);
  o.Get("rows", &f->rows, 1, 60);
  o.Get<uint8_t>("mcc_card_pass", &f->mcc_card_pass, 1, 3);
  o.Get("four_door", &f->four_door);
  o.Get("cartridge_fill", &f->cartridge_fill, 0.0, 1.0);
  // Because merge_patch replaces arrays, a drives list here replaces the default's list as a
  // whole.
  if (o.Has("drives")) {
    const json& a = o.At("drives");
    if (!a.is_array()) throw std::runtime_error(o.Path("drives") + ": expected a list");
    std::set<int> seen;
    for (size_t i = 0; i < a.size(); ++i) {
      DriveConfig d;
      ParseDrive(a[i], Indexed(o.Path("drives"), i), &d);
      // Positions must differ within a frame. A drive that omits position keeps DriveConfig's
      // default, so two such drives are reported as the same position twice.
      if (!seen.insert(d.position).second)
        throw std::runtime_error(o.Path("drives") + ": position " + std::to_string(d.position) + " twice");
      f->drives.push_back(d);
    }
  }
  // Checked after the keys are read, so the check also covers a model that came from the default.
  if (f->model.size() != 3) throw std::runtime_error(o.Path("model") + ": three characters, like \"KB1\"");
  o.Finish();
}

// Each item is either a selector string or an object with match plus optional times and after. The
// error text of CommandMatch::Parse is prefixed with the item's path.
void ParseCommandList(const json& j, const std::string& path, std::vector<CommandMatch>* out) {
  if (!j.is_array()) throw std::runtime_error(path + ": expected a list of command selectors");
  for (size_t i = 0; i < j.size(); ++i) {
    CommandMatch m;
    std::string err;
    const std::string where = Indexed(path, i);
    if (j[i].is_string()) {
      if (!CommandMatch::Parse(j[i].get<std::string>(), &m, &err)) throw std::runtime_error(where + ": " + err);
    } else {
      Obj o(j[i], where);
      std::string text;
      o.Get("match", &text);
      if (!CommandMatch::Parse(text, &m, &err)) throw std::runtime_error(where + ": " + err);
      o.Get("times", &m.times, 0u, 1000000u);
      o.Get("after", &m.after, 0u, 100000000u);
      o.Finish();
    }
    out->push_back(m);
  }
}

// f->seed already holds the scenario seed copied by Parse, so a faults.seed given here overrides
// it for the faults alone.
void ParseFaults(const json& j, Faults* f) {
  Obj o(j, "faults");
  o.Get<uint64_t>("seed", &f->seed, 0, 1ull << 53);
  o.Get("garbage_every", &f->garbage_every, 0u, 1000000u);
  o.Get("garbage_chance", &f->garbage_chance, 0.0, 1.0);
  o.Get("garbage_max", &f->garbage_max, 1u, 256u);
  o.Get("garbage_stx", &f->garbage_stx);
  o.Get("bad_bcc_every", &f->bad_bcc_every, 0u, 1000000u);
  o.Get("bad_bcc_chance", &f->bad_bcc_chance, 0.0, 1.0);
  o.Get("drop_every", &f->drop_every, 0u, 1000000u);
  o.Get("drop_chance", &f->drop_chance, 0.0, 1.0);
  o.Get("data_only", &f->data_only);
  o.Get("tool_garble_every", &f->tool_garble_every, 0u, 1000000u);
  o.Get("tool_garble_chance", &f->tool_garble_chance, 0.0, 1.0);
  o.Get("tool_drop_every", &f->tool_drop_every, 0u, 1000000u);
  o.Get("tool_drop_chance", &f->tool_drop_chance, 0.0, 1.0);
  o.Get("tool_delay_every", &f->tool_delay_every, 0u, 1000000u);
  o.Get("tool_delay_chance", &f->tool_delay_chance, 0.0, 1.0);
  o.Get("tool_delay_ms", &f->tool_delay_ms, 1u, 600000u);
  o.Get("ack_garble_every", &f->ack_garble_every, 0u, 1000000u);
  o.Get("ack_garble_chance", &f->ack_garble_chance, 0.0, 1.0);
  o.Get("ack_drop_every", &f->ack_drop_every, 0u, 1000000u);
  o.Get("ack_drop_chance", &f->ack_drop_chance, 0.0, 1.0);
  if (o.Has("ack_garble")) ParseCommandList(o.At("ack_garble"), o.Path("ack_garble"), &f->ack_garble);
  if (o.Has("ack_drop")) ParseCommandList(o.At("ack_drop"), o.Path("ack_drop"), &f->ack_drop);
  if (o.Has("no_answer")) ParseCommandList(o.At("no_answer"), o.Path("no_answer"), &f->no_answer);
  if (o.Has("command_error")) ParseCommandList(o.At("command_error"), o.Path("command_error"), &f->command_error);
  if (o.Has("wrong_node")) ParseCommandList(o.At("wrong_node"), o.Path("wrong_node"), &f->wrong_node);
  if (o.Has("short_reply")) ParseCommandList(o.At("short_reply"), o.Path("short_reply"), &f->short_reply);
  if (o.Has("refuse")) {
    const json& a = o.At("refuse");
    if (!a.is_array()) throw std::runtime_error("faults.refuse: expected a list");
    for (size_t i = 0; i < a.size(); ++i) {
      const std::string where = Indexed("faults.refuse", i);
      Obj r(a[i], where);
      RefuseRule rule;
      std::string text, err;
      r.Get("match", &text);
      if (!CommandMatch::Parse(text, &rule.match, &err)) throw std::runtime_error(where + ": " + err);
      r.Get("times", &rule.match.times, 0u, 1000000u);
      r.Get("after", &rule.match.after, 0u, 100000000u);
      if (r.Has("primitive")) rule.primitive = Obj::ParseByte(r.At("primitive"), where + ".primitive");
      // This runs whether or not primitive was given, so a rule without it passes only if
      // RefuseRule's default primitive is one of the three values.
      if (rule.primitive != 0x05 && rule.primitive != 0x0A && rule.primitive != 0x0F)
        throw std::runtime_error(where + ".primitive: a refusal is 0x05, 0x0A or 0x0F");
      r.Finish();
      f->refuse.push_back(rule);
    }
  }
  o.Get("busy_backup", &f->busy_backup);
  o.Get("cut_stream_after", &f->cut_stream_after, 0u, 100000000u);
  // The addresses take ParseByte form; duplicates are kept as given.
  if (o.Has("flash_fails")) {
    const json& a = o.At("flash_fails");
    if (!a.is_array()) throw std::runtime_error("faults.flash_fails: expected a list of node addresses");
    for (size_t i = 0; i < a.size(); ++i)
      f->flash_fails.push_back(Obj::ParseByte(a[i], Indexed("faults.flash_fails", i)));
  }
  o.Finish();
}

void Parse(const json& root, LibraryConfig* cfg, Faults* faults) {
  Obj top(root, "scenario");
  top.Get<uint64_t>("seed", &cfg->seed, 0, 1ull << 53);
  // Copied before ParseFaults runs, so faults.seed can still override it.
  faults->seed = cfg->seed;
  top.Get("clock", &cfg->clock);
  if (top.Has("library")) {
    Obj o(top.At("library"), "library");
    o.Get("name", &cfg->name, 30);
    o.Get("machine_type", &cfg->machine_type, 4);
    o.Get("serial", &cfg->serial, 10);
    o.Get("opc_serial", &cfg->opc_serial, 10);
    o.Get("firmware_level", &cfg->firmware_level, 4);
    // Like io_station below, this is checked whether or not the key was given, so the merged value
    // must always satisfy it.
    if (cfg->firmware_level.size() != 4) throw std::runtime_error("library.firmware_level: four characters");
    o.Node("port_node", &cfg->port_node);
    o.Node("connected_mcc", &cfg->connected_mcc);
    o.Get("accessors", &cfg->accessors, 1, 2);
    std::string wwnn;
    o.Get("wwnn", &wwnn, 16);
    // Read as hexadecimal by strtoull, at most 16 characters by Get's limit; empty text or any
    // character that is not hex is rejected.
    if (o.Has("wwnn")) {
      char* end = nullptr;
      cfg->wwnn = std::strtoull(wwnn.c_str(), &end, 16);
      if (wwnn.empty() || *end) throw std::runtime_error("library.wwnn: 16 hex digits");
    }
    o.Get<uint8_t>("gripper_type", &cfg->gripper_type, 0, 255);
    // Both elements must be JSON integers; fractions and text fail the check.
    if (o.Has("hand_to_eye")) {
      const json& a = o.At("hand_to_eye");
      if (!a.is_array() || a.size() != 2 || !a[0].is_number_integer() || !a[1].is_number_integer())
        throw std::runtime_error("library.hand_to_eye: two whole numbers [x, y]");
      cfg->hand_to_eye_x = a[0].get<int32_t>();
      cfg->hand_to_eye_y = a[1].get<int32_t>();
    }
    o.Get("online", &cfg->online);
    o.Get("io_station", &cfg->io_station);
    if (cfg->io_station != "none" && cfg->io_station != "small" && cfg->io_station != "large")
      throw std::runtime_error("library.io_station: \"none\", \"small\" or \"large\"");
    o.Media("io_media", &cfg->io_media);
    o.Get("calibration_delta", &cfg->calibration_delta, -100000, 100000);
    o.Get("lto_diagnostic", &cfg->lto_diagnostic);
    o.Get("vex_diagnostic", &cfg->vex_diagnostic);
    o.Finish();
  }
  // The list must hold 1 to 16 frames, and the frames already in cfg are cleared so these replace
  // them rather than adding to them.
  if (top.Has("frames")) {
    const json& a = top.At("frames");
    if (!a.is_array() || a.empty() || a.size() > 16) throw std::runtime_error("frames: a list of 1 to 16 frames");
    cfg->frames.clear();
    for (size_t i = 0; i < a.size(); ++i) {
      FrameConfig f;
      ParseFrame(a[i], Indexed("frames", i), &f);
      cfg->frames.push_back(f);
    }
  }
  if (top.Has("service_bays")) {
    const json& a = top.At("service_bays");
    if (!a.is_array() || a.size() > 2) throw std::runtime_error("service_bays: a list of at most 2");
    cfg->service_bays.clear();
    for (size_t i = 0; i < a.size(); ++i) {
      Obj o(a[i], Indexed("service_bays", i));
      ServiceBayConfig b;
      o.Get("model", &b.model, 3);
      o.Get("serial", &b.serial, 7);
      o.Finish();
      cfg->service_bays.push_back(b);
    }
  }
  // Each key is a node address in ParseByte form. The Obj here only checks that nodes is an
  // object, and Finish is never called on it, because every key is accepted. Two spellings of one
  // address, such as "0x31" and "49", write the same entry, and the one iterated later wins.
  if (top.Has("nodes")) {
    Obj nodes(top.At("nodes"), "nodes");
    for (auto it = top.At("nodes").begin(); it != top.At("nodes").end(); ++it) {
      const std::string where = "nodes." + it.key();
      const uint8_t addr = Obj::ParseByte(json(it.key()), where);
      nodes.Has(it.key().c_str());
      Obj o(it.value(), where);
      // Each entry starts from NodeConfig's defaults, not from an earlier entry for the same
      // address.
      NodeConfig n;
      o.Get("version", &n.version, 4);
      o.Get<uint8_t>("card_pass", &n.card_pass, 1, 3);
      o.Get("vpd_identifier", &n.vpd_identifier, 40);
      o.Get("vpd_part", &n.vpd_part, 40);
      o.Get("vpd_serial", &n.vpd_serial, 40);
      o.Get("vpd_csp", &n.vpd_csp, 40);
      o.Get("cf_card", &n.cf_card);
      if (o.Has("gripper")) {
        const json& g = o.At("gripper");
        if (!g.is_array() || g.size() != 2) throw std::runtime_error(where + ".gripper: two bytes");
        n.gripper = {Obj::ParseByte(g[0], where + ".gripper"), Obj::ParseByte(g[1], where + ".gripper")};
      }
      o.Finish();
      cfg->nodes[addr] = n;
    }
  }
  if (top.Has("shuttle_cars")) {
    const json& a = top.At("shuttle_cars");
    if (!a.is_array()) throw std::runtime_error("shuttle_cars: expected a list");
    cfg->shuttle_cars.clear();
    for (size_t i = 0; i < a.size(); ++i) {
      Obj o(a[i], Indexed("shuttle_cars", i));
      ShuttleCarConfig c;
      o.Node("node", &c.node);
      // This also checks a node that was not given, so ShuttleCarConfig's default node must lie in
      // the allowed set.
      if (!(c.node == 0xFF || c.node == 0x60 || (c.node >= 0x22 && c.node <= 0x2F)))
        throw std::runtime_error(o.Path("node") + ": 0x22 to 0x2F, 0x60, or 0xFF for a car on this port");
      o.Get("connected", &c.connected);
      o.Get("ready", &c.ready);
      o.Get("version", &c.version, 4);
      o.Get<uint8_t>("power", &c.power, 0, 255);
      o.Finish();
      cfg->shuttle_cars.push_back(c);
    }
  }
  if (top.Has("settings")) {
    Obj o(top.At("settings"), "settings");
    SettingsConfig& s = cfg->settings;
    o.Get<uint8_t>("serial_number_length", &s.serial_number_length, 0, 255);
    o.Get<uint8_t>("calib_offset_mode", &s.calib_offset_mode, 0, 255);
    o.Get<uint8_t>("nma_detection", &s.nma_detection, 0, 255);
    o.Get<uint8_t>("accessor_gain", &s.accessor_gain, 0, 255);
    o.Get<uint8_t>("hd_single_deep_offset", &s.hd_single_deep_offset, 0, 255);
    o.Get<uint8_t>("volser10", &s.volser10, 0, 255);
    o.Get<uint8_t>("kirt", &s.kirt, 0, 255);
    o.Get<uint8_t>("inventory_checksum", &s.inventory_checksum, 0, 255);
    o.Get<uint8_t>("inventory_autocorrect", &s.inventory_autocorrect, 0, 255);
    o.Get<uint8_t>("jiggle", &s.jiggle, 0, 255);
    o.Finish();
  }
  if (top.Has("call_home")) {
    Obj o(top.At("call_home"), "call_home");
    CallHomeConfig& c = cfg->call_home;
    o.Get("account", &c.account, 8);
    o.Get("user_id", &c.user_id, 24);
    o.Get("password", &c.password, 16);
    o.Get("auth_method", &c.auth_method, 12);
    o.Get("primary_phone", &c.primary_phone, 20);
    o.Get("secondary_phone", &c.secondary_phone, 20);
    o.Get("contact_phone", &c.contact_phone, 20);
    o.Get("offshift_phone", &c.offshift_phone, 20);
    o.Get("customer_name", &c.customer_name, 32);
    o.Ip("primary_ip", &c.primary_ip);
    o.Ip("secondary_ip", &c.secondary_ip);
    // Each boolean key sets or clears one bit of c.flags, starting from the current bits, so an
    // absent key keeps its bit. For example, flags 0x05 with "call_in": true become 0x07, and with
    // "call_home": false they become 0x04.
    const struct {
      const char* key;
      uint8_t bit;
    } flags[] = {{"call_home", 0x01}, {"call_in", 0x02}, {"wti_switch", 0x04}, {"heartbeat_disabled", 0x08},
                 {"master_console", 0x10}};
    for (const auto& f : flags) {
      bool on = (c.flags & f.bit) != 0;
      o.Get(f.key, &on);
      c.flags = static_cast<uint8_t>(on ? c.flags | f.bit : c.flags & ~f.bit);
    }
    if (o.Has("switch_port")) {
      const json& a = o.At("switch_port");
      if (!a.is_array() || a.size() != 2) throw std::runtime_error("call_home.switch_port: two bytes");
      c.switch_port = {Obj::ParseByte(a[0], "call_home.switch_port"), Obj::ParseByte(a[1], "call_home.switch_port")};
    }
    o.Get<uint32_t>("threshold_timeout_ms", &c.threshold_timeout_ms, 0, 0xFFFFFFFFu);
    o.Get<uint32_t>("heartbeat_interval_ms", &c.heartbeat_interval_ms, 0, 0xFFFFFFFFu);
    // Temporaries, so that an absent console_ip or console_mask leaves its half of console_host
    // unchanged: the address fills bytes 0 to 3 and the mask fills bytes 4 to 7.
    std::array<uint8_t, 4> ip{}, mask{};
    o.Ip("console_ip", &ip);
    o.Ip("console_mask", &mask);
    if (o.Has("console_ip")) std::copy(ip.begin(), ip.end(), c.console_host.begin());
    if (o.Has("console_mask")) std::copy(mask.begin(), mask.end(), c.console_host.begin() + 4);
    o.Get("console_host_name", &c.console_host_name, 15);
    o.Ip("console_library_ip", &c.console_library_ip);
    o.Get<uint8_t>("console_frame", &c.console_frame, 1, 16);
    o.Get<uint8_t>("console_port", &c.console_port, 0, 2);
    o.Finish();
  }
  if (top.Has("logs")) {
    Obj o(top.At("logs"), "logs");
    // Reads an object that maps a log type (a key in ParseByte form) to a size in bytes of at most
    // 256 MiB (268435456), and hands each pair to put. Negative and fractional sizes fail the
    // unsigned test. The Obj s only checks that the value is an object.
    auto sizes = [](const json& j, const std::string& path, auto put) {
      Obj s(j, path);
      for (auto it = j.begin(); it != j.end(); ++it) {
        s.Has(it.key().c_str());
        const uint8_t type = Obj::ParseByte(json(it.key()), path + "." + it.key());
        if (!it.value().is_number_unsigned() || it.value().get<uint64_t>() > (256ull << 20))
          throw std::runtime_error(path + "." + it.key() + ": a size in bytes up to 256 MiB");
        put(type, it.value().get<uint32_t>());
      }
    };
    if (o.Has("sizes"))
      sizes(o.At("sizes"), "logs.sizes", [&](uint8_t t, uint32_t n) { cfg->log_sizes[t] = n; });
    if (o.Has("nodes")) {
      const json& nodes = o.At("nodes");
      Obj no(nodes, "logs.nodes");
      for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        no.Has(it.key().c_str());
        const uint8_t node = Obj::ParseByte(json(it.key()), "logs.nodes." + it.key());
        // Per-node sizes are stored under the pair (node, type), apart from the library-wide sizes
        // above.
        sizes(it.value(), "logs.nodes." + it.key(),
              [&](uint8_t t, uint32_t n) { cfg->node_log_sizes[{node, t}] = n; });
      }
    }
    o.Get("es_sections", &cfg->es_sections, 0, 20);
    o.Get<uint32_t>("es_section_size", &cfg->es_section_size, 28, 16u << 20);
    o.Finish();
  }
  if (top.Has("nvram")) {
    Obj o(top.At("nvram"), "nvram");
    o.Get<uint32_t>("size", &cfg->nvram_size, 0x20000, 16u << 20);
    o.Finish();
  }
  if (top.Has("backup")) {
    Obj o(top.At("backup"), "backup");
    o.Get("compress", &cfg->backup_compress);
    o.Finish();
  }
  if (top.Has("timing")) {
    Obj o(top.At("timing"), "timing");
    TimingConfig& t = cfg->timing;
    o.Get("answer_timeout_ms", &t.answer_timeout_ms, 10, 3600000);
    o.Get("max_resends", &t.max_resends, 0, 1000);
    o.Get("restart_ms", &t.restart_ms, 0, 3600000);
    o.Get("reset_ms", &t.reset_ms, 0, 3600000);
    o.Get("reply_delay_ms", &t.reply_delay_ms, 0, 3600000);
    o.Get("backup_delay_ms", &t.backup_delay_ms, 0, 3600000);
    o.Get("stream_chunk", &t.stream_chunk, 1, 253);
    o.Get("memory_read_split", &t.memory_read_split, 0, 252);
    o.Finish();
  }
  if (top.Has("faults")) ParseFaults(top.At("faults"), faults);
  // Runs after every section has been read, so any unknown top-level key is reported here.
  top.Finish();

  // Cross checks that keep the library consistent.
  std::set<uint8_t> cars;
  // Shuttle car nodes must be unique, counting cars whose node came from the default.
  for (const auto& c : cfg->shuttle_cars)
    if (!cars.insert(c.node).second) throw std::runtime_error("shuttle_cars: node listed twice");
  // port_node must be 0x21, or one of 0x31 to 0x30 + accessors, or one of 0x11 to 0x10 +
  // accessors. With 2 accessors the accepted values are 0x21, 0x31, 0x32, 0x11 and 0x12.
  if (cfg->port_node != 0x21 && (cfg->port_node < 0x31 || cfg->port_node > 0x30 + cfg->accessors) &&
      (cfg->port_node < 0x11 || cfg->port_node > 0x10 + cfg->accessors))
    throw std::runtime_error("library.port_node: an accessor, XY or the operator panel card of this library");
}

}  // namespace

// The string is built once, on the first call, and shared by every later call.
const std::string& DefaultScenarioText() {
  static const std::string text = kDefaultText;
  return text;
}

// The default is parsed again on every call. merge_patch merges objects key by key, replaces
// arrays, and removes any key the user sets to null. Empty text means the default alone.
bool LoadScenario(const std::string& text, LibraryConfig* cfg, Faults* faults, std::string* err) {
  try {
    json root = json::parse(DefaultScenarioText());
    if (!text.empty()) {
      const json user = json::parse(text);
      if (!user.is_object()) throw std::runtime_error("scenario: expected a JSON object");
      root.merge_patch(user);
    }
    *cfg = LibraryConfig{};
    *faults = Faults{};
    // Makes sure the only frames come from the merged scenario.
    cfg->frames.clear();
    Parse(root, cfg, faults);
    return true;
  } catch (const std::exception& e) {
    *err = e.what();
    return false;
  }
}

// Reads the whole file in binary mode; an empty file gives empty text and so loads the default
// alone.
bool LoadScenarioFile(const std::string& path, LibraryConfig* cfg, Faults* faults, std::string* err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot read " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return LoadScenario(ss.str(), cfg, faults, err);
}

}  // namespace q470sim
