// Steps several workflows share.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/MurPxCommands.h"

#include "app/MurPxRequests.h"
#include "framework/TovResult.h"

class CMurPxWorkflowContext;

/// The device list of a frame for a kind: from the library configuration,
/// or read now (CMurPxJob_GetInstalledDevicesInFrame) and kept there;
/// nullopt when the read failed (its box and failure were shown).
std::optional<FrameDevices> FrameDevicesOf(CMurPxWorkflowContext& ctx, int frameIndex,
                                           tovreq::DeviceKind kind);

/// A drive-selection request for the library's frames, with the lists known
/// so far and the reader of the others (FrameDevicesOf).
SelectDrivesRequest DriveSelectionRequest(CMurPxWorkflowContext& ctx, uint8_t typeFilter,
                                          bool single);

// --- node cards ------------------------------------------------------------------

/// The one rule for an enhanced node card: a card type (CheckNodeCardPass)
/// above 2. Library log collection and "Node Card Check Type" both use it.
inline bool IsEnhancedCardType(uint8_t cardType) { return cardType > 2; }

/// What CheckNodeCardPass says of one node card.
struct NodeCardPass {
  TovResult result = 0;  ///< the job's result (a failure has had its box)
  uint8_t type = 0;      ///< the card type, valid when result is 0
  bool Known() const { return result == 0; }
  /// Known and enhanced: a card whose query failed never counts as enhanced.
  bool Enhanced() const { return Known() && IsEnhancedCardType(type); }
};
/// Runs CMurPxJob_CheckNodeCardPass for node; adds no event-list line (each
/// caller words its own).
NodeCardPass QueryNodeCardPass(CMurPxWorkflowContext& ctx, uint8_t node);

/// The library's service bays, read now with CMurPxJob_GetFramesVPD (which
/// also refreshes the frames' VPD in the library configuration); nullopt
/// when the read failed (its box and failure line were shown).
std::optional<int> ServiceBayCount(CMurPxWorkflowContext& ctx);

/// The library's model: frame 1's VPD, read with
/// CMurPxJob_GetInstalledFrameModel; nullopt when the read failed (its box
/// and failure line were shown).
std::optional<tovreq::FrameVpd> QueryLibraryModel(CMurPxWorkflowContext& ctx);

// Library log collection (LibraryLogs.cpp); a headless collector runs the
// same steps.
/// Card pass of every active node (one job each): the nodes whose cards are
/// enhanced. A node whose check fails is reported and counts as not enhanced.
std::set<uint8_t> EnhancedNodes(CMurPxWorkflowContext& ctx);
/// Reads the library model (frame 1's VPD) into the configuration; a failure
/// is reported and the collection goes on.
void ReadLibraryModel(CMurPxWorkflowContext& ctx);
/// Reads every frame's drive list that is not yet known; false when a read
/// failed (its box was shown).
bool ReadAllFrameDrives(CMurPxWorkflowContext& ctx);
/// Runs CMurPxJob_GetVPD into "<prefix> VPD Data.txt" with its time-outs and
/// failure line; the job's result.
TovResult WriteVpdReport(CMurPxWorkflowContext& ctx, const QString& prefix);

/// "Select Logs to Download" for shuttle cars: one item per connected car,
/// "Shuttle Frame %02d", with its eight log types.
SelectLogsRequest ShuttleLogsRequest(const std::vector<uint8_t>& cars);

/// The connected shuttle cars: CMurPxJob_GetConnectedShuttleCars through the
/// library, or the car cabled to this port (direct). When no car is
/// connected, "Not available Shuttle Cars were detected" goes to the event
/// list and into a box titled "Shuttle Not Connected". nullopt when there is
/// no car to go on with; *stop then holds the command's outcome.
std::optional<std::vector<uint8_t>> ConnectedShuttleCars(CMurPxWorkflowContext& ctx, bool direct,
                                                         Outcome* stop);
