// The simulated library: its configuration (what a scenario describes) and
// the state that changes while the tool works on it. The protocol engine asks
// the library for a Reply to every command; the library never touches the line.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/Faults.h"
#include "sim/Message.h"
#include "sim/SimBytes.h"

namespace q470sim {

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

/// Media of frames, slots and cartridges.
enum : uint8_t { kMediaLto = 1, kMediaVex = 3 };

struct DriveConfig {
  int position = 1;           ///< 1..12 in its frame
  bool present = true;        ///< false together with ghost: only a stale record
  bool ghost = false;         ///< a drive record without a drive (cleared by ClearSFrameDriveData)
  uint8_t type = 1;           ///< device type: 1 LTO drive, 3 Q811 drive
  uint16_t subtype = 5;       ///< generation
  std::string serial;         ///< up to 12 characters
  std::string inquiry;        ///< 16 characters (padded with blanks)
  std::string code;           ///< drive code level, 4 characters
  uint8_t interface = 2;      ///< host attachment: 0 LVD, 1 HVD, 2 FC
  uint8_t sled = 1;           ///< 0 tray, 1 canister
  std::string dcc;            ///< DCC code version, 6 characters; empty: none
  bool control_path = false;  ///< also reachable as control port (position - 1)
  uint32_t dump_size = 98304;
};

struct FrameConfig {
  std::string model;          ///< three characters: K/R/V frame, then A/B/C, then a digit
  std::string serial;         ///< seven characters
  uint8_t media = kMediaLto;
  int columns = 12;           ///< storage columns, at most 18
  int rows = 10;              ///< rows per column
  std::vector<DriveConfig> drives;
  uint8_t mcc_card_pass = 3;  ///< frame card type (3 = enhanced, with ethernet)
  bool four_door = false;     ///< a four-door I/O station (frames 2 and up)
  double cartridge_fill = 0.6;
};

struct ServiceBayConfig {
  std::string model;          ///< e.g. "SA1"
  std::string serial;
};

struct NodeConfig {
  std::string version;        ///< code level; empty: the library level
  uint8_t card_pass = 3;      ///< 1 old, 2 standard, 3 enhanced
  std::string vpd_identifier, vpd_part, vpd_serial, vpd_csp;
  bool cf_card = true;
  std::vector<uint8_t> gripper;  ///< this card's two NVRAM gripper bytes (empty: the library's)
};

struct ShuttleCarConfig {
  uint8_t node = 0x22;        ///< 0x22..0x2F or 0x60; 0xFF = the car cabled to this port
  bool connected = true;
  bool ready = true;
  std::string version = "S210";
  uint8_t power = 1;
};

struct SettingsConfig {
  uint8_t serial_number_length = 7;
  uint8_t calib_offset_mode = 1;
  uint8_t nma_detection = 0;
  uint8_t accessor_gain = 0;
  uint8_t hd_single_deep_offset = 0;
  uint8_t volser10 = 0;
  uint8_t kirt = 0;
  uint8_t inventory_checksum = 0;
  uint8_t inventory_autocorrect = 1;
  uint8_t jiggle = 1;
};

struct CallHomeConfig {
  std::string account, user_id, password, auth_method;
  std::string primary_phone, secondary_phone, contact_phone, offshift_phone;
  std::string customer_name;
  std::array<uint8_t, 4> primary_ip{}, secondary_ip{};
  uint8_t flags = 0;          ///< bit 0 call home, 1 call in, 2 WTI switch, 3 heartbeat disabled, 4 master console
  std::array<uint8_t, 2> switch_port{};
  uint32_t threshold_timeout_ms = 900000;
  uint32_t heartbeat_interval_ms = 604800000;
  std::array<uint8_t, 8> console_host{};   ///< master console IP, then subnet mask
  std::string console_host_name;
  std::array<uint8_t, 4> console_library_ip{};
  uint8_t console_frame = 1;
  uint8_t console_port = 1;
};

struct TimingConfig {
  int answer_timeout_ms = 2000;  ///< resend a packet the tool did not answer within this
  int max_resends = 5;           ///< then give the reply up
  int restart_ms = 0;            ///< silence after a flash program or node reset of the port's card
  int reset_ms = 0;              ///< silence after PRIM_RESET
  int reply_delay_ms = 0;        ///< think time before every answer
  int backup_delay_ms = 0;       ///< time taken to prepare an NVRAM backup before answering its request
  int stream_chunk = 253;        ///< data bytes per stream packet, 1..253
  int memory_read_split = 0;     ///< >0: memory reads longer than this come in two packets
};

struct LibraryConfig {
  uint64_t seed = 1;
  std::string name = "Q470 SIMULATED LIBRARY";
  std::string machine_type = "Q470";
  std::string serial = "7854321";
  std::string opc_serial;       ///< the operator panel's copy; empty: same as serial
  std::string firmware_level = "A120";
  uint8_t port_node = 0x31;     ///< the card at the other end of the port (node 0)
  uint8_t connected_mcc = 0x41;
  int accessors = 1;
  uint64_t wwnn = 0x5005076300AB1200ull;
  uint8_t gripper_type = 1;     ///< 1 LTO grippers, 3 universal grippers
  int32_t hand_to_eye_x = 120, hand_to_eye_y = -45;
  bool online = true;
  std::string io_station = "large";  ///< "none", "small" or "large" (frame 1)
  uint8_t io_media = kMediaLto;
  int calibration_delta = 1270; ///< high-density frame calibration difference
  // The diagnostic cartridges in the first slot of the first frame of their media.
  bool lto_diagnostic = true;
  bool vex_diagnostic = true;
  std::vector<FrameConfig> frames;
  std::vector<ServiceBayConfig> service_bays;
  std::map<uint8_t, NodeConfig> nodes;  ///< overrides per node address
  std::vector<ShuttleCarConfig> shuttle_cars;
  SettingsConfig settings;
  CallHomeConfig call_home;
  std::map<uint8_t, uint32_t> log_sizes;                ///< bytes per log type
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> node_log_sizes;  ///< (node, type)
  uint32_t nvram_size = 0x100000;
  bool backup_compress = true;
  int es_sections = 4;
  uint32_t es_section_size = 8192;
  std::string clock = "2024-03-14T09:26:53";
  TimingConfig timing;
};

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

/// A node card with its memory. NVRAM is shared copy-on-write between cards
/// until one of them is written.
struct NodeCard {
  uint8_t address = 0;
  std::string version;
  uint8_t card_pass = 3;
  Bytes vpd;                  ///< the VPD image ReadNodeCardVPD returns
  Bytes vpd_staging;          ///< chunks received, programmed by 0x57
  bool cf_card = true;
  std::shared_ptr<Bytes> nvram;
  std::map<uint32_t, Bytes> pages;  ///< 256-byte pages of memory outside NVRAM
  std::map<uint8_t, bool> cleared;  ///< log types cleared since start
  std::map<uint8_t, bool> masks;    ///< event-log mask selectors switched on
  bool event_half_b = false;        ///< the next split event log request gets half B
  uint8_t thread_mode = 0;
  uint8_t interrupt_mode = 0;
};

/// One element (storage slot, I/O slot or drive) of the library.
struct Element {
  enum Kind : uint8_t { kStorage, kIo, kDrive } kind = kStorage;
  uint8_t frame = 0, column = 0, row = 0;
  uint8_t media = kMediaLto;
  bool offline = false;
  std::string volser;         ///< the cartridge in it; empty: empty element
};

/// Where a long upload from the tool goes when its complete packet arrives.
struct Upload {
  enum Kind { kNone, kLibCode, kDriveCode, kShuttleCode, kNodeVpd, kNvram } kind = kNone;
  uint8_t a = 0, b = 0;       ///< node / frame+position / car
  Bytes data;
};

/// The whole library. Used only by the serving thread.
class Library {
 public:
  /// Builds the library; of the faults it keeps those of its own state (busy backups).
  explicit Library(LibraryConfig cfg, const Faults& faults = Faults{});

  /// The answer to one command packet from the tool (not a primitive).
  Reply OnCommand(const Bytes& data);
  /// The answer to PRIM_RESET: the port's card restarts.
  void OnPortReset();
  /// The tool went away: forget half-done uploads and multi-message requests.
  void OnDisconnect();
  /// PRIM_ABORT outside a reply: the tool ends its upload. A half-done
  /// upload, and a library image complete but not yet programmed, are
  /// dropped; true when there was one.
  bool OnAbort();

  // --- what tests and the engine read ------------------------------------
  const LibraryConfig& config() const { return cfg_; }
  LibraryConfig& config() { return cfg_; }
  /// Active node card addresses in the order GetActiveNode lists them.
  std::vector<uint8_t> ActiveNodes() const;
  bool IsActive(uint8_t node) const;
  NodeCard* Node(uint8_t address);
  const NodeCard* Node(uint8_t address) const;
  /// The node whose memory a memory command for `address` reaches (node 0
  /// and the library-level addresses map to real cards); null when none.
  NodeCard* MemoryNode(uint8_t address);
  /// Reads memory; false when the range is not there.
  bool ReadMemory(uint8_t node, uint32_t addr, uint32_t len, Bytes* out);
  /// Writes memory (broadcast addresses reach every card of their group).
  bool WriteMemory(uint8_t node, uint32_t addr, const uint8_t* p, uint32_t len);
  /// The NVRAM image of a card (the library's image for 0xFD).
  const Bytes& Nvram(uint8_t node);
  /// The image as built from the configuration.
  const Bytes& BuiltNvram() const { return *image_; }
  /// Drive of a frame position; null when none.
  const DriveConfig* FindDrive(int frame, int position) const;
  /// Whether a drive's flash dump has been purged (0x189) since start.
  bool FlashDumpPurged(int frame, int position) const { return purged_.count({frame, position}) != 0; }
  bool Locked() const { return io_locked_; }
  const std::string& PanelScreen() const { return panel_screen_; }
  std::map<uint16_t, Element>& Elements() { return elements_; }
  const std::map<uint16_t, Element>& Elements() const { return elements_; }
  /// Capacity on demand of a frame (from 1), as last set.
  bool CoD(int frame) const {
    auto it = cod_.find(frame);
    return it != cod_.end() && it->second;
  }
  /// First storage element of each frame's columns (frame k at [k-1]).
  const std::vector<std::vector<uint16_t>>& ColumnFirst() const { return column_first_; }
  /// Element address of drive `position` in frame `frame`.
  static uint16_t DriveElement(int frame, int position) {
    return static_cast<uint16_t>(0x0100 + (frame - 1) * 12 + (position - 1));
  }
  /// The log a node hands out for a log type (built on first use, then kept
  /// until cleared); empty with ok=false when the node has no such log.
  Bytes Log(uint8_t node, uint8_t type, bool* ok);
  /// A shuttle car's log; ok=false when the car or type is unknown.
  Bytes ShuttleLog(uint8_t car_node, uint8_t type, bool* ok);
  /// The NVRAM backup file the node would hand out now (log type 9).
  Bytes BackupFile(uint8_t node);
  /// Level of the library firmware (port card's version).
  std::string FirmwareLevel() const;
  /// Seconds since 1970 of the library's clock now.
  int64_t ClockNow() const;
  /// The library clock when the simulator started (logs are dated before it).
  int64_t ClockBase() const { return started_; }
  /// Bytes of a log asked for by the scenario (0: the type's default).
  uint32_t LogSize(uint8_t node, uint8_t type) const;
  /// Installed frames including drives (current state).
  std::vector<FrameConfig>& Frames() { return cfg_.frames; }
  ShuttleCarConfig* Car(uint8_t node);
  /// Applies a restored NVRAM image to the accessors and the panel card.
  void RestoreNvram(const Bytes& image);
  /// The last upload the complete packet closed (code images, NVRAM
  /// restores), whatever the library made of it; kind kNone before the first.
  const Upload& LastUpload() const { return last_upload_; }
  /// The upload whose complete packet has not come yet (kind kNone when none).
  const Upload& PendingUpload() const { return upload_; }
  /// The level of a library image received whole, waiting for the program
  /// command ("" when none).
  const std::string& StagedLevel() const { return staged_level_; }
  /// Message handling for one message of a (possibly multi-message) request.
  Reply OnMessage(const Message& m, const Bytes& raw);

 private:
  friend struct LibraryAccess;
  void BuildNodes();
  void BuildElements();
  Reply OnLibraryMessage(const Message& m);
  Reply OnNodeMessage(const Message& m, NodeCard& card);
  Reply OnFrameMessage(const Message& m, int frame);
  Reply OnAccessorMessage(const Message& m, int accessor);
  Reply OnPanelMessage(const Message& m);
  Reply OnShuttleMessage(const Message& m, ShuttleCarConfig& car);
  Reply OnMediumChanger(const Message& m);
  Reply OnComplete();
  bool Append(Upload::Kind kind, uint8_t a, uint8_t b, const uint8_t* p, size_t n);
  static constexpr size_t kMaxUpload = 256u << 20;
  Reply ProgramFlash(uint8_t node);
  Reply Scsi(const Bytes& cdb);
  Message ReplyTo(const Message& req, uint16_t command) const;
  std::vector<Message> TextReply(const Message& req, uint16_t command, const std::string& text, size_t limit) const;
  bool Collect(const Message& m, Bytes* joined);
  DriveConfig* Drive(int frame, int position);

  LibraryConfig cfg_;
  bool busy_backup_ = false;
  std::vector<uint8_t> flash_fails_;  // cards that keep their level when flash is programmed
  std::map<uint8_t, NodeCard> nodes_;
  std::shared_ptr<Bytes> image_;  // the library's NVRAM image as built
  std::map<uint16_t, Element> elements_;
  std::vector<std::vector<uint16_t>> column_first_;
  std::map<std::pair<uint8_t, uint8_t>, Bytes> logs_;
  std::map<std::pair<uint8_t, uint8_t>, Bytes> car_logs_;
  std::map<uint32_t, Bytes> pending_text_;  // multi-message requests by command
  Upload upload_;
  Upload last_upload_;
  std::string panel_screen_ = "0010";
  uint8_t panel_selection_ = 0;
  bool io_locked_ = false;
  int32_t xy_[2][2] = {{1000, 2000}, {1000, 2000}};
  std::map<uint32_t, std::array<uint32_t, 4>> fiducials_;
  std::array<std::array<uint32_t, 5>, 3> cal_offsets_[2]{};
  uint8_t drive_update_option_ = 0;
  std::string staged_level_;   // library code received, waiting for the program command
  uint8_t staged_node_ = 0xFF;
  std::map<int, bool> cod_;    // capacity on demand per frame
  std::map<std::pair<int, int>, bool> purged_;  // drive flash dumps purged
  std::map<std::pair<uint8_t, uint8_t>, bool> car_cleared_;
  int64_t started_ = 0;
  std::chrono::steady_clock::time_point startup_;
};

/// Builds the NVRAM image that matches the library's configuration and
/// elements (called while the library is built).
Bytes BuildNvramImage(const Library& lib);

}  // namespace q470sim
